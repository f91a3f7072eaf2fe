// A large server list against its references, each measured in the same run, with the ratio
// and the goal; exits 1 when a goal is missed.
//
//   bench_list [reader|memory|stall|rebuild ...]
//
// - reader: the document reader against a plain nlohmann/json parse of the same body (100,000
//   records, 12.6 MB), in this process, alternated, median of 15; goal <= 1.3x.
// - memory: the peak memory of the real window that fetches and shows that list (and two more
//   refreshes of it) against a process that only parses the same body; goal <= 1.2x. Beside
//   it the same window with a 30-record list against one whose list is empty, so that what a
//   short list costs is told apart from the libraries and fonts any window loads: goal <=
//   1.02x (the code before this benchmark's goals gave 1.005-1.01x).
// - stall: the longest the UI thread works without a break (its own CPU time between two
//   ticks of a 5 ms timer, so that another program's load on the machine doesn't count) while
//   the window shows the 100,000-record list on each of four refreshes, against the same window
//   with a 30-record list; goal <= 16 ms, one frame at 60 Hz. The ticks' longest wall-clock gap
//   is printed beside it, and so is the refresh of the short list against the same 16 ms.
// - rebuild: the window rebuilt for the 100,000-record list 40 times, each list read, shared and
//   prepared on a pool worker as a fetch's is, the old one let go as a refresh lets it go (freed
//   on a worker meanwhile), to its first painted card; goal: the wall time's p90 under 8 ms,
//   half a frame, so that a wait on another thread shows.
//
// Runs on the offscreen platform against the local service on 127.0.0.1.

#include "core/server_list/document.h"
#include "first_paint.h"
#include "gui/desktop/desktop.h"
#include "gui/server_list/fetch.h"
#include "memory.h"
#include "platform/platform.h"
#include "service.h"
#include "window/launcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

constexpr std::size_t RECORDS = 100000;
constexpr int REFRESHES = 4;
constexpr int REBUILDS = 40;

// The compact records of a list the size the service may send: 100,000 of them in 12.6 MB.
std::string list_of(std::size_t count) {
    std::string body = R"({"refresh_seconds": 1, "top": [)";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 1);
        body += std::string(i == 0 ? "" : ",") + R"({"name": "Servidor )" + n +
                R"(", "address": "127.0.0.1:)" + std::to_string(27000 + i % 1000) +
                R"(", "map": "de_dust2", "players": )" + std::to_string(i % 32) +
                R"(, "max_players": 32, "online": )" + (i % 3 == 2 ? "false" : "true") + "}";
    }
    return body + "]}";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(
        std::lround(share * static_cast<double>(values.size() - 1)))];
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool verdict(const char* what, double figure, double reference, double goal, const char* unit) {
    const double ratio = figure / reference;
    const bool met = ratio <= goal;
    std::printf("%-8s %10.2f %s  reference %10.2f %s  ratio %.2fx  (goal <= %.2fx)  %s\n", what,
                figure, unit, reference, unit, ratio, goal, met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

bool reader() {
    const std::string body = list_of(RECORDS);
    std::vector<double> ours;
    std::vector<double> plain;
    for (int run = 0; run < 16; ++run) {
        QElapsedTimer clock;
        clock.start();
        const auto document = duskpine::server_list::read_document(body);
        const double ours_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (!document || document->top.size() != RECORDS) {
            std::printf("reader: the list was not read\n");
            return false;
        }
        clock.restart();
        const nlohmann::json tree = nlohmann::json::parse(body);
        const double plain_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (tree["top"].size() != RECORDS)
            return false;
        if (run > 0) { // the first warms the allocator
            ours.push_back(ours_ms);
            plain.push_back(plain_ms);
        }
    }
    std::printf("reader: %zu records, %zu bytes, median of %zu runs (%.0f MB/s against %.0f)\n",
                RECORDS, body.size(), ours.size(),
                static_cast<double>(body.size()) / 1e3 / median(ours),
                static_cast<double>(body.size()) / 1e3 / median(plain));
    return verdict("reader", median(ours), median(plain), 1.3, "ms");
}

// One child: the window against the service, until `refreshes` lists have been shown.
int window_child(const char* argv0, const QString& file, int refreshes) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    QApplication app(argc, argv);
    duskpine::bench::Service service(file, QStringLiteral("ok"));
    duskpine::SystemDesktop desktop;
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv0);
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = service.url();
    endpoint.extra_ca_file = service.ca_file();

    QElapsedTimer clock;
    clock.start();
    qint64 last_tick = 0;
    qint64 longest_gap = 0;
    double last_cpu = thread_cpu_ms();
    double longest_work = 0;
    // The list's own: the work around each list shown, from the last tick before it until
    // half a second after (its cards painted, the old list let go).
    double longest_list_work = 0;
    qint64 shown_at = -1;
    bool just_shown = false;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const double cpu = thread_cpu_ms();
        longest_gap = std::max(longest_gap, now - last_tick);
        longest_work = std::max(longest_work, cpu - last_cpu);
        if (just_shown || (shown_at >= 0 && now - shown_at <= 500))
            longest_list_work = std::max(longest_list_work, cpu - last_cpu);
        just_shown = false;
        if (qEnvironmentVariableIsSet("BENCH_LIST_TRACE") && cpu - last_cpu > 4)
            std::fprintf(stderr, "work %.2f ms ending at %lld ms\n", cpu - last_cpu,
                         static_cast<long long>(now));
        last_tick = now;
        last_cpu = cpu;
    });

    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform, desktop);
    launcher.show();
    // The window's own construction and first frame are start-up's, not the list's.
    QTimer::singleShot(0, [&] {
        last_tick = clock.elapsed();
        last_cpu = thread_cpu_ms();
        ticks.start(5);
    });
    int shown = 0;
    QObject::connect(&launcher, &duskpine::Launcher::outcome_shown, [&] {
        if (qEnvironmentVariableIsSet("BENCH_LIST_TRACE"))
            std::fprintf(stderr, "list shown at %lld ms\n",
                         static_cast<long long>(clock.elapsed()));
        shown_at = clock.elapsed();
        just_shown = true;
        if (++shown == refreshes)
            QTimer::singleShot(300, &app, &QApplication::quit);
    });
    QTimer::singleShot(120000, &app, &QApplication::quit);
    app.exec();
    std::printf("%d %.3f %.3f %lld %ld\n", shown, longest_list_work, longest_work,
                static_cast<long long>(longest_gap), duskpine::bench::peak_rss_kib());
    return shown == refreshes ? 0 : 1;
}

