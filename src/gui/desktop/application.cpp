#include "gui/desktop/application.h"

#include "gui/infrastructure/log.h"
#include "gui/widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <functional>
#include <utility>

namespace duskpine {

namespace {

constexpr const char* TRANSLATION = "qtbase_pt_BR";
// A window that is never drawn (none shown, or shown minimised) still gets its icon by then.
constexpr int FIRST_FRAME_WAIT_MS = 1000;

// Runs its work once, right after the application's first window has drawn its first frame: a
// window is drawn while its first expose event is handled, so the work is posted from there and
// waits behind that frame.
class AfterFirstFrame final : public QObject {
public:
    explicit AfterFirstFrame(std::function<void()> work)
        : QObject(QCoreApplication::instance()), work_(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(FIRST_FRAME_WAIT_MS, this, [this] { run(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void run() {
        if (!work_)
            return;
        QCoreApplication::instance()->removeEventFilter(this);
        std::exchange(work_, {})();
        deleteLater();
    }

    std::function<void()> work_;
};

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
    theme::apply();
    // The texts are Brazilian Portuguese whatever the system's language: so are Qt's dates and
    // numbers (the file dialog's columns).
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    load_qt_translations(translation_folders());
    // Nothing in the first frame shows the icon, and decoding its seven PNGs (with the image
    // plugins and libjpeg that Qt loads to read them) costs a good part of drawing the window:
    // it comes right after. Setting the application's icon then gives it to the window too.
    new AfterFirstFrame([] { QApplication::setWindowIcon(application_icon()); });
}

} // namespace duskpine
