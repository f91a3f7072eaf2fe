#include "gui/scroll_bar.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <algorithm>

namespace duskpine {

namespace {

// A fill of 96 rows or more is split across threads.
constexpr int BAND = 95;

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
        // Each band is drawn whole into an image of its own rows, which bounds every fill the
        // style makes (a clip wouldn't: the style sets clips of its own), and is then copied
        // into place.
        const qreal ratio = painter->device()->devicePixelRatioF();
        for (int top = whole.top(); top <= whole.bottom(); top += BAND) {
            const int rows = std::min(BAND, whole.bottom() + 1 - top);
            QImage band(QSize(whole.width(), rows) * ratio, QImage::Format_ARGB32_Premultiplied);
            band.setDevicePixelRatio(ratio);
            band.fill(Qt::transparent);
            {
                QPainter band_painter(&band);
                band_painter.setRenderHints(painter->renderHints());
                band_painter.translate(-whole.left(), -top);
                QProxyStyle::drawComplexControl(control, option, &band_painter, widget);
            }
            painter->drawImage(QPoint(whole.left(), top), band);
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
