// Start-up to the first painted window, and peak memory, for the launcher beside two plain Qt
// Widgets windows of the same size, an empty one and one with a label and a button (which pays
// the same font and fontconfig costs as any window with text), each measured in fresh processes
// in the same run. The plain windows are a program of their own (bench_startup_reference, built
// beside this one) that links nothing but Qt Widgets, so the libraries the launcher loads count
// in its start-up. Exits 1 when the launcher's first paint comes more than a frame (16 ms) after
// the label-and-button window's, or its peak RSS is more than 15 MB above that window's. A ratio
// of the two first paints moved by more than a tenth from run to run on an idle machine, so a
// gate on it passed or failed by chance; a frame is what a player would notice, and the
// difference between the two (about 5 ms) sits well inside it. The ratio is printed beside.
//
//   bench_startup [runs]
//
// The same label-and-button window is also shown from this program, whose libraries are the
// launcher's; that figure is printed, not checked, and tells the libraries' part from the
// window's.
//
// The launcher is bench_startup_launcher, built beside this one, which starts the window through
// the program's own start (startup_launcher.cpp).

#include "startup_child.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The goals against the label-and-button window.
constexpr double MAX_EXTRA_PAINT_MS = 16.0;
constexpr double MAX_EXTRA_RSS_MB = 15.0;

int run_child(const char* argv0, const std::string& kind) {
    int argc = 1;
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    QApplication app(argc, argv);
    const std::unique_ptr<QWidget> window = duskpine::bench::reference_window(kind);
    duskpine::bench::FirstPaintReport report;
    app.installEventFilter(&report);
    window->show();
    return QApplication::exec();
}

struct Sample {
    double ms;
    long rss_kib;
    long private_kib;
    long settled_rss_kib;
};

Sample measure(const QString& program, const QStringList& arguments) {
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    child.waitForStarted();
    QByteArray line;
    while (!line.contains('\n') && child.waitForReadyRead(10000))
        line += child.readAllStandardOutput();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    child.waitForFinished();
    line += child.readAllStandardOutput();
    const QList<QByteArray> lines = line.trimmed().split('\n');
    // Lines end in "\r\n" on Windows.
    const QList<QByteArray> memory = lines.value(1).trimmed().split(' ');
    const QList<QByteArray> settled = lines.value(2).trimmed().split(' ');
    if (lines.value(0).trimmed() != "painted" || memory.size() != 3 || settled.size() != 2)
        return {ms, -1, -1, -1};
    return {ms, memory[1].toLong(), memory[2].toLong(), settled[1].toLong()};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string(argv[1]) == "--child")
        return run_child(argv[0], argv[2]);

    // 32 rounds by default: a median of fewer moved by several hundredths between runs on an
    // idle machine, as much as the margin the goal leaves; and a multiple of the four orders
    // below.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 32;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
#ifdef _WIN32
    const QString suffix = QStringLiteral(".exe");
#else
    const QString suffix;
#endif
    const QString here = QCoreApplication::applicationDirPath();
    const QString reference = here + QStringLiteral("/bench_startup_reference") + suffix;
    const QString launcher_program = here + QStringLiteral("/bench_startup_launcher") + suffix;

    struct Series {
        const char* name;
        QString program;
        QStringList arguments;
        std::vector<double> ms, rss, private_dirty, settled;
    };
    Series series[] = {
        {"empty Qt", reference, {QStringLiteral("empty")}, {}, {}, {}, {}},
        {"label+btn", reference, {QStringLiteral("label")}, {}, {}, {}, {}},
        {"label, ours", self, {QStringLiteral("--child"), QStringLiteral("label")}, {}, {}, {}, {}},
        {"launcher", launcher_program, {}, {}, {}, {}, {}}};
    // Each round's order: a window's start is slower right after one that drew text (on xcb by
    // about 3 ms, as the X server clears up the client that has just ended), so a fixed order
    // favours whichever window follows the empty one. Over each four rounds every window comes
    // right after every other one once (a balanced Latin square).
    constexpr int orders[4][4] = {{0, 1, 3, 2}, {1, 2, 0, 3}, {2, 3, 1, 0}, {3, 0, 2, 1}};
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so that a slow moment of the machine hits all of them alike.
        for (const int k : orders[i % 4]) {
            Series& s = series[k];
            const Sample sample = measure(s.program, s.arguments);
            s.ms.push_back(sample.ms);
            s.rss.push_back(static_cast<double>(sample.rss_kib) / 1024.0);
            s.private_dirty.push_back(static_cast<double>(sample.private_kib) / 1024.0);
            s.settled.push_back(static_cast<double>(sample.settled_rss_kib) / 1024.0);
        }
    }
    const Series& empty = series[0];
    const Series& label = series[1];
    const Series& label_ours = series[2];
    const Series& launcher = series[3];
    std::printf("platform: %s, runs: %d (median of each)\n", qgetenv("QT_QPA_PLATFORM").constData(),
                runs);
    std::printf("%-11s %12s %12s %14s\n", "window", "first paint", "peak RSS", "private dirty");
    for (const Series& s : series)
        std::printf("%-11s %9.1f ms %9.1f MB %11.1f MB\n", s.name, median(s.ms), median(s.rss),
                    median(s.private_dirty));
    std::printf("launcher / empty window: %.2fx\n", median(launcher.ms) / median(empty.ms));
    const double against_label = median(launcher.ms) / median(label.ms);
    const double extra_paint = median(launcher.ms) - median(label.ms);
    const bool paint_met = extra_paint <= MAX_EXTRA_PAINT_MS;
    std::printf("launcher %.1f ms, label+button %.1f ms: +%.1f ms (goal <= +%.0f ms, a frame) %s; "
                "%.2fx\n",
                median(launcher.ms), median(label.ms), extra_paint, MAX_EXTRA_PAINT_MS,
                paint_met ? "met" : "MISSED", against_label);
    std::printf("the label-and-button window with the launcher's libraries (\"label, ours\") "
                "%.1f ms: %.2fx the plain one's; the launcher %.2fx it\n",
                median(label_ours.ms), median(label_ours.ms) / median(label.ms),
                median(launcher.ms) / median(label_ours.ms));
    const double extra_rss = median(launcher.rss) - median(label.rss);
    const bool memory_met = extra_rss <= MAX_EXTRA_RSS_MB;
    std::printf("extra memory over the label-and-button window: %.1f MB peak RSS (goal <= %.0f "
                "MB) %s, %.1f MB private dirty\n",
                extra_rss, MAX_EXTRA_RSS_MB, memory_met ? "met" : "MISSED",
                median(launcher.private_dirty) - median(label.private_dirty));
    std::printf("peak RSS half a second later, once the first fetch has run: empty %.1f MB, "
                "launcher %.1f MB (+%.1f MB)\n",
                median(empty.settled), median(launcher.settled),
                median(launcher.settled) - median(empty.settled));
    const bool met = paint_met && memory_met;
    std::printf("verdict: %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
