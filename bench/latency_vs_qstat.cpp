// The live latency's error against the delay each server was given, beside qstat's. 18 local
// stand-ins (tools/game_server/serve_a2s.py) on 127.0.0.1 answer after 0 to 200 ms, by turns a
// plain Source reply, a challenge first, and a GoldSrc reply; each of 16 rounds measures them
// once with the launcher's own query (a new ServerQuery on its UDP transport, as at a start) and
// once with `quakestat -raw , -a2s <address>...`, which goes first by turns. Prints for each the
// median and the 95th percentile of the error (measured less the delay, in ms), by kind and in
// all, the goal and the verdict.
//
//   bench_latency_vs_qstat [source dir]
//
// Goal: the launcher's median error no worse than qstat's, its 95th percentile within 1 ms of
// qstat's, and every server answered for both. Exits non-zero when missed. Nothing leaves the
// machine: the stand-ins and both clients are on loopback.

#include "core/server_list/document.h"
#include "gui/server_query/server_query.h"
#include "gui/server_query/udp_transport.h"
#include "stand_ins.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int SERVERS = 18;
constexpr int ROUNDS = 16;
constexpr int LONGEST_DELAY_MS = 200;
constexpr int ROUND_BOUND_MS = 10'000;
const char* const KINDS[] = {"source", "challenge", "goldsrc"};

int delay_of(int i) {
    return (LONGEST_DELAY_MS * i + (SERVERS - 1) / 2) / (SERVERS - 1);
}

int kind_of(int i) {
    return i % 3;
}

// Errors by server index; a server missing from a round's answers didn't answer.
using Errors = std::map<int, int>;

Errors launcher_round(const std::vector<std::string>& addresses,
                      const std::map<std::string, int>& index) {
    duskpine::server_list::ServerQuery query(true);
    query.attach(std::make_unique<duskpine::server_list::UdpTransport>());
    Errors errors;
    int measured = 0;
    QObject::connect(&query, &duskpine::server_list::ServerQuery::measured, &query,
                     [&](const std::string& key, const duskpine::query::Measurement& m) {
                         ++measured;
                         const auto found = index.find(key);
                         if (m.answered && found != index.end())
                             errors[found->second] = m.round_trip_ms - delay_of(found->second);
                     });
    std::string body = R"({"top": [)";
    for (std::size_t i = 0; i < addresses.size(); ++i)
        body += std::string(i > 0 ? "," : "") + R"({"name": "S", "online": true, "address": ")" +
                addresses[i] + R"("})";
    body += "]}";
    const auto document = duskpine::server_list::read_document(body);
    if (!document)
        return errors;
    query.set_list(std::make_shared<const duskpine::server_list::ServerListDocument>(*document));
    QElapsedTimer bound;
    bound.start();
    while (measured < SERVERS && bound.elapsed() < ROUND_BOUND_MS)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return errors;
}

Errors qstat_round(const QString& qstat, const std::vector<std::string>& addresses,
                   const std::map<std::string, int>& index) {
    QStringList arguments{QStringLiteral("-raw"), QStringLiteral(",")};
    for (const std::string& address : addresses)
        arguments << QStringLiteral("-a2s") << QString::fromStdString(address);
    QProcess process;
    process.start(qstat, arguments);
    Errors errors;
    if (!process.waitForFinished(ROUND_BOUND_MS))
        return errors;
    // A2S,address,name,map,max players,players,response time,retries
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 8 || fields[0] != "A2S")
            continue;
        const auto found = index.find(fields[1].toStdString());
        bool number = false;
        const int ping = fields[fields.size() - 2].toInt(&number);
        if (found != index.end() && number)
            errors[found->second] = ping - delay_of(found->second);
    }
    return errors;
}

