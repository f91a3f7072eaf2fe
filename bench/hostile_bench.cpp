// What hostile or oversized answers cost the real window: for each kind of answer, the peak
// memory of the process and the longest stall of the UI thread (the largest gap between the
// ticks of a 10 ms timer on it), from the window's construction until a second after the
// fetch's outcome has been shown. Each case runs in a fresh process, so its peak is its own.
//
//   bench_hostile [case...]     cases: empty, records-16mib, records-100000, deepest, endless
//
// Runs on the offscreen platform against the local service on 127.0.0.1.

#include "core/server_list/document.h"
#include "gui/desktop/desktop.h"
#include "memory.h"
#include "platform/platform.h"
#include "service.h"
#include "window/launcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using duskpine::server_list::MAX_BODY_BYTES;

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
    duskpine::bench::Service service(document.fileName(), mode);
    const long before_kib = duskpine::bench::current_rss_kib();

    duskpine::SystemDesktop desktop;
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv0);
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = service.url();
    endpoint.extra_ca_file = service.ca_file();

    // The ticks start before the window is built, so its construction counts too.
    QElapsedTimer clock;
    clock.start();
    qint64 last_tick = 0;
    qint64 longest_gap = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest_gap = std::max(longest_gap, now - last_tick);
        last_tick = now;
    });
    ticks.start(10);

    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform, desktop);
    launcher.show();
    qint64 shown_at = -1;
    QObject::connect(&launcher, &duskpine::Launcher::outcome_shown, [&] {
        if (shown_at < 0) {
            shown_at = clock.elapsed();
            QTimer::singleShot(1000, &app, &QApplication::quit);
        }
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    app.exec();

    std::printf(
        "%-15s %10zu %12ld %12ld %10lld %10lld  %s\n", name.c_str(),
        name == "endless" ? std::size_t{0} : body_size, duskpine::bench::peak_rss_kib() / 1024,
        (duskpine::bench::peak_rss_kib() - before_kib) / 1024, static_cast<long long>(longest_gap),
        static_cast<long long>(shown_at), qPrintable(launcher.status()->text().left(70)));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--case") == 0)
        return run_case(argv[0], argv[2]);
    QStringList cases;
    for (int i = 1; i < argc; ++i)
        cases << QString::fromLocal8Bit(argv[i]);
    if (cases.isEmpty())
        cases = {QStringLiteral("empty"), QStringLiteral("records-16mib"),
                 QStringLiteral("records-100000"), QStringLiteral("deepest"),
                 QStringLiteral("endless")};
    std::printf("%-15s %10s %12s %12s %10s %10s  %s\n", "case", "body B", "peak MiB", "+window MiB",
                "stall ms", "shown ms", "status line");
    std::fflush(stdout);
    for (const QString& name : cases) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--case"), name});
        child.waitForFinished(120000);
    }
    return 0;
}
