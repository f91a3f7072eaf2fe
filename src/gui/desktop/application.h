#pragma once

// What a launcher process sets on its QApplication: the theme, Qt's own texts in Brazilian
// Portuguese and the names that the desktop matches the window with its launcher entry by, before
// the window exists; the pine icon once the window's first frame is drawn.

#include "core/edition.h"

#include <QIcon>
#include <QString>
#include <QStringList>

namespace duskpine {

// The desktop entry (and on X11 the window's class) of an edition's window; the title decides
// which, so a window titled "No-Steam" groups with the No-Steam entry.
QString desktop_file_name(Edition edition);

// The pine icon in every size the program carries (16 to 256 pixels).
QIcon application_icon();

// Where Qt's translations are looked for: a "translations" folder beside the program, then Qt's
// own.
QStringList translation_folders();

// Loads Qt's Brazilian Portuguese texts (standard buttons, the file dialog, network errors)
// from the first of `folders` that has them. Returns the file loaded, or an empty text when
// none had them (Qt's English stays).
QString load_qt_translations(const QStringList& folders);

// All of the above, for `edition`'s process: the names, the theme, the locale and Qt's texts at
// once, the icon right after the first window's first frame (or a second after this call, if no
// window has been drawn by then).
void set_up_application(Edition edition);

} // namespace duskpine
