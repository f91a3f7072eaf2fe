// Memory over many refreshes, each run ending in a verdict (exits 1 when missed).
//
//   bench_soak [fetches (10000)] [close|keep-alive]
//   bench_soak window [servers (10000)] [seconds (600)]
//
// The first form: N fetches of a 500-record list from the local service, one after another
// through the launcher's own refresh cycle, printing the memory every 500 fetches. "close" (the
// default) has the service close the connection after every answer, so that each fetch makes a
// new TLS connection; "keep-alive" lets the client reuse one. Goal: the resident set after the
// last fetch within 5 % of the one after the first 500.
//
// The second: the real window against the local service for that long, its list of `servers`
// records asking to be refreshed every 5 s, as a player who leaves it open sees it; the
// service's list changes at every fetch. The memory is read 2 s after each list is shown, once
// the old one has been let go. Goal: the resident set at the end within 5 % of the one after the
// first minute (a leak of a few KiB a refresh passes it in the ten minutes).
//
// Runs on the offscreen platform, against 127.0.0.1 only.

#include "gui/desktop/desktop.h"
#include "gui/server_list/fetch.h"
#include "gui/server_list/refresh_cycle.h"
#include "memory.h"
#include "platform/platform.h"
#include "service.h"
#include "window/launcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr double GROWTH_GOAL = 1.05;
// The window's refresh interval, and how long after a list is shown its memory is read.
constexpr int REFRESH_SECONDS = 5;
constexpr int SETTLED_MS = 2000;

std::string list_of(int servers, int refresh_seconds, int round) {
    std::string body =
        R"({"refresh_seconds": )" + std::to_string(refresh_seconds) + R"(, "top": [)";
    for (int i = 0; i < servers; ++i) {
        const std::string n = std::to_string(i + 1);
        body += (i > 0 ? "," : "") + std::string(R"({"name": "Servidor )") + n + R"( · Nordeste )" +
                std::to_string(round) + R"(", "address": "127.0.0.1:)" +
                std::to_string(27000 + i % 1000) + R"(", "map": "de_dust2", "players": )" +
                std::to_string((i + round) % 32) + R"(, "max_players": 32, "online": )" +
                (i % 3 == 2 ? "false" : "true") + R"(, "sponsored": )" +
                (i % 7 == 0 ? "true" : "false") + R"(, "days_remaining": )" +
                std::to_string(i % 30) + "}";
    }
    return body + "]}";
}

// Bytes the allocator has handed out and not had back; -1 where glibc can't tell.
long heap_in_use_kib() {
#ifdef __GLIBC__
    return static_cast<long>(mallinfo2().uordblks / 1024);
#else
    return -1;
#endif
}

bool verdict(const char* what, long first_kib, long last_kib) {
    const double ratio = static_cast<double>(last_kib) / static_cast<double>(first_kib);
    const bool met = ratio <= GROWTH_GOAL;
    std::printf("%s: rss %.1f MiB at the end against %.1f MiB: %.3fx (goal <= %.2fx)  %s\n", what,
                static_cast<double>(last_kib) / 1024.0, static_cast<double>(first_kib) / 1024.0,
                ratio, GROWTH_GOAL, met ? "met" : "MISSED");
    return met;
}

QString written(QTemporaryFile& file, const std::string& body) {
    file.open();
    file.write(body.data(), static_cast<qint64>(body.size()));
    file.flush();
    return file.fileName();
}

int fetches_soak(QApplication& app, int fetches, const QString& connection) {
    QTemporaryFile document;
    written(document, list_of(500, 30, 0));
    duskpine::bench::Service service(document.fileName(), connection == QStringLiteral("close")
                                                              ? QStringLiteral("ok")
                                                              : QStringLiteral("keep-alive"));

    duskpine::server_list::Endpoint endpoint;
    endpoint.url = service.url();
    endpoint.extra_ca_file = service.ca_file();
    QWidget window; // never shown, so the first fetch isn't held back for a frame
    auto* cycle = new duskpine::server_list::RefreshCycle(endpoint, &window);

    int done = 0;
    int failures = 0;
    long first_kib = 0;
    QElapsedTimer clock;
    clock.start();
    auto next = [&] {
        ++done;
        if (done % 500 == 0 || done == fetches) {
            const long rss = duskpine::bench::current_rss_kib();
            if (first_kib == 0)
                first_kib = rss;
            std::printf("%6d fetches  %7.1f s  rss %7ld KiB  heap %7ld KiB  private %7ld KiB  "
                        "failures %d\n",
                        done, clock.elapsed() / 1000.0, rss, heap_in_use_kib(),
                        duskpine::bench::private_dirty_kib(), failures);
        }
        std::fflush(stdout);
        if (done >= fetches)
            app.quit();
        else
            cycle->refresh();
    };
    QObject::connect(cycle, &duskpine::server_list::RefreshCycle::listed, &app, next);
    QObject::connect(cycle, &duskpine::server_list::RefreshCycle::failed, &app, [&] {
        ++failures;
        next();
    });
    std::printf("bench_soak: %d fetches of a 500-record list (%lld bytes), connection %s\n",
                fetches, static_cast<long long>(document.size()), qPrintable(connection));
    std::printf("%6d fetches  %7.1f s  rss %7ld KiB  heap %7ld KiB  private %7ld KiB\n", 0, 0.0,
                duskpine::bench::current_rss_kib(), heap_in_use_kib(),
                duskpine::bench::private_dirty_kib());
    cycle->refresh();
    app.exec();
    bool met = verdict(fetches >= 1000 ? "after the first 500 fetches" : "after the first fetches",
                       first_kib, duskpine::bench::current_rss_kib());
    if (failures > 0) {
        std::printf("%d fetches failed  MISSED\n", failures);
        met = false;
    }
    return met ? 0 : 1;
}

