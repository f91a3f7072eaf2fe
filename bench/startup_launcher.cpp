// The start-up benchmark's launcher child (startup_bench.cpp): the launcher started as the
// program starts it, with a report of its first paint.
//
// The launcher's endpoint is a closed port on 127.0.0.1, so its first fetch fails at once and
// no other host is ever contacted. Its settings folder is an empty one of its own, and so is its
// one-launcher endpoint, so that no running launcher answers.

#include "gui/desktop/single_instance.h"
#include "startup_child.h"
#include "window/launcher.h"
#include "window/start.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int, char* argv[]) {
    const QTemporaryDir settings_folder;
    qputenv("APPDATA", settings_folder.path().toLocal8Bit());
    duskpine::StartOptions options;
    options.endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
    options.endpoint.extra_ca_file.clear();
    options.instance_name = duskpine::SingleInstance::endpoint_name(
        QStringLiteral("bench-") + QString::number(QCoreApplication::applicationPid()));
    options.before_show = [](duskpine::Launcher& window, duskpine::SingleInstance&) {
        qApp->installEventFilter(new duskpine::bench::FirstPaintReport(&window));
    };
    return duskpine::start_launcher(argv, options);
}
