#include "desktop.h"
#include "launcher.h"
#include "platform/platform.h"

#include <QApplication>

int main(int, char* argv[]) {
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv[0]);
    // The edition is fixed before anything else exists and never changes.
    const QString edition = duskpine::choose_edition(platform);

    // No command-line options are read: Qt sees only the program name.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    duskpine::SystemDesktop desktop;
    duskpine::Launcher launcher(edition, duskpine::build_endpoint(), platform, desktop);
    launcher.show();
    return QApplication::exec();
}
