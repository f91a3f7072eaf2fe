#include "window/start.h"

#include "core/settings/config.h"
#include "gui/desktop/application.h"
#include "gui/desktop/desktop.h"
#include "gui/desktop/notifier.h"
#include "gui/desktop/single_instance.h"
#include "gui/desktop/window_memory.h"
#include "gui/game/game_actions.h"
#include "gui/infrastructure/log.h"
#include "platform/credentials.h"
#include "platform/platform.h"
#include "window/launcher.h"

#include <QApplication>
#include <optional>
#include <string_view>

namespace duskpine {

namespace {

// The edition's name as the remembered place and the one-launcher endpoint take it.
QString edition_text(Edition edition) {
    const std::string_view name = edition_name(edition);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

int start_launcher(char* argv[], const StartOptions& options) {
    refuse_bus_autolaunch();
    server_list::keep_freed_lists_small();
    platform::Platform& platform = platform::system_platform(argv[0]);
    // The edition is fixed before anything else exists and never changes.
    const Edition edition = choose_edition(platform);

    // No command-line options are read: Qt sees only the program name.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    // The theme, Qt's Portuguese texts and the desktop entry's name before any window; the icon
    // once the window has drawn its first frame.
    set_up_application(edition);
    const auto settings_folder = settings::settings_folder(platform.environment);
#ifdef _WIN32
    // A GUI program has no console on Windows: what went wrong goes to a small file beside the
    // settings file instead.
    if (settings_folder)
        log::write_to_file(
            QString::fromStdString(platform::join_path(*settings_folder, "launcher.log")));
#endif
    // One launcher per user and edition: a later start brings the first one's window to the
    // front and ends here.
    SingleInstance instance(options.instance_name.isEmpty()
                                ? SingleInstance::endpoint_name(edition_text(edition))
                                : options.instance_name);
    if (!instance.claim()) {
        if (options.handed_over)
            options.handed_over();
        return 0;
    }

    SystemDesktop desktop;
    Launcher launcher(edition, options.endpoint, platform, settings_folder, desktop);
    launcher.game().set_credentials(&platform::system_credentials());
    // Declared after the window, so that a change still waiting is written while it exists.
    std::optional<WindowMemory> memory;
    if (settings_folder) {
        memory.emplace(launcher, WindowMemory::file_in(QString::fromStdString(*settings_folder)),
                       edition_text(edition), launcher.size());
        memory->restore();
    }
    instance.set_window(&launcher);
    if (options.before_show)
        options.before_show(launcher, instance);
    if (options.minimized)
        launcher.showMinimized();
    else
        launcher.show();
    qCDebug(log::start).noquote() << "shown:" << launcher.windowTitle();
    return QApplication::exec();
}

} // namespace duskpine
