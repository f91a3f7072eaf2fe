// The launcher as main starts it (the application's icon, names, theme and Qt's translations,
// then the real window, placed by its memory in APPDATA's settings folder), pointed at a closed
// port on 127.0.0.1 or at the endpoint given, for the checks of what the desktop sees of its
// window. The edition comes from DUSKPINE_EDITION or the program's name, as in the launcher.
//
//   duskpine_desktop_probe [url [extra-ca-file]]

#include "gui/desktop/application.h"
#include "gui/desktop/desktop.h"
#include "gui/desktop/window_memory.h"
#include "platform/platform.h"
#include "window/launcher.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv[0]);
    const duskpine::Edition edition = duskpine::choose_edition(platform);
    duskpine::set_up_application(edition);
    duskpine::SystemDesktop desktop;
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = QUrl(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
    if (argc > 2)
        endpoint.extra_ca_file = QString::fromLocal8Bit(argv[2]);
    duskpine::Launcher launcher(edition, endpoint, platform, desktop);
    const QString settings_folder = qEnvironmentVariable("APPDATA");
    duskpine::WindowMemory memory(
        launcher, duskpine::WindowMemory::file_in(settings_folder + QStringLiteral("/DuskPine")),
        QStringLiteral("probe"), launcher.size());
    memory.restore();
    launcher.show();
    return QApplication::exec();
}
