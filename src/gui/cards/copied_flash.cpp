/*
 * Shows a short notice over the list using one label, made on the first show() and reused after
 * that, which a single-shot timer hides again. The label is a child of the list, so its positions
 * are in the list's coordinates and it scrolls along with the cards.
 */
#include "gui/cards/copied_flash.h"

#include "gui/widgets/theme.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace duskpine::server_list {

CopiedFlash::CopiedFlash(QWidget* list) : list_(list) {
    timer_.setSingleShot(true);
    timer_.setInterval(SHOWN_MS);
    QObject::connect(&timer_, &QTimer::timeout, list_, [this] {
        // The list owns the label and may have destroyed it already.
        if (label_)
            label_->hide();
    });
}

CopiedFlash::~CopiedFlash() = default;

void CopiedFlash::show(const QWidget* button) {
    if (!label_) {
        label_ = new QLabel(QStringLiteral("Copiado"), list_);
        label_->setFont(theme::font(9, true));
        label_->setAutoFillBackground(true);
        QPalette p = label_->palette();
        p.setColor(QPalette::Window, theme::GREEN);
        p.setColor(QPalette::WindowText, QColor(0x09, 0x26, 0x17));
        label_->setPalette(p);
        label_->setMargin(4);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_->adjustSize();
    }
    // The view's top in list coordinates: a list at -420 puts the label at 424.
    QPoint where(list_->width() - label_->width() - 4, -list_->y() + 4);
    if (button) {
        const QPoint at = button->mapTo(list_, QPoint(0, 0));
        where = QPoint(std::max(0, at.x() - label_->width() - 8),
                       at.y() + (button->height() - label_->height()) / 2);
    }
    label_->move(where);
    label_->show();
    label_->raise();
    // Starting a running timer begins its interval anew, so a second copy gets the full time.
    timer_.start();
}

bool CopiedFlash::shown() const {
    return label_ && label_->isVisible();
}

} // namespace duskpine::server_list