int window_soak(QApplication& app, const char* argv0, int servers, int seconds) {
    QTemporaryDir settings; // the view's choices in a folder of the run's own
    qputenv("APPDATA", settings.path().toUtf8());
    QTemporaryFile lists[2];
    const QString files[2] = {written(lists[0], list_of(servers, REFRESH_SECONDS, 0)),
                              written(lists[1], list_of(servers, REFRESH_SECONDS, 1))};
    duskpine::bench::Service service(files[0], QStringLiteral("ok"));
    duskpine::SystemDesktop desktop;
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv0);
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = service.url();
    endpoint.extra_ca_file = service.ca_file();

    std::printf("bench_soak window: %d servers (%lld bytes), refreshed every %d s for %d s\n",
                servers, static_cast<long long>(lists[0].size()), REFRESH_SECONDS, seconds);
    std::printf("%8s %8s %12s %12s %14s\n", "s", "lists", "rss KiB", "heap KiB", "private KiB");
    std::fflush(stdout);
    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform, desktop);
    launcher.show();

    QElapsedTimer clock;
    clock.start();
    int shown = 0;
    int failed = 0;
    long minute_kib = 0; // the last reading in the first minute
    long last_kib = 0;
    long lowest_kib = 0;
    long highest_kib = 0;
    int printed_minute = 0;
    QObject::connect(&launcher.refresh_cycle(), &duskpine::server_list::RefreshCycle::failed, &app,
                     [&] { ++failed; });
    QObject::connect(&launcher, &duskpine::Launcher::outcome_shown, &app, [&] {
        ++shown;
        // The next fetch gets the other list, as a real one changes between refreshes.
        service.command("document-file " + files[shown % 2].toLocal8Bit());
        QTimer::singleShot(SETTLED_MS, &app, [&] {
            const qint64 at = clock.elapsed();
            const long rss = duskpine::bench::current_rss_kib();
            last_kib = rss;
            if (at <= 60000) {
                minute_kib = rss;
            } else {
                lowest_kib = lowest_kib == 0 ? rss : std::min(lowest_kib, rss);
                highest_kib = std::max(highest_kib, rss);
            }
            const int minute = static_cast<int>(at / 60000);
            if (minute > printed_minute || shown <= 1) {
                printed_minute = std::max(printed_minute, minute);
                std::printf("%8.1f %8d %12ld %12ld %14ld\n", static_cast<double>(at) / 1000.0,
                            shown, rss, heap_in_use_kib(), duskpine::bench::private_dirty_kib());
                std::fflush(stdout);
            }
            if (at >= static_cast<qint64>(seconds) * 1000)
                app.quit();
        });
    });
    QTimer::singleShot((seconds + 60) * 1000, &app, &QApplication::quit);
    app.exec();
    std::printf("%d lists shown, %d failures; after the first minute rss ranged %.1f to %.1f MiB\n",
                shown, failed, static_cast<double>(lowest_kib) / 1024.0,
                static_cast<double>(highest_kib) / 1024.0);
    if (minute_kib == 0 || last_kib == 0 || clock.elapsed() < 60000) {
        std::printf("too short a run to judge (at least a minute)  MISSED\n");
        return 1;
    }
    const bool met = verdict("after the first minute", minute_kib, last_kib);
    return met && failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // As the program's start sets it.
    duskpine::server_list::keep_freed_lists_small();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool window = argc > 1 && std::strcmp(argv[1], "window") == 0;
    const int first =
        window ? (argc > 2 ? std::atoi(argv[2]) : 10000) : (argc > 1 ? std::atoi(argv[1]) : 10000);
    const int seconds = window && argc > 3 ? std::atoi(argv[3]) : 600;
    const QString connection =
        !window && argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("close");
    if (first <= 0 || seconds <= 0 ||
        (connection != QStringLiteral("close") && connection != QStringLiteral("keep-alive"))) {
        std::fprintf(stderr, "usage: bench_soak [fetches] [close|keep-alive]\n"
                             "       bench_soak window [servers] [seconds]\n");
        return 2;
    }
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication app(qt_argc, qt_argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return window ? window_soak(app, argv[0], first, seconds)
                  : fetches_soak(app, first, connection);
}
