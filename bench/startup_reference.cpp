// The start-up benchmark's plain windows as a program of their own, linked with Qt Widgets and
// nothing else: what any Qt program pays to show a window, an empty one or one with text.
//
//   bench_startup_reference empty|label

#include "startup_child.h"

#include <QApplication>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    const std::string kind = argv[1];
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    const auto window = duskpine::bench::reference_window(kind);
    duskpine::bench::FirstPaintReport report;
    app.installEventFilter(&report);
    window->show();
    return QApplication::exec();
}
