// The start-up benchmark's launcher child (startup_bench.cpp): the window as main starts it, with
// a report of its first paint. On Linux it is a program module behind the program's own starter,
// as the launcher is.
//
// The launcher's endpoint is a closed port on 127.0.0.1, so its first fetch fails at once and
// no other host is ever contacted. Around it the child does what main does: it reads the font
// configuration on a thread of its own (begun by the starter on Linux), claims a one-launcher
// endpoint of its own and restores the window's place (from an empty folder).

#ifndef _WIN32
#include "app/program_start.h"
#endif
#include "gui/desktop/application.h"
#include "gui/desktop/desktop.h"
#include "gui/desktop/font_warm_up.h"
#include "gui/desktop/single_instance.h"
#include "gui/desktop/window_memory.h"
#include "gui/network/network.h"
#include "platform/platform.h"
#include "startup_child.h"
#include "window/launcher.h"

#include <QApplication>
#include <QTemporaryDir>

namespace {

int run(char* argv0, duskpine::FontWarmUp::Wait fonts_begun) {
    const duskpine::FontWarmUp fonts(fonts_begun);
    int argc = 1;
    char* argv[] = {argv0, nullptr};
    QApplication app(argc, argv);
    duskpine::set_up_application(duskpine::Edition::steam);
    // A one-launcher endpoint of the benchmark's own, so that no running launcher answers.
    duskpine::SingleInstance instance(duskpine::SingleInstance::endpoint_name(
        QStringLiteral("bench-") + QString::number(QCoreApplication::applicationPid())));
    instance.claim();
#ifndef _WIN32
    // As main does: the network's parts are the module's, loaded after the first frame.
    duskpine::network::set_module_source(
        {QCoreApplication::applicationDirPath() + QStringLiteral("/..")});
#endif
    duskpine::SystemDesktop desktop;
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv0);
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
    duskpine::Launcher window(duskpine::choose_edition(platform), endpoint, platform, desktop);
    const QTemporaryDir settings_folder;
    duskpine::WindowMemory memory(window, duskpine::WindowMemory::file_in(settings_folder.path()),
                                  QStringLiteral("steam"), window.size());
    memory.restore();
    duskpine::bench::FirstPaintReport report;
    app.installEventFilter(&report);
    window.show();
    return QApplication::exec();
}

} // namespace

#ifdef _WIN32
int main(int, char* argv[]) {
    return run(argv[0], nullptr);
}
#else
extern "C" __attribute__((visibility("default"))) int duskpine_program(int, char* argv[],
                                                                       const DuskpineStart* start) {
    return run(argv[0], start->wait_for_fonts);
}
#endif
