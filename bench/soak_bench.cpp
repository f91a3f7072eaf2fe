// Memory over many refreshes: N fetches of a 500-record list from the local service, one after
// another through the launcher's own refresh cycle, printing the memory every 500 fetches.
//
//   bench_soak [fetches (10000)] [close|keep-alive]
//
// "close" (the default) has the service close the connection after every answer, so that each
// fetch makes a new TLS connection; "keep-alive" lets the client reuse one. Runs on the
// offscreen platform, against 127.0.0.1 only.

#include "gui/server_list/refresh_cycle.h"
#include "memory.h"
#include "service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

std::string list_of(int servers) {
    std::string body = R"({"refresh_seconds": 30, "top": [)";
    for (int i = 0; i < servers; ++i) {
        const std::string n = std::to_string(i + 1);
        body += (i > 0 ? "," : "") + std::string(R"({"name": "Servidor )") + n +
                R"( · Nordeste", "address": "127.0.0.1:)" + std::to_string(27000 + i) +
                R"(", "map": "de_dust2", "players": )" + std::to_string(i % 32) +
                R"(, "max_players": 32, "online": )" + (i % 3 == 2 ? "false" : "true") +
                R"(, "sponsored": )" + (i % 7 == 0 ? "true" : "false") + R"(, "days_remaining": )" +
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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int fetches = argc > 1 ? std::atoi(argv[1]) : 10000;
    const QString connection = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("close");
    if (fetches <= 0 ||
        (connection != QStringLiteral("close") && connection != QStringLiteral("keep-alive"))) {
        std::fprintf(stderr, "usage: bench_soak [fetches] [close|keep-alive]\n");
        return 2;
    }
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QTemporaryFile document;
    document.open();
    document.write(QByteArray::fromStdString(list_of(500)));
    document.flush();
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
    QElapsedTimer clock;
    clock.start();
    auto next = [&] {
        ++done;
        if (done % 500 == 0 || done == fetches)
            std::printf("%6d fetches  %7.1f s  rss %7ld KiB  heap %7ld KiB  private %7ld KiB  "
                        "failures %d\n",
                        done, clock.elapsed() / 1000.0, duskpine::bench::current_rss_kib(),
                        heap_in_use_kib(), duskpine::bench::private_dirty_kib(), failures);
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
    return app.exec();
}
