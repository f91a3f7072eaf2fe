#pragma once

// Qt's raster engine hands a fill of more than about a hundred rows to its thread pool, and a
// window's scroll bar is such a fill: the first frame would wait for the pool's threads to be
// started. Painting the bar in bands of fewer rows gives the same pixels without them.

class QScrollBar;

namespace duskpine {

// Makes `bar` paint itself in bands of rows, in the application's own style. Nothing changes
// for styles that don't paint through the raster engine's fills (they are left alone).
void paint_in_bands(QScrollBar& bar);

} // namespace duskpine
