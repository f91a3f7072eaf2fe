// Live latency for a list of 1,000 online servers, answered by local stand-ins
// (tools/game_server/serve_a2s.py), half on 127.0.0.1 and half on ::1, with delays from 5 to
// 150 ms, some with a challenge first, some in the older GoldSrc layout. Two rounds: the first,
// and one after a 5 s burst of unsolicited datagrams at the query's socket. Prints for each:
//   - how many servers were measured, and answered, of how many;
//   - how long until every server was measured, beside the bound that the pace itself sets
//     (100 packets a second: the packets sent, less the first second's hundred);
//   - the largest gap between the ticks of a 10 ms timer on the UI thread meanwhile, that is
//     how long the event loop was ever kept from running;
//   - the rebuild of a 100-card list through its first paint while the queries go on.
//
//   bench_latency [source dir]
//
// Exits non-zero when a server that answered was left unmeasured (every stand-in answers) or a
// round took longer than the pace's bound. Runs on the offscreen platform. The launcher's
// endpoint is a closed port on 127.0.0.1, and the stand-ins listen on loopback: nothing
// leaves the machine.

#include "core/server_list/document.h"
#include "first_paint.h"
#include "gui/cards/card_list.h"
#include "gui/cards/server_card.h"
#include "gui/desktop/desktop.h"
#include "gui/server_list/fetch.h"
#include "gui/server_query/server_query.h"
#include "platform/platform.h"
#include "stand_ins.h"
#include "window/launcher.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int SERVERS = 1000;
constexpr int TICK_MS = 10;

// Every tick's distance from the one before, while it runs.
class Ticks final : public QObject {
public:
    Ticks() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0)
                largest_ns_ = std::max(largest_ns_, now - last_);
            last_ = now;
            ++count_;
        });
    }
    void start() {
        clock_.start();
        last_ = -1;
        largest_ns_ = 0;
        count_ = 0;
        timer_.start(TICK_MS);
    }
    void stop() { timer_.stop(); }
    double largest_ms() const { return static_cast<double>(largest_ns_) / 1e6; }
    long count() const { return count_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 largest_ns_ = 0;
    long count_ = 0;
};

// Every other stand-in is on IPv6.
bool on_ipv6(int i) {
    return i % 2 == 1;
}

std::string document_of(const std::vector<int>& ports, int count, int round) {
    std::string body = R"({"refresh_seconds": 30, "top": [)";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            body += ',';
        const std::string port = std::to_string(ports[static_cast<std::size_t>(i)]);
        body += R"({"name": "Servidor )" + std::to_string(i + 1) + " \u00b7 rodada " +
                std::to_string(round) + R"(", "address": ")" +
                (on_ipv6(i) ? "[::1]:" + port : "127.0.0.1:" + port) +
                R"(", "map": "de_dust2", "players": 3, "max_players": 32, "online": true})";
    }
    return body + "]}";
}

} // namespace

