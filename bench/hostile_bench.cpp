// What hostile or oversized answers cost the real window: for each kind of answer, the peak
// memory of the process and the UI thread's longest work caused by the list (its own processor
// time between two ticks of a 5 ms timer, so that another program's load doesn't count). The
// ticks start once the window has drawn its first frame; the first fetch gets an empty list, so
// that the first connection's set-up is left out, and the case's answer comes on the refresh
// after it, timed until a second after it has been shown. Each case runs in a fresh process,
// so its peak is its own. Goals: no work over 16 ms, one frame; the peak no more than that of
// the case whose list is empty plus four times the bound on a body (the body, its records, the
// view's and the list before); exits 1 on a miss.
//
//   bench_hostile [case...]     cases: empty, records-16mib, records-100000, deepest, endless
//
// Runs on the offscreen platform against the local service on 127.0.0.1.

#include "core/server_list/document.h"
#include "gui/desktop/desktop.h"
#include "gui/server_list/fetch.h"
#include "gui/server_list/refresh_cycle.h"
#include "memory.h"
#include "platform/platform.h"
#include "service.h"
#include "window/launcher.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

namespace {

using duskpine::server_list::MAX_BODY_BYTES;

constexpr double FRAME_MS = 16.0;
// The body at its bound, the records read from it, the view's arrangement and the list shown
// before: what any answer may briefly cost, whatever it holds.
constexpr double BOUND_COPIES = 4.0;

std::string record(std::size_t i, bool compact) {
    const std::string n = std::to_string(i + 1);
    if (compact)
        return R"({"name": "Servidor )" + n + R"(", "address": "127.0.0.1:)" +
               std::to_string(27000 + i % 1000) + R"(", "map": "de_dust2", "players": )" +
               std::to_string(i % 32) + R"(, "max_players": 32, "online": true})";
    return R"({"name": "[BR] Servidor )" + n +
           R"( · Nordeste | Só Headshot 24h", "address": "127.0.0.1:)" +
           std::to_string(27000 + i % 1000) + R"(", "map": "de_dust2", "players": )" +
           std::to_string(i % 32) + R"(, "max_players": 32, "online": )" +
           (i % 3 == 2 ? "false" : "true") + R"(, "sponsored": )" +
           (i % 7 == 0 ? "true" : "false") + R"(, "duskpine": )" + (i % 5 == 0 ? "true" : "false") +
           R"(, "days_remaining": )" + std::to_string(i % 30) +
           R"(, "connect_uri": "steam://connect/127.0.0.1:)" + std::to_string(27000 + i % 1000) +
           R"("})";
}

// Records until the body would pass `limit` bytes, or `count` of them.
std::string list(std::size_t limit, std::size_t count, bool compact) {
    std::string body = R"({"refresh_seconds": 3600, "top": [)";
    const std::string end = "]}";
    for (std::size_t i = 0; i < count; ++i) {
        std::string next = (i > 0 ? "," : "") + record(i, compact);
        if (body.size() + next.size() + end.size() > limit)
            break;
        body += next;
    }
    return body + end;
}

// Values nested as deep as a document may go (64 levels with the root) wherever they are read:
// the interval, and the names of as many records as the bound on containers allows; the rest
// of 16 MiB is more of the same in a member that nothing reads, parsed but not built.
std::string deepest() {
    using duskpine::server_list::MAX_CONTAINERS;
    const std::string name = std::string(61, '[') + std::string(61, ']');
    std::string body =
        R"({"refresh_seconds": )" + std::string(63, '[') + std::string(63, ']') + R"(, "top": [)";
    const std::size_t records = (MAX_CONTAINERS - 2 - 63) / 62;
    for (std::size_t i = 0; i < records; ++i)
        body += std::string(i == 0 ? "" : ",") + R"({"name": )" + name + "}";
    body += R"(], "unread": [)";
    // The root and the member's own array are two levels.
    const std::string element = std::string(62, '[') + std::string(62, ']');
    while (body.size() + element.size() + 4 < MAX_BODY_BYTES)
        body += element + ",";
    return body + "0]}";
}

// Calls `drawn` once the window's first frame has been drawn: it is drawn while its first expose
// event is handled, so the call is posted from there.
class FirstFrame final : public QObject {
public:
    FirstFrame(QWindow* window, std::function<void()> drawn) : drawn_(std::move(drawn)) {
        window->installEventFilter(this);
        if (window->isExposed()) // drawn already
            QTimer::singleShot(0, this, drawn_);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() &&
            !posted_) {
            posted_ = true;
            QTimer::singleShot(0, this, drawn_);
        }
        return false;
    }

private:
    std::function<void()> drawn_;
    bool posted_ = false;
};

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