// The nearest-rank percentile of sorted figures.
int percentile(const std::vector<int>& sorted, int p) {
    if (sorted.empty())
        return 0;
    const std::size_t rank = (sorted.size() * static_cast<std::size_t>(p) + 99) / 100;
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

struct Figures {
    std::vector<int> all;
    std::vector<int> by_kind[3];
    int missing = 0;

    void add(const Errors& errors) {
        for (int i = 0; i < SERVERS; ++i) {
            const auto found = errors.find(i);
            if (found == errors.end()) {
                ++missing;
                continue;
            }
            all.push_back(found->second);
            by_kind[kind_of(i)].push_back(found->second);
        }
    }
    void sort() {
        std::sort(all.begin(), all.end());
        for (auto& kind : by_kind)
            std::sort(kind.begin(), kind.end());
    }
    void print(const char* label) const {
        std::printf("  %-9s median %+d ms, p95 %+d ms, min %+d, max %+d (%zu answers, %d "
                    "missing)",
                    label, percentile(all, 50), percentile(all, 95), all.empty() ? 0 : all.front(),
                    all.empty() ? 0 : all.back(), all.size(), missing);
        for (int k = 0; k < 3; ++k)
            std::printf("; %s %+d/%+d", KINDS[k], percentile(by_kind[k], 50),
                        percentile(by_kind[k], 95));
        std::printf("\n");
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString source_dir = argc > 1
                                   ? QString::fromLocal8Bit(argv[1])
                                   : QString::fromUtf8(qgetenv("DUSKPINE_SOURCE_DIR").isEmpty()
                                                           ? QByteArray(DUSKPINE_BENCH_SOURCE_DIR)
                                                           : qgetenv("DUSKPINE_SOURCE_DIR"));
    const QString qstat = QStandardPaths::findExecutable(QStringLiteral("quakestat"));
    if (qstat.isEmpty()) {
        std::printf("quakestat not found (scripts/install-deps.sh test)\n");
        return 1;
    }

    QTemporaryDir folder;
    std::string servers_json = R"({"servers": [)";
    for (int i = 0; i < SERVERS; ++i) {
        const int kind = kind_of(i);
        servers_json += std::string(i > 0 ? "," : "") + R"({"host": "127.0.0.1", "delay": )" +
                        std::to_string(delay_of(i)) + R"(, "challenge": )" +
                        (kind == 1 ? "1" : "0") + R"(, "reply": ")" +
                        (kind == 2 ? "goldsrc" : "source") + R"("})";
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
    std::vector<std::string> addresses;
    std::map<std::string, int> index;
    for (int i = 0; i < SERVERS; ++i) {
        addresses.push_back("127.0.0.1:" + std::to_string((*started)[static_cast<std::size_t>(i)]));
        index[addresses.back()] = i;
    }

    std::printf("Latency error against the configured delay: %d stand-ins on 127.0.0.1, delays "
                "0-%d ms, source / challenge / goldsrc by turns, %d interleaved rounds\n",
                SERVERS, LONGEST_DELAY_MS, ROUNDS);
    Figures launcher;
    Figures qstat_figures;
    for (int round = 0; round < ROUNDS; ++round) {
        if (round % 2 == 0) {
            launcher.add(launcher_round(addresses, index));
            qstat_figures.add(qstat_round(qstat, addresses, index));
        } else {
            qstat_figures.add(qstat_round(qstat, addresses, index));
            launcher.add(launcher_round(addresses, index));
        }
    }
    servers.closeWriteChannel();
    servers.waitForFinished(3000);

    launcher.sort();
    qstat_figures.sort();
    launcher.print("launcher");
    qstat_figures.print("qstat");
    const int median = percentile(launcher.all, 50);
    const int p95 = percentile(launcher.all, 95);
    const int qstat_median = percentile(qstat_figures.all, 50);
    const int qstat_p95 = percentile(qstat_figures.all, 95);
    // An error is as bad below the delay as above it.
    const bool ok = launcher.missing == 0 && qstat_figures.missing == 0 &&
                    std::abs(median) <= std::abs(qstat_median) &&
                    std::abs(p95) <= std::abs(qstat_p95) + 1;
    std::printf("  goal: every server answered; median error no worse than qstat's (%+d ms), p95 "
                "within 1 ms of it (%+d ms) -> %s\n",
                qstat_median, qstat_p95, ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