int main(int argc, char** argv) {
    // As the program's start sets it.
    duskpine::server_list::keep_freed_lists_small();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString source_dir = argc > 1
                                   ? QString::fromLocal8Bit(argv[1])
                                   : QString::fromUtf8(qgetenv("DUSKPINE_SOURCE_DIR").isEmpty()
                                                           ? QByteArray(DUSKPINE_BENCH_SOURCE_DIR)
                                                           : qgetenv("DUSKPINE_SOURCE_DIR"));

    // The stand-ins: varied delays, a challenge on every fourth, GoldSrc replies on every third.
    QTemporaryDir folder;
    std::string servers_json = R"({"servers": [)";
    int challenges = 0;
    int longest_delay = 0;
    for (int i = 0; i < SERVERS; ++i) {
        const int delay = 5 + (i * 37) % 146;
        longest_delay = std::max(longest_delay, delay);
        const bool challenge = i % 4 == 0;
        challenges += challenge ? 1 : 0;
        servers_json += std::string(i > 0 ? "," : "") + R"({"delay": )" + std::to_string(delay) +
                        R"(, "challenge": )" + (challenge ? "1" : "0") + R"(, "reply": ")" +
                        (i % 3 == 0 ? "goldsrc" : "source") + R"(", "host": ")" +
                        (on_ipv6(i) ? "::1" : "127.0.0.1") + R"("})";
    }
    servers_json += "]}";
    QProcess servers;
    const auto started = duskpine::bench::start_stand_ins(
        servers, source_dir, folder.filePath(QStringLiteral("servers.json")), servers_json,
        SERVERS);
    if (!started) {
        std::printf("the stand-in servers did not start\n");
        return 1;
    }
    const std::vector<int>& ports = *started;

    duskpine::SystemDesktop desktop;
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv[0]);
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform, desktop);
    launcher.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // Every server measured, answered or not, in the current round.
    std::set<std::string> measured;
    int answered = 0;
    QObject::connect(&launcher.server_query(), &duskpine::server_list::ServerQuery::measured,
                     &launcher,
                     [&](const std::string& key, const duskpine::query::Measurement& measurement) {
                         if (measured.insert(key).second && measurement.answered)
                             ++answered;
                     });
    const auto requests_so_far = [&servers] {
        servers.write("requests\n");
        const auto requests = duskpine::bench::read_line(servers, 5000);
        return requests && requests->startsWith("ok ") ? requests->mid(3).toInt() : -1;
    };

    std::printf("Live latency for %d online servers on local stand-ins (%d on 127.0.0.1, %d on "
                "::1; delays 5-%d ms, %d with a challenge), offscreen\n",
                SERVERS, SERVERS - SERVERS / 2, SERVERS / 2, longest_delay, challenges);
    bool ok = true;
    const auto round = [&](const char* label, int number) {
        measured.clear();
        answered = 0;
        const int packets_before = requests_so_far();
        const auto document =
            duskpine::server_list::read_document(document_of(ports, SERVERS, number));
        Ticks ticks;
        ticks.start();
        QElapsedTimer all;
        all.start();
        launcher.render(*document);
        const double render_ms = static_cast<double>(all.nsecsElapsed()) / 1e6;
        // Each round comes more than ten seconds after the one before, so it starts at once.
        while (measured.size() < SERVERS && all.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double all_ms = static_cast<double>(all.nsecsElapsed()) / 1e6;
        ticks.stop();
        const int packets = requests_so_far() - packets_before;
        // At 100 packets a second, the last packet can't leave before (packets - 100) / 100 s;
        // its answer comes at most the longest delay later.
        const double pace_floor_ms = std::max(0, packets - 100) * 10.0;
        const double pace_bound_ms = pace_floor_ms + 1000.0 + longest_delay + 100.0;
        const bool every_answer = answered == SERVERS && measured.size() == SERVERS;
        const bool within = all_ms <= pace_bound_ms;
        ok = ok && every_answer && within;
        std::printf("  %s\n", label);
        std::printf("    render of the list                  %8.2f ms\n", render_ms);
        std::printf("    answered / measured / servers       %8d / %zu / %d  -> %s\n", answered,
                    measured.size(), SERVERS, every_answer ? "every answer read" : "ANSWERS LOST");
        std::printf("    all measured after                  %8.0f ms\n", all_ms);
        std::printf("    packets the stand-ins received      %8d\n", packets);
        std::printf("    the pace's floor / bound            %8.0f / %.0f ms  -> %s\n",
                    pace_floor_ms, pace_bound_ms, within ? "within" : "OUTSIDE");
        std::printf("    10 ms timer: ticks, largest gap     %8ld, %.2f ms (%.2f ms late)\n",
                    ticks.count(), ticks.largest_ms(), ticks.largest_ms() - TICK_MS);
    };
    round("first round", 0);

    // 5 s of datagrams nobody asked for, 20,000 a second on each family, from the stand-ins'
    // process but from ports that were never asked; then the next round.
    const QByteArray port = QByteArray::number(launcher.server_query().local_port());
    servers.write("flood 127.0.0.1 " + port + " 5 20000\n");
    servers.write("flood ::1 " + port + " 5 20000\n");
    duskpine::bench::read_line(servers, 5000);
    duskpine::bench::read_line(servers, 5000);
    QElapsedTimer burst;
    burst.start();
    while (burst.elapsed() < 5500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    round("after a 5 s burst of 40,000 unsolicited datagrams a second", 3);
    std::printf("  socket found stalled and read at a wake: %d time(s)\n",
                launcher.server_query().stalls());

    // Rebuilding 100 cards while the probe goes on (a round of the first list may still be
    // running, and the new lists start new ones).
    std::vector<duskpine::server_list::ServerListDocument> documents;
    for (int r = 1; r <= 2; ++r)
        documents.push_back(*duskpine::server_list::read_document(document_of(ports, 100, r)));
    duskpine::bench::FirstPaint first_paint;
    std::vector<double> times;
    Ticks ticks;
    ticks.start();
    for (int r = 0; r <= 15; ++r) {
        const double ms = first_paint.render(launcher, documents[static_cast<std::size_t>(r % 2)]);
        if (r > 0)
            times.push_back(ms);
        // Some time between refreshes, with replies coming in.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    ticks.stop();
    std::sort(times.begin(), times.end());
    std::printf("  rebuild of 100 cards to first paint   median %.2f ms, min %.2f, max %.2f (%zu "
                "runs)\n",
                times[times.size() / 2], times.front(), times.back(), times.size());
    std::printf("  10 ms timer meanwhile: largest gap    %.2f ms (rebuilds included)\n",
                ticks.largest_ms());

    servers.closeWriteChannel();
    servers.waitForFinished(3000);
    std::printf("  goal: every answer read, every round within the pace's bound -> %s\n",
                ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
