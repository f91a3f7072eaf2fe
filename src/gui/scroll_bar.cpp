#include "gui/scroll_bar.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <algorithm>

namespace duskpine {

namespace {

// Below the 96 rows from which a fill is split across threads.
constexpr int BAND = 64;

class BandedStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const QRect whole = option->rect;
        if (control != CC_ScrollBar || whole.height() <= BAND) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Every band draws the whole bar clipped to its rows, so each pixel is drawn exactly
        // as it would be in one go.
        for (int top = whole.top(); top <= whole.bottom(); top += BAND) {
            painter->save();
            painter->setClipRect(
                QRect(whole.left(), top, whole.width(), std::min(BAND, whole.bottom() + 1 - top)),
                Qt::IntersectClip);
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            painter->restore();
        }
    }
};

} // namespace

void paint_in_bands(QScrollBar& bar) {
    // Fusion (the style on Linux) fills the groove with a gradient through the raster engine;
    // the native Windows and macOS styles draw through the system and gain nothing.
    const QString name = QApplication::style()->name();
    if (name.compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        return;
    QStyle* base = QStyleFactory::create(name);
    if (!base)
        return;
    auto* style = new BandedStyle(base); // owns `base`
    style->setParent(&bar);
    bar.setStyle(style);
}

} // namespace duskpine
