// The launcher started as the program starts it, for the one-launcher tests: claims the endpoint of
// the edition given, shows the real window (pointed at a closed port on 127.0.0.1) and says on
// stdout what happens: "ready" once it runs, "handed over" when another one was running, "asked"
// when a later start's request arrived and "in front" once that had brought the window forward.
// "busy" keeps its UI thread busy for a few seconds right after "ready", as a launcher starting up
// on a slow machine may be.
//
//   duskpine_single_instance_probe <edition> [minimized|busy]

#include "gui/desktop/single_instance.h"
#include "window/launcher.h"
#include "window/start.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The endpoint main claims, unless the test names the user: Wine gives every process the Unix
// account's USERNAME and profile whatever its parent set, so tests running side by side would
// otherwise all knock at one endpoint.
QString endpoint_for(const QString& edition) {
    const QString user = qEnvironmentVariable("DUSKPINE_PROBE_USER");
    if (user.isEmpty())
        return duskpine::SingleInstance::endpoint_name(edition);
    return duskpine::SingleInstance::endpoint_name(edition, QDir::homePath(), user,
                                                   qEnvironmentVariable("XDG_RUNTIME_DIR"),
                                                   duskpine::SingleInstance::session_tag());
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2)
        return 2;
    duskpine::StartOptions options;
    options.endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
    options.endpoint.extra_ca_file.clear();
    options.instance_name = endpoint_for(QString::fromLatin1(argv[1]));
    options.handed_over = [] { say("handed over"); };
    options.minimized = argc > 2 && std::strcmp(argv[2], "minimized") == 0;
    const bool busy = argc > 2 && std::strcmp(argv[2], "busy") == 0;
    options.before_show = [busy](duskpine::Launcher& launcher, duskpine::SingleInstance& instance) {
        QObject::connect(
            &instance, &duskpine::SingleInstance::brought_to_front, &launcher, [&launcher] {
                say("asked");
                // Activation reaches the window through the event queue: report
                // once it has.
                auto* check = new QTimer(&launcher);
                QObject::connect(check, &QTimer::timeout, &launcher, [&launcher, check] {
                    if (launcher.isActiveWindow() && !launcher.isMinimized() &&
                        launcher.isVisible()) {
                        check->deleteLater();
                        say("in front");
                    }
                });
                check->start(10);
            });
        QTimer::singleShot(0, &launcher, [busy] {
            say("ready");
            if (busy)
                std::this_thread::sleep_for(std::chrono::seconds(6));
        });
    };
    return duskpine::start_launcher(argv, options);
}
