/*
 * Provides a style that passes most drawing to Fusion but has its own tooltip frame and scroll
 * bars. Both subControlRect(), which widgets use for hit testing, and paint_scroll_bar() take the
 * handle's place from handle_span(), so the part that reacts to the pointer lies where the handle
 * is drawn along the bar. drawComplexControl() paints short bars directly and longer ones through
 * a series of images, with the same painting function for both.
 */
#include "gui/widgets/scroll_bar.h"

#include "gui/widgets/theme.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <algorithm>

namespace duskpine {

namespace {

// A fill of 96 rows or more is split across threads.
constexpr int BAND = 95;
// The bar's thickness and the handle's shortest length, in device-independent pixels.
constexpr int EXTENT = 12;
constexpr int HANDLE_MIN = 32;
// The handle sits this far inside the trough on its long sides.
constexpr int HANDLE_INSET = 2;

bool vertical(const QStyleOptionSlider& bar) {
    return bar.orientation == Qt::Vertical;
}

// Where the handle lies along the bar: its start and length, from the bar's own start.
std::pair<int, int> handle_span(const QStyleOptionSlider& bar) {
    const int length = vertical(bar) ? bar.rect.height() : bar.rect.width();
    // Widened before subtracting, since the difference of two ints can overflow an int.
    const qint64 range = qint64{bar.maximum} - bar.minimum;
    // With nothing to scroll the handle takes up the whole bar, and the division below never sees
    // a range of zero or less.
    if (range <= 0 || length <= 0)
        return {0, length};
    const qint64 page = std::max(bar.pageStep, 1);
    // The handle's share of the bar is the page's share of the content: 400 pixels, a range of
    // 1600 and a page of 400 give 400 * 400 / 2000 = 80.
    int handle = static_cast<int>(qint64{length} * page / (range + page));
    // std::clamp needs a lower bound no greater than the upper one, so a bar of 20 pixels gets 20
    // for both instead of HANDLE_MIN.
    handle = std::clamp(handle, std::min(HANDLE_MIN, length), length);
    // The handle travels over what it leaves free. In the example above that is 400 - 80 = 320, so
    // at the maximum its end meets the bar's end, unless upsideDown reverses the direction.
    const int start = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                      length - handle, bar.upsideDown);
    return {start, handle};
}

QRect along(const QStyleOptionSlider& bar, int start, int length) {
    const QRect r = bar.rect;
    return vertical(bar) ? QRect(r.left(), r.top() + start, r.width(), length)
                         : QRect(r.left() + start, r.top(), length, r.height());
}

class ThemedStyle final : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion instance given to it.
    ThemedStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        // The handle's hover colour needs the events of the pointer moving over it.
        if (qobject_cast<QScrollBar*>(widget))
            widget->setAttribute(Qt::WA_Hover);
    }
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Fusion frames a tooltip in its text colour, a white line around a dark box.
        if (element == PE_PanelTipLabel) {
            painter->fillRect(option->rect, option->palette.toolTipBase());
            painter->setPen(option->palette.color(QPalette::Light));
            // A one-pixel outline falls one pixel beyond the rectangle's width and height, so both
            // are reduced to keep the right and bottom edges inside.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent:
            return EXTENT;
        case PM_ScrollBarSliderMin:
            return HANDLE_MIN;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(control, option, part, widget);
        // The two page areas and the handle cover the bar without gap or overlap: with a length of
        // 400 and a handle of 80 at 100 they are 0 to 100, 100 to 180 and 180 to 400.
        const auto [start, length] = handle_span(*bar);
        const int whole = vertical(*bar) ? bar->rect.height() : bar->rect.width();
        switch (part) {
        case SC_ScrollBarGroove:
            return bar->rect;
        case SC_ScrollBarSlider:
            return along(*bar, start, length);
        case SC_ScrollBarSubPage:
            return along(*bar, 0, start);
        case SC_ScrollBarAddPage:
            return along(*bar, start + length, whole - start - length);
        default:
            // No arrow buttons.
            return {};
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect whole = option->rect;
        if (whole.height() <= BAND) {
            paint_scroll_bar(*bar, *painter);
            return;
        }
        // Each band is drawn whole into an image of its own rows, which bounds every fill, and
        // is then copied into place.
        const qreal ratio = painter->device()->devicePixelRatioF();
        // bottom() is the last row itself, not the one after it, hence <= here and + 1 below. A
        // bar of 200 rows gives bands of 95, 95 and 10.
        for (int top = whole.top(); top <= whole.bottom(); top += BAND) {
            const int rows = std::min(BAND, whole.bottom() + 1 - top);
            // The image is sized in device pixels; setting its ratio lets the painting below keep
            // to logical coordinates.
            QImage band(QSize(whole.width(), rows) * ratio, QImage::Format_ARGB32_Premultiplied);
            band.setDevicePixelRatio(ratio);
            band.fill(Qt::transparent);
            {
                // The inner block ends this painter before the band is drawn, as an image should
                // not be read while a painter is still active on it.
                QPainter band_painter(&band);
                band_painter.setRenderHints(painter->renderHints());
                // Moves the band's first row to the image's top. The whole bar is painted each
                // time, and the image's edges clip away the other rows.
                band_painter.translate(-whole.left(), -top);
                paint_scroll_bar(*bar, band_painter);
            }
            painter->drawImage(QPoint(whole.left(), top), band);
        }
    }
};

} // namespace

QStyle* themed_style() {
    return new ThemedStyle();
}

void paint_scroll_bar(const QStyleOptionSlider& option, QPainter& painter) {
    painter.fillRect(option.rect, theme::SCROLL_TROUGH);
    // A disabled bar, or one with an empty range, shows its trough and no handle.
    const bool enabled = (option.state & QStyle::State_Enabled) && option.maximum > option.minimum;
    if (!enabled)
        return;
    const auto [start, length] = handle_span(option);
    QRect handle = along(option, start, length);
    handle = vertical(option) ? handle.adjusted(HANDLE_INSET, 0, -HANDLE_INSET, 0)
                              : handle.adjusted(0, HANDLE_INSET, 0, -HANDLE_INSET);
    QColor color = theme::SCROLL_HANDLE;
    // Pressed is tested before hover because a handle held down is usually under the pointer too.
    if ((option.state & QStyle::State_Sunken) &&
        (option.activeSubControls & QStyle::SC_ScrollBarSlider))
        color = theme::SCROLL_HANDLE_PRESSED;
    else if ((option.state & QStyle::State_MouseOver) &&
             (option.activeSubControls & QStyle::SC_ScrollBarSlider))
        color = theme::SCROLL_HANDLE_HOVER;
    // At a thickness of 12 the handle is 12 - 2 * 2 = 8 across, so a radius of 4 makes its ends
    // half circles.
    const qreal radius = (vertical(option) ? handle.width() : handle.height()) / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(handle), radius, radius);
    // For short bars this is the caller's own painter, so the antialiasing hint must not outlive
    // the call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, color);
    painter.restore();
}

} // namespace duskpine