// One child: the window rebuilt for the list `rebuilds` times, each list read, shared and
// prepared on a pool worker as a fetch's is, the old one let go by the window as a refresh does;
// prints each rebuild's wall time to its first painted card.
int rebuild_child(const char* argv0, const QString& file, int rebuilds) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings; // the view's choices in a folder of the run's own
    qputenv("APPDATA", settings.path().toUtf8());
    int argc = 1;
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    QApplication app(argc, argv);
    duskpine::SystemDesktop desktop;
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv0);
    // A closed port: the window's own first fetch fails at once, on loopback.
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform, desktop);
    launcher.show();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray body = in.readAll();
    auto settle = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    settle();
    duskpine::bench::FirstPaint first_paint;
    for (int r = 0; r <= rebuilds; ++r) {
        using duskpine::server_list::PreparedView;
        using duskpine::server_list::SharedDocument;
        std::promise<std::pair<SharedDocument, PreparedView>> listing;
        auto ready = listing.get_future();
        QThreadPool::globalInstance()->start(
            [&body, &listing, snapshot = launcher.view_snapshot()]() mutable {
                auto read = duskpine::server_list::read_document(
                    std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
                SharedDocument document = duskpine::server_list::share(std::move(read).value());
                PreparedView view = duskpine::server_list::prepare_view(*document, snapshot);
                listing.set_value({std::move(document), std::move(view)});
            });
        auto [document, view] = ready.get();
        // Refreshes come seconds apart: the last one's frees are over before the next.
        QThreadPool::globalInstance()->waitForDone();
        settle();
        const double ms = first_paint.render(launcher, document, view);
        document.reset();
        view.reset();
        if (r > 0) // the first one also warms the font caches
            std::printf("%.3f %.3f\n", ms, first_paint.cpu_ms());
    }
    return 0;
}

int parse_child(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray body = in.readAll();
    const nlohmann::json tree =
        nlohmann::json::parse(body.constData(), body.constData() + body.size());
    std::printf("1 0 0 0 %ld\n", duskpine::bench::peak_rss_kib());
    return tree.is_object() ? 0 : 1;
}

struct Child {
    bool ok = false;
    int shown = 0;
    double list_work_ms = 0;
    double longest_work_ms = 0;
    long long longest_gap_ms = 0;
    long peak_kib = 0;
};

Child run(const QString& self, const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, arguments);
    Child result;
    if (!child.waitForFinished(180000) || child.exitCode() != 0)
        return result;
    const QByteArray out = child.readAllStandardOutput();
    result.ok =
        std::sscanf(out.constData(), "%d %lf %lf %lld %ld", &result.shown, &result.list_work_ms,
                    &result.longest_work_ms, &result.longest_gap_ms, &result.peak_kib) == 5;
    return result;
}