int run_case(const char* argv0, const std::string& name) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    QApplication app(argc, argv);

    std::string body = "{}";
    QString mode = QStringLiteral("ok");
    if (name == "records-16mib")
        body = list(MAX_BODY_BYTES, SIZE_MAX, false);
    else if (name == "records-100000")
        body = list(MAX_BODY_BYTES, 100000, true);
    else if (name == "deepest")
        body = deepest();
    else if (name == "endless")
        mode = QStringLiteral("endless");
    else if (name != "empty") {
        std::fprintf(stderr, "unknown case %s\n", name.c_str());
        return 2;
    }
    QTemporaryFile document;
    document.open();
    document.write(body.data(), static_cast<qint64>(body.size()));
    document.flush();
    const std::size_t body_size = body.size();
    body = std::string();
    // The first fetch gets an empty list: the first connection's set-up (the TLS library, the
    // certificates) is any fetch's. The case's answer comes on the refresh after it.
    QTemporaryFile first_list;
    first_list.open();
    first_list.write("{}");
    first_list.flush();
    duskpine::bench::Service service(first_list.fileName(), QStringLiteral("ok"));

    duskpine::SystemDesktop desktop;
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv0);
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = service.url();
    endpoint.extra_ca_file = service.ca_file();

    QElapsedTimer clock;
    clock.start();
    double last_cpu = 0;
    double longest_work = 0;
    qint64 first_frame_at = -1;
    qint64 refreshed_at = -1;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double cpu = thread_cpu_ms();
        longest_work = std::max(longest_work, cpu - last_cpu);
        if (qEnvironmentVariableIsSet("BENCH_HOSTILE_TRACE") && cpu - last_cpu > 2)
            std::fprintf(stderr, "work %.2f ms ending at %lld ms\n", cpu - last_cpu,
                         static_cast<long long>(clock.elapsed() - refreshed_at));
        last_cpu = cpu;
    });

    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform, desktop);
    // The window's construction and first frame are start-up's, not the list's: the ticks start
    // once that frame has been drawn, as the first fetch does.
    launcher.show();
    FirstFrame first_frame(launcher.windowHandle(), [&] {
        first_frame_at = clock.elapsed();
        last_cpu = thread_cpu_ms();
        ticks.start(5);
    });
    qint64 shown_at = -1;
    int outcomes = 0;
    QObject::connect(&launcher, &duskpine::Launcher::outcome_shown, [&] {
        if (++outcomes == 1) {
            // Only the case's own answer is timed, from its refresh on.
            QTimer::singleShot(200, &app, [&] {
                service.command("document-file " + document.fileName().toLocal8Bit());
                service.command("mode " + mode.toLatin1());
                refreshed_at = clock.elapsed();
                last_cpu = thread_cpu_ms();
                longest_work = 0;
                launcher.refresh_cycle().refresh();
            });
        } else if (outcomes == 2) {
            shown_at = clock.elapsed();
            QTimer::singleShot(1000, &app, &QApplication::quit);
        }
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    app.exec();

    // Machine-read by the parent: body size, peak KiB, longest work ms, shown ms, status.
    std::printf("%zu %ld %.3f %lld %s\n", name == "endless" ? std::size_t{0} : body_size,
                duskpine::bench::peak_rss_kib(), longest_work,
                static_cast<long long>(shown_at - refreshed_at),
                qPrintable(launcher.status()->text().left(70)));
    return shown_at >= 0 && first_frame_at >= 0 && refreshed_at > first_frame_at ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // As the program's start sets it.
    duskpine::server_list::keep_freed_lists_small();
    if (argc == 3 && std::strcmp(argv[1], "--case") == 0)
        return run_case(argv[0], argv[2]);
    QCoreApplication app(argc, argv);
    QStringList cases;
    for (int i = 1; i < argc; ++i)
        cases << QString::fromLocal8Bit(argv[i]);
    if (cases.isEmpty())
        cases = {QStringLiteral("empty"), QStringLiteral("records-16mib"),
                 QStringLiteral("records-100000"), QStringLiteral("deepest"),
                 QStringLiteral("endless")};
    if (!cases.contains(QStringLiteral("empty")))
        cases.prepend(QStringLiteral("empty")); // the memory goal's reference
    std::printf("goal: the UI thread's longest work for the case's answer, after the first frame, "
                "<= %.0f ms (one frame); "
                "peak RSS <= the empty case's + %.0fx the %zu-byte bound on a body\n",
                FRAME_MS, BOUND_COPIES, MAX_BODY_BYTES);
    std::printf("%-15s %10s %10s %10s %10s  %-8s %s\n", "case", "body B", "peak MiB", "work ms",
                "shown ms", "verdict", "status line");
    std::fflush(stdout);
    bool met = true;
    double empty_peak_mib = 0;
    for (const QString& name : cases) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), name});
        std::size_t body = 0;
        long peak_kib = 0;
        double work = 0;
        long long shown = 0;
        char status[512] = {};
        const QByteArray out = child.waitForFinished(120000) && child.exitCode() == 0
                                   ? child.readAllStandardOutput()
                                   : QByteArray();
        if (std::sscanf(out.constData(), "%zu %ld %lf %lld %511[^\n]", &body, &peak_kib, &work,
                        &shown, status) < 4) {
            std::printf("%-15s failed  MISSED\n", qPrintable(name));
            met = false;
            continue;
        }
        const double peak_mib = static_cast<double>(peak_kib) / 1024.0;
        if (name == QStringLiteral("empty"))
            empty_peak_mib = peak_mib;
        const double memory_goal =
            empty_peak_mib + BOUND_COPIES * static_cast<double>(MAX_BODY_BYTES) / (1024.0 * 1024.0);
        const bool ok = work <= FRAME_MS && peak_mib <= memory_goal;
        met = met && ok;
        std::printf("%-15s %10zu %10.1f %10.2f %10lld  %-8s %s\n", qPrintable(name), body, peak_mib,
                    work, shown, ok ? "met" : "MISSED", status);
        std::fflush(stdout);
    }
    std::printf("%s\n", met ? "all goals met" : "a goal was MISSED");
    return met ? 0 : 1;
}
