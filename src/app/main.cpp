#ifndef _WIN32
#include "app/program_start.h"
#endif
#include "core/settings/config.h"
#include "gui/desktop/application.h"
#include "gui/desktop/desktop.h"
#include "gui/desktop/font_warm_up.h"
#include "gui/desktop/single_instance.h"
#include "gui/desktop/window_memory.h"
#include "gui/infrastructure/build_config.h"
#include "gui/infrastructure/log.h"
#include "gui/network/network.h"
#include "platform/platform.h"
#include "window/launcher.h"

#include <QApplication>
#include <QFile>
#include <optional>
#include <string_view>

namespace {

// The edition's name as the window and the one-launcher endpoint take it.
QString edition_text(duskpine::Edition edition) {
    const std::string_view name = duskpine::edition_name(edition);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

#ifdef _WIN32
int main(int, char* argv[]) {
    const duskpine::FontWarmUp fonts;
#else
// Linux: the entry point of the program module that the starter loads (starter.cpp), once it
// has begun reading the font configuration.
extern "C" __attribute__((visibility("default"))) int duskpine_program(int, char* argv[],
                                                                       const DuskpineStart* start) {
    // The reading runs beside everything up to the window's first measured text.
    const duskpine::FontWarmUp fonts(start->wait_for_fonts);
#endif
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv[0]);
    // The edition is fixed before anything else exists and never changes.
    const duskpine::Edition edition = duskpine::choose_edition(platform);

    // No command-line options are read: Qt sees only the program name.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    // The theme, Qt's Portuguese texts and the desktop entry's name before any window; the icon
    // once the window has drawn its first frame.
    duskpine::set_up_application(edition);
    const auto settings_folder = duskpine::settings::settings_folder(platform.environment);
#ifdef _WIN32
    // A GUI program has no console on Windows: what went wrong goes to a small file beside the
    // settings file instead.
    if (settings_folder)
        duskpine::log::write_to_file(QString::fromStdString(
            duskpine::platform::join_path(*settings_folder, "launcher.log")));
#endif
    // One launcher per user and edition: a second start brings the first one's window to the
    // front and ends here.
    duskpine::SingleInstance instance(
        duskpine::SingleInstance::endpoint_name(edition_text(edition)));
    if (!instance.claim())
        return 0;

#ifndef _WIN32
    // The network's parts are a module beside this one (the build folder, or the program's own
    // folder of libraries when installed), loaded on a thread of its own once the window's first
    // frame is on the screen.
    duskpine::network::set_module_source({QFile::decodeName(start->folder)});
#endif
    duskpine::SystemDesktop desktop;
    duskpine::Launcher launcher(edition, duskpine::build_endpoint(), platform, settings_folder,
                                desktop);
    // Declared after the window, so that a change still waiting is written while it exists.
    std::optional<duskpine::WindowMemory> memory;
    if (settings_folder) {
        memory.emplace(launcher,
                       duskpine::WindowMemory::file_in(QString::fromStdString(*settings_folder)),
                       edition_text(edition), launcher.size());
        memory->restore();
    }
    instance.set_window(&launcher);
    launcher.show();
    return QApplication::exec();
}
