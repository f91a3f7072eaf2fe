#include "core/game/settings.h"
#include "gui/build_config.h"
#include "gui/desktop.h"
#include "gui/log.h"
#include "platform/platform.h"
#include "window/launcher.h"

#include <QApplication>

int main(int, char* argv[]) {
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv[0]);
    // The edition is fixed before anything else exists and never changes.
    const duskpine::Edition edition = duskpine::choose_edition(platform);

    // No command-line options are read: Qt sees only the program name.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
#ifdef _WIN32
    // A GUI program has no console on Windows: what went wrong goes to a small file beside the
    // settings file instead.
    if (const auto folder = duskpine::game::settings_folder(platform.environment))
        duskpine::log::write_to_file(
            QString::fromStdString(duskpine::platform::join_path(*folder, "launcher.log")));
#endif
    duskpine::SystemDesktop desktop;
    duskpine::Launcher launcher(edition, duskpine::build_endpoint(), platform, desktop);
    launcher.show();
    return QApplication::exec();
}
