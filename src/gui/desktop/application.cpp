#include "gui/desktop/application.h"

#include "gui/infrastructure/log.h"
#include "gui/widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace duskpine {

namespace {

constexpr const char* TRANSLATION = "qtbase_pt_BR";

} // namespace

QString desktop_file_name(Edition edition) {
    return titled_steam(edition) ? QStringLiteral("com.duskpine.Launcher")
                                 : QStringLiteral("com.duskpine.Launcher.NoSteam");
}

QIcon application_icon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/com.duskpine.Launcher-%1.png").arg(size),
                     QSize(size, size));
    return icon;
}

QStringList translation_folders() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString load_qt_translations(const QStringList& folders) {
    for (const QString& folder : folders) {
        // Owned by the application, which keeps it installed for the rest of the run.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLatin1String(TRANSLATION), folder) &&
            QCoreApplication::installTranslator(translator))
            return translator->filePath();
        delete translator;
    }
    qCWarning(log::settings).noquote() << "Qt's Portuguese texts" << TRANSLATION << "not found in"
                                       << folders.join(QLatin1String(", "));
    return {};
}

void set_up_application(Edition edition) {
    // On X11 the window's class is the application's name: the desktop entry's name, so that
    // docks group the window with its entry (StartupWMClass); Wayland takes the entry's name.
    QCoreApplication::setApplicationName(desktop_file_name(edition));
    QGuiApplication::setDesktopFileName(desktop_file_name(edition));
    QApplication::setWindowIcon(application_icon());
    theme::apply();
    // The texts are Brazilian Portuguese whatever the system's language: so are Qt's dates and
    // numbers (the file dialog's columns).
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    load_qt_translations(translation_folders());
}

} // namespace duskpine
