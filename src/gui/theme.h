#pragma once

// Colours and fonts shared by every widget of the main window.

#include <QColor>
#include <QFont>
#include <QString>

namespace duskpine::theme {

inline const QColor BG{0x0b, 0x14, 0x23};
inline const QColor CARD{0x18, 0x27, 0x3a};
inline const QColor TEXT{0xf7, 0xf9, 0xfc};
inline const QColor MUTED{0x9e, 0xb2, 0xcb};
inline const QColor PURPLE{0x75, 0x1e, 0xe8};
inline const QColor GREEN{0x35, 0xc9, 0x8a};
inline const QColor RED{0xef, 0x5b, 0x68};
inline const QColor WHITE{0xff, 0xff, 0xff};
// A button that can't do its job yet: the game button before setup, an offline server's play
// button.
inline const QColor IDLE_BUTTON{0x44, 0x54, 0x6a};

// "Segoe UI" where the system has it, otherwise a sans-serif family that it does have.
QString font_family();
// The window's font in the given point size.
QFont font(int point_size, bool bold = false);

} // namespace duskpine::theme
