// Rebuilding the card area from a document, through lay-out and the first paint, for lists of
// 10, 100, 1,000 and 10,000 servers. Each size runs in a fresh process, so that its peak memory
// is its own. Each list comes shared and prepared as the fetch's worker delivers it, arranged
// for the window's view.
//
//   bench_cards [repetitions]
//
// At 10,000 servers a refresh with a view that narrows or orders the list is set against the
// rebuild of the whole list in the service's order, the three taken in turns in one process. The
// goal is what a player could feel: each of the three within 4 ms of the UI thread's time, a
// keystroke's budget, since a refresh may land while the player types a search (exits 1 when
// missed). The ratio to the whole list's rebuild is printed beside it.
//
// Runs on the offscreen platform. The launcher's endpoint is a closed port on 127.0.0.1: its
// first fetch fails at once and no other host is ever contacted.

#include "core/server_list/document.h"
#include "first_paint.h"
#include "gui/cards/card_list.h"
#include "gui/cards/server_card.h"
#include "gui/desktop/desktop.h"
#include "gui/server_list/fetch.h"
#include "memory.h"
#include "platform/platform.h"
#include "window/launcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using duskpine::bench::current_rss_kib;
using duskpine::bench::peak_rss_kib;

std::string document_of(int servers, int round) {
    std::string body = R"({"refresh_seconds": 30, "top": [)";
    for (int i = 0; i < servers; ++i) {
        if (i > 0)
            body += ',';
        const std::string n = std::to_string(i + 1);
        body += R"({"name": "Servidor )" + n + " \u00b7 rodada " + std::to_string(round) +
                R"(", "address": "127.0.0.1:)" + std::to_string(27000 + i % 1000) +
                R"(", "map": "de_dust2", "players": )" + std::to_string(i % 32) +
                R"(, "max_players": 32, "online": )" + (i % 3 == 2 ? "false" : "true") +
                R"(, "sponsored": )" + (i % 7 == 0 ? "true" : "false") + R"(, "duskpine": )" +
                (i % 5 == 0 ? "true" : "false") + R"(, "days_remaining": )" +
                std::to_string(i % 30) + "}";
    }
    body += "]}";
    return body;
}

// `view`: "whole", the list in the service's order; "narrow", a search that leaves a few of its
// servers; "wide", "Esconder vazios" and "Jogadores", which hide few and order all of them.
duskpine::server_list::ViewChoices choices_of(const std::string& view) {
    duskpine::server_list::ViewChoices choices;
    if (view == "whole")
        return choices;
    if (view == "narrow")
        choices.search = ":2700";
    choices.hide_empty = true;
    choices.order = duskpine::server_list::Order::players;
    return choices;
}

constexpr std::array<const char*, 3> VIEWS = {"whole", "narrow", "wide"};
constexpr double KEYSTROKE_MS = 4.0;

void settle() {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Two documents that differ, to be alternated as successive refreshes would deliver them.
std::vector<duskpine::server_list::ServerListDocument> documents_of(int servers) {
    std::vector<duskpine::server_list::ServerListDocument> documents;
    documents.reserve(2);
    for (int round = 0; round < 2; ++round)
        documents.push_back(*duskpine::server_list::read_document(document_of(servers, round)));
    return documents;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Half the distance between the first and the third quartile: how far one median can stray
// from another of the same work, round to round.
double spread_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return (values[values.size() * 3 / 4] - values[values.size() / 4]) / 2;
}

// The three views' refreshes taken in turns in one process, so that each filtered refresh is
// set against whole-list rebuilds made under the same load, caches and memory. Each round
// changes the view untimed, then times a refresh with it; the order of the views turns round by
// round. Prints, per view, the median wall time and the median UI-thread processor time, then
// the spread of the whole list's processor times.
int run_paired(const char* argv0, int servers, int rounds) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("APPDATA", settings.path().toUtf8());
    int argc = 1;
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    QApplication app(argc, argv);
    duskpine::SystemDesktop desktop;
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv0);
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform, desktop);
    launcher.show();
    settle();
    const std::vector<duskpine::server_list::ServerListDocument> documents = documents_of(servers);

    duskpine::bench::FirstPaint first_paint;
    std::array<std::vector<double>, VIEWS.size()> wall;
    std::array<std::vector<double>, VIEWS.size()> cpu;
    int refreshes = 0;
    for (int r = 0; r <= rounds; ++r) {
        for (std::size_t turn = 0; turn < VIEWS.size(); ++turn) {
            const std::size_t v = (turn + static_cast<std::size_t>(r)) % VIEWS.size();
            launcher.set_view_choices(choices_of(VIEWS[v]));
            launcher.save_view_choices();
            // The change of view painted before the refresh, so that only the refresh is timed.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            const duskpine::server_list::ServerListDocument& document =
                documents[static_cast<std::size_t>(refreshes++ % 2)];
            const double ms = first_paint.render(
                launcher, duskpine::server_list::share(document),
                duskpine::server_list::prepare_view(document, launcher.view_snapshot()));
            if (r > 0) { // the first round also warms the font caches
                wall[v].push_back(ms);
                cpu[v].push_back(first_paint.cpu_ms());
            }
        }
    }
    for (std::size_t v = 0; v < VIEWS.size(); ++v)
        std::printf("%.3f %.3f ", median_of(wall[v]), median_of(cpu[v]));
    std::printf("%.3f\n", spread_of(cpu[0]));
    return 0;
}

