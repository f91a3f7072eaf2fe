#include "server_list/card_list.h"

#include "theme.h"

#include <QLabel>
#include <QResizeEvent>

namespace duskpine::server_list {

CardList::CardList(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, theme::BG);
    setPalette(p);
}

CardList::~CardList() = default;

void CardList::clear() {
    for (QWidget* w : items_)
        delete w;
    items_.clear();
    lay_out();
}

bool CardList::empty() const { return items_.empty(); }
int CardList::count() const { return static_cast<int>(items_.size()); }
QWidget* CardList::item(int index) const { return items_.at(static_cast<std::size_t>(index)); }

QLabel* CardList::add_message(const QString& text, int point_size) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme::font(point_size));
    label->setContentsMargins(30, 30, 30, 30);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, theme::CARD);
    p.setColor(QPalette::WindowText, theme::TEXT);
    label->setPalette(p);
    label->show();
    items_.push_back(label);
    lay_out();
    return label;
}

QWidget* CardList::add_card(const ServerRecord&, int, PlayAction) { return nullptr; }

QSize CardList::sizeHint() const {
    int height = 0;
    for (QWidget* w : items_)
        height += w->sizeHint().height();
    return {width(), height};
}

void CardList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        lay_out();
}

void CardList::lay_out() {
    int y = 0;
    for (QWidget* w : items_) {
        const int h = w->sizeHint().height();
        w->setGeometry(0, y, width(), h);
        y += h;
    }
    if (height() != y)
        resize(width(), y);
    Q_EMIT content_changed();
}

} // namespace duskpine::server_list
