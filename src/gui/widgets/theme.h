#pragma once

// Colours and fonts shared by every widget of the main window, and the look that the rest of
// the program (menus, tooltips, message boxes, the file dialog, scroll bars) takes from them.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace duskpine::theme {

inline const QColor BG{0x0b, 0x14, 0x23};
inline const QColor CARD{0x18, 0x27, 0x3a};
inline const QColor TEXT{0xf7, 0xf9, 0xfc};
inline const QColor MUTED{0x9e, 0xb2, 0xcb};
inline const QColor PURPLE{0x75, 0x1e, 0xe8};
inline const QColor GREEN{0x35, 0xc9, 0x8a};
inline const QColor RED{0xef, 0x5b, 0x68};
// Between GREEN and RED: a round trip that is fair, neither good nor bad.
inline const QColor AMBER{0xf5, 0xc5, 0x42};
inline const QColor WHITE{0xff, 0xff, 0xff};
// A button that can't do its job yet: the game button before setup, an offline server's play
// button.
inline const QColor IDLE_BUTTON{0x44, 0x54, 0x6a};
// The ring around the button that the keyboard has reached.
inline const QColor FOCUS_RING = GREEN;
// The scroll bar: its trough, and its handle at rest, under the pointer and held.
inline const QColor SCROLL_TROUGH{0x11, 0x1d, 0x2f};
inline const QColor SCROLL_HANDLE = IDLE_BUTTON;
inline const QColor SCROLL_HANDLE_HOVER{0x6a, 0x7d, 0x97};
inline const QColor SCROLL_HANDLE_PRESSED = MUTED;

// "Segoe UI" where the system has it, otherwise a sans-serif family that it does have.
QString font_family();
// The window's font in the given point size.
QFont font(int point_size, bool bold = false);

// The whole program's palette: dark, in the colours above, with readable text in every role.
QPalette palette();
// Gives the application the same look on every system: one style (Fusion, with the scroll bars
// drawn in the theme's colours), the palette above and the window's font for everything that has
// none of its own, tooltips included.
void apply();

} // namespace duskpine::theme