QString written(QTemporaryFile& file, const std::string& body) {
    file.open();
    file.write(body.data(), static_cast<qint64>(body.size()));
    file.flush();
    return file.fileName();
}

} // namespace

int main(int argc, char** argv) {
    // As the program's start sets it.
    duskpine::server_list::keep_freed_lists_small();
    if (argc == 4 && std::strcmp(argv[1], "--window") == 0)
        return window_child(argv[0], QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--rebuild") == 0)
        return rebuild_child(argv[0], QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--parse") == 0)
        return parse_child(QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    if (parts.isEmpty())
        parts = {QStringLiteral("reader"), QStringLiteral("memory"), QStringLiteral("stall"),
                 QStringLiteral("rebuild")};
    const QString self = QCoreApplication::applicationFilePath();

    bool met = true;
    if (parts.contains(QStringLiteral("reader")))
        met = reader() && met;

    QTemporaryFile large;
    QTemporaryFile short_list;
    QTemporaryFile empty_list;
    const QString large_file = written(large, list_of(RECORDS));
    const QString short_file = written(short_list, list_of(30));
    const QString empty_file = written(empty_list, list_of(0));
    if (parts.contains(QStringLiteral("memory"))) {
        const Child window =
            run(self, {QStringLiteral("--window"), large_file, QString::number(3)});
        const Child parse = run(self, {QStringLiteral("--parse"), large_file});
        const Child small = run(self, {QStringLiteral("--window"), short_file, QString::number(3)});
        const Child empty = run(self, {QStringLiteral("--window"), empty_file, QString::number(3)});
        if (!window.ok || !parse.ok || !small.ok || !empty.ok) {
            std::printf("memory: a child failed\n");
            met = false;
        } else {
            std::printf("memory: peak RSS of the window at %zu records (3 lists shown), of a "
                        "process that only parses the body; at 30 records, of the window whose "
                        "list is empty\n",
                        RECORDS);
            met = verdict("memory", static_cast<double>(window.peak_kib) / 1024.0,
                          static_cast<double>(parse.peak_kib) / 1024.0, 1.2, "MiB") &&
                  met;
            met = verdict("memory30", static_cast<double>(small.peak_kib) / 1024.0,
                          static_cast<double>(empty.peak_kib) / 1024.0, 1.02, "MiB") &&
                  met;
        }
    }
    if (parts.contains(QStringLiteral("stall"))) {
        const Child large_run =
            run(self, {QStringLiteral("--window"), large_file, QString::number(REFRESHES)});
        const Child short_run =
            run(self, {QStringLiteral("--window"), short_file, QString::number(REFRESHES)});
        if (!large_run.ok || !short_run.ok) {
            std::printf("stall: a child failed\n");
            met = false;
        } else {
            std::printf("stall: the UI thread's longest work without a break around each of %d "
                        "lists shown, at %zu and at 30 records. Over the whole run after the "
                        "first frame (the first fetch's start included): %.2f ms (30 records: "
                        "%.2f); longest wall gap of the 5 ms ticks %lld ms (30 records: %lld)\n",
                        REFRESHES, RECORDS, large_run.longest_work_ms, short_run.longest_work_ms,
                        large_run.longest_gap_ms, short_run.longest_gap_ms);
            met = verdict("stall", large_run.list_work_ms, 16.0, 1.0, "ms") && met;
            met = verdict("stall30", short_run.list_work_ms, 16.0, 1.0, "ms") && met;
        }
    }
    if (parts.contains(QStringLiteral("rebuild"))) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(self, {QStringLiteral("--rebuild"), large_file, QString::number(REBUILDS)});
        std::vector<double> wall;
        std::vector<double> cpu;
        if (child.waitForFinished(300000) && child.exitCode() == 0) {
            const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
            for (const QByteArray& line : lines) {
                double ms = 0;
                double cpu_ms = 0;
                if (std::sscanf(line.constData(), "%lf %lf", &ms, &cpu_ms) == 2) {
                    wall.push_back(ms);
                    cpu.push_back(cpu_ms);
                }
            }
        }
        if (wall.size() != static_cast<std::size_t>(REBUILDS)) {
            std::printf("rebuild: the child failed\n");
            met = false;
        } else {
            std::printf("rebuild: the window's rebuild for %zu records to its first painted card, "
                        "each list from a pool worker, %d times: wall median %.2f ms, max %.2f; "
                        "UI-thread processor median %.2f ms, p90 %.2f\n",
                        RECORDS, REBUILDS, median(wall), percentile(wall, 1.0), median(cpu),
                        percentile(cpu, 0.9));
            met = verdict("rebuild", percentile(wall, 0.9), 8.0, 1.0, "ms p90") && met;
        }
    }
    return met ? 0 : 1;
}