int run_child(const char* argv0, int servers, int repetitions, const std::string& view) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The view's choices are kept in a folder of the run's own, never the user's.
    QTemporaryDir settings;
    qputenv("APPDATA", settings.path().toUtf8());
    int argc = 1;
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    QApplication app(argc, argv);
    duskpine::SystemDesktop desktop;
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv0);
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform, desktop);
    launcher.show();
    launcher.set_view_choices(choices_of(view));
    launcher.save_view_choices();

    // Let the first fetch fail and the window settle before anything is measured.
    settle();
    const std::vector<duskpine::server_list::ServerListDocument> documents = documents_of(servers);

    duskpine::bench::FirstPaint first_paint;
    const long before = current_rss_kib();
    std::vector<double> times;
    for (int r = 0; r <= repetitions; ++r) {
        // Shared and prepared as the fetch's worker does, before the window has it.
        const duskpine::server_list::ServerListDocument& document =
            documents[static_cast<std::size_t>(r % 2)];
        const double ms = first_paint.render(
            launcher, duskpine::server_list::share(document),
            duskpine::server_list::prepare_view(document, launcher.view_snapshot()));
        if (r > 0) // the first one also warms the font caches
            times.push_back(ms);
    }
    const long after = current_rss_kib();
    std::sort(times.begin(), times.end());
    std::printf("%d %.2f %.2f %.2f %ld %ld\n", launcher.cards()->count(), times[times.size() / 2],
                times.front(), times.back(), peak_rss_kib(), after - before);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // As the program's start sets it.
    duskpine::server_list::keep_freed_lists_small();
    if (argc == 4 && std::string(argv[1]) == "--paired")
        return run_paired(argv[0], std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 5 && std::string(argv[1]) == "--child")
        return run_child(argv[0], std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);

    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QCoreApplication app(argc, argv);
    std::printf("Rebuilding the card area through lay-out and first paint (offscreen, %d runs "
                "each, fresh process per size)\n",
                repetitions);
    std::printf(
        "view: whole (the list as the service orders it); narrow (search \":2700\", "
        "\"Esconder vazios\", \"Jogadores\": 1 in 100 shown at 10,000); wide (\"Esconder vazios\", "
        "\"Jogadores\")\n");
    std::printf("%8s %8s %8s %12s %10s %10s %14s %16s\n", "servers", "view", "cards", "median ms",
                "min ms", "max ms", "peak RSS MiB", "RSS growth MiB");
    bool all_ran = true;
    for (const int servers : {10, 30, 100, 1000, 10000}) {
        for (const char* view : VIEWS) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), QString::number(servers),
                         QString::number(repetitions), QString::fromLatin1(view)});
            if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                std::printf("%8d %8s failed\n", servers, view);
                all_ran = false;
                continue;
            }
            int cards = 0;
            double median = 0, low = 0, high = 0;
            long peak = 0, growth = 0;
            const QByteArray out = child.readAllStandardOutput();
            if (std::sscanf(out.constData(), "%d %lf %lf %lf %ld %ld", &cards, &median, &low, &high,
                            &peak, &growth) != 6) {
                std::printf("%8d %8s unreadable: %s\n", servers, view, out.constData());
                all_ran = false;
                continue;
            }
            std::printf("%8d %8s %8d %12.2f %10.2f %10.2f %14.1f %16.1f\n", servers, view, cards,
                        median, low, high, static_cast<double>(peak) / 1024.0,
                        static_cast<double>(growth) / 1024.0);
            std::fflush(stdout);
        }
    }

    // The goal, at 10,000 servers: the views' refreshes in turns in one process (see
    // run_paired), judged on the UI thread's processor time, which a busy machine's other
    // programs don't add to as they do to the wall clock.
    constexpr int paired_servers = 10000;
    const int rounds = std::max(repetitions, 60);
    QProcess paired;
    paired.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    paired.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--paired"), QString::number(paired_servers), QString::number(rounds)});
    std::array<double, VIEWS.size()> wall{};
    std::array<double, VIEWS.size()> cpu{};
    const QByteArray out = paired.waitForFinished(600000) && paired.exitCode() == 0
                               ? paired.readAllStandardOutput()
                               : QByteArray();
    double spread = 0;
    if (std::sscanf(out.constData(), "%lf %lf %lf %lf %lf %lf %lf", &wall[0], &cpu[0], &wall[1],
                    &cpu[1], &wall[2], &cpu[2], &spread) != 7 ||
        cpu[0] <= 0) {
        std::printf("refreshes in turns at %d servers failed: %s\n", paired_servers,
                    out.constData());
        return 1;
    }
    std::printf("\nRefreshes at %d servers, the views taken in turns in one process (median of %d "
                "each): wall ms / UI-thread processor ms\n",
                paired_servers, rounds);
    for (std::size_t v = 0; v < VIEWS.size(); ++v)
        std::printf("%8s %10.2f %10.2f\n", VIEWS[v], wall[v], cpu[v]);
    // An ordering view does more than the service's order (0.1 ms at 10,000 servers), which no
    // player sees; the goal is the keystroke's budget, far above the runs' drift.
    std::printf("whole list's rebuild: spread %.2f ms (half its interquartile range)\n", spread);
    bool met = all_ran;
    for (std::size_t v = 0; v < VIEWS.size(); ++v) {
        const bool within = cpu[v] <= KEYSTROKE_MS;
        std::printf("refresh with a %s view at %d servers: %.2f ms of the UI thread (goal <= %.0f "
                    "ms, a keystroke) %s; %.2fx the whole list's rebuild, wall clock %.2fx\n",
                    VIEWS[v], paired_servers, cpu[v], KEYSTROKE_MS, within ? "met" : "MISSED",
                    cpu[v] / cpu[0], wall[v] / wall[0]);
        met = met && within;
    }
    return met ? 0 : 1;
}
