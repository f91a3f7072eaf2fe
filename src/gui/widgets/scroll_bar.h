#pragma once

// The application's style: Fusion, the same on every system, with scroll bars drawn flat in the
// theme's colours (a dark trough, a rounded handle that lights up under the pointer, no arrows).
//
// Qt's raster engine hands a fill of more than about a hundred rows to its thread pool, and a
// window's scroll bar is such a fill: the first frame would wait for the pool's threads to be
// started. The bar is therefore painted in bands of fewer rows, which gives the same pixels.

class QPainter;
class QStyle;
class QStyleOptionSlider;

namespace duskpine {

// A new instance of the style, for QApplication::setStyle (which takes it over).
QStyle* themed_style();

// Paints the scroll bar that `option` describes in one go, without bands: what the bands must
// add up to.
void paint_scroll_bar(const QStyleOptionSlider& option, QPainter& painter);

} // namespace duskpine
