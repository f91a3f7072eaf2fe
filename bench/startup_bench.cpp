// Start-up to the first painted window, and peak memory, for the launcher beside an empty Qt
// Widgets window of the same size, each measured in fresh processes in the same run.
//
//   bench_startup [runs]
//
// The launcher's endpoint is a closed port on 127.0.0.1, so its first fetch fails at once and
// no other host is ever contacted.

#include "gui/desktop.h"
#include "memory.h"
#include "platform/platform.h"
#include "window/launcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using duskpine::bench::peak_rss_kib;
using duskpine::bench::private_dirty_kib;

// Reports once the window's first paint pass has run and been flushed. Watches every widget:
// a window whose children cover it wholly gets no paint event of its own. The report is posted
// ahead of everything else waiting, so that work queued behind the first frame isn't counted.
class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }

protected:
    void customEvent(QEvent*) override {
        std::printf("painted %ld %ld\n", peak_rss_kib(), private_dirty_kib());
        std::fflush(stdout);
        // Half a second later the first fetch (to a closed port) has been made and answered.
        QTimer::singleShot(500, [] {
            std::printf("settled %ld\n", peak_rss_kib());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }

private:
    bool seen_ = false;
};

int run_child(const char* argv0, bool launcher) {
    int argc = 1;
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    QApplication app(argc, argv);
    duskpine::SystemDesktop desktop;
    std::unique_ptr<QWidget> window;
    if (launcher) {
        duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv0);
        duskpine::server_list::Endpoint endpoint;
        endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
        window = std::make_unique<duskpine::Launcher>(duskpine::choose_edition(platform), endpoint,
                                                      platform, desktop);
    } else {
        window = std::make_unique<QWidget>();
        window->resize(980, 650);
    }
    FirstPaint first_paint;
    app.installEventFilter(&first_paint);
    window->show();
    return QApplication::exec();
}

struct Sample {
    double ms;
    long rss_kib;
    long private_kib;
    long settled_rss_kib;
};

Sample measure(const QString& self, const QString& kind) {
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    child.start(self, {QStringLiteral("--child"), kind});
    child.waitForStarted();
    QByteArray line;
    while (!line.contains('\n') && child.waitForReadyRead(10000))
        line += child.readAllStandardOutput();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    child.waitForFinished();
    line += child.readAllStandardOutput();
    const QList<QByteArray> lines = line.trimmed().split('\n');
    const QList<QByteArray> painted = lines.value(0).split(' ');
    const QList<QByteArray> settled = lines.value(1).split(' ');
    if (painted.size() != 3 || settled.size() != 2)
        return {ms, -1, -1, -1};
    return {ms, painted[1].toLong(), painted[2].toLong(), settled[1].toLong()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string(argv[1]) == "--child")
        return run_child(argv[0], std::string(argv[2]) == "launcher");

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();

    std::vector<double> empty_ms, launcher_ms, empty_rss, launcher_rss, empty_private,
        launcher_private, empty_settled, launcher_settled;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so that a slow moment of the machine hits both alike.
        const Sample e = measure(self, QStringLiteral("empty"));
        const Sample l = measure(self, QStringLiteral("launcher"));
        empty_ms.push_back(e.ms);
        launcher_ms.push_back(l.ms);
        empty_rss.push_back(static_cast<double>(e.rss_kib));
        launcher_rss.push_back(static_cast<double>(l.rss_kib));
        empty_private.push_back(static_cast<double>(e.private_kib));
        launcher_private.push_back(static_cast<double>(l.private_kib));
        empty_settled.push_back(static_cast<double>(e.settled_rss_kib));
        launcher_settled.push_back(static_cast<double>(l.settled_rss_kib));
    }
    const double e_ms = median(empty_ms), l_ms = median(launcher_ms);
    const double e_mb = median(empty_rss) / 1024.0, l_mb = median(launcher_rss) / 1024.0;
    const double e_private = median(empty_private) / 1024.0;
    const double l_private = median(launcher_private) / 1024.0;
    std::printf("platform: %s, runs: %d (median of each)\n", qgetenv("QT_QPA_PLATFORM").constData(),
                runs);
    std::printf("%-10s %12s %12s %14s\n", "window", "first paint", "peak RSS", "private dirty");
    std::printf("%-10s %9.1f ms %9.1f MB %11.1f MB\n", "empty Qt", e_ms, e_mb, e_private);
    std::printf("%-10s %9.1f ms %9.1f MB %11.1f MB\n", "launcher", l_ms, l_mb, l_private);
    std::printf("launcher / empty time: %.2fx (goal <= 1.5x)\n", l_ms / e_ms);
    std::printf("extra memory: %.1f MB peak RSS, %.1f MB private dirty (goal <= 10 MB)\n",
                l_mb - e_mb, l_private - e_private);
    std::printf("peak RSS half a second later, once the first fetch has run: empty %.1f MB, "
                "launcher %.1f MB (+%.1f MB)\n",
                median(empty_settled) / 1024.0, median(launcher_settled) / 1024.0,
                (median(launcher_settled) - median(empty_settled)) / 1024.0);
    return 0;
}
