// The player's view of a 10,000-server list while typing: for each keystroke of a search, the
// matching and the order (the card area's rebuild is bench_cards'). Plain C++, no window.
//
//   bench_view [repetitions]
//
// Prints each keystroke's median and the worst of them, and exits non-zero when a keystroke
// costs more than the goal.

#include "core/server_list/view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using duskpine::server_list::Order;
using duskpine::server_list::ServerRecord;
using duskpine::server_list::ServerView;
using duskpine::server_list::ViewChoices;

constexpr int SERVERS = 10000;
constexpr double GOAL_MS = 4.0;

const char* const MAPS[] = {"de_dust2", "de_inferno",  "de_nuke",  "cs_office",
                            "de_train", "fy_iceworld", "awp_lego", "de_aztec"};

std::vector<ServerRecord> list_of(int servers) {
    std::vector<ServerRecord> records;
    records.reserve(static_cast<std::size_t>(servers));
    for (int i = 0; i < servers; ++i) {
        ServerRecord record;
        record.name = "[BR] Servidor São João #" + std::to_string(i + 1) + " | Clã dos Amigos";
        record.address = "10." + std::to_string(i / 65536 % 256) + "." +
                         std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ":" +
                         std::to_string(27015 + i % 10);
        record.map = MAPS[i % 8];
        record.players = std::to_string(i % 33);
        record.max_players = "32";
        record.online = i % 3 != 2;
        records.push_back(std::move(record));
    }
    return records;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::vector<ServerRecord> records = list_of(SERVERS);

    ServerView view;
    auto start = std::chrono::steady_clock::now();
    view.set_list(records);
    const double prepare_ms = ms_since(start);
    // Every online server has answered, so the order by ping has something to sort.
    for (int i = 0; i < SERVERS; ++i) {
        duskpine::query::Measurement answer;
        answer.answered = i % 5 != 0;
        answer.round_trip_ms = (i * 37) % 300;
        answer.info.map = MAPS[(i + 1) % 8];
        answer.info.players = i % 33;
        answer.info.max_players = 32;
        view.set_answer(view.key(static_cast<std::size_t>(i)), &answer);
    }

    const std::string typed = "são joão 12 dust";
    std::printf("The view of %d servers while typing \"%s\" (hide full, ordered by ping), "
                "%d runs per keystroke\n",
                SERVERS, typed.c_str(), repetitions);
    std::printf("preparing a new list: %.2f ms\n", prepare_ms);
    std::printf("%-20s %8s %12s %10s\n", "search", "shown", "median ms", "max ms");

    double worst = 0;
    ViewChoices choices;
    choices.hide_full = true;
    choices.order = Order::ping;
    std::size_t at = 0;
    while (at < typed.size()) {
        // One keystroke is one character, however many bytes it takes.
        do
            ++at;
        while (at < typed.size() && (static_cast<unsigned char>(typed[at]) & 0xC0) == 0x80);
        choices.search = typed.substr(0, at);
        std::vector<double> times;
        std::size_t shown = 0;
        for (int r = 0; r < repetitions; ++r) {
            start = std::chrono::steady_clock::now();
            shown = view.arrange(choices).size();
            times.push_back(ms_since(start));
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        worst = std::max(worst, median);
        std::printf("%-20s %8zu %12.3f %10.3f\n", ("\"" + choices.search + "\"").c_str(), shown,
                    median, times.back());
    }
    // And the toggles and orders with no search at all: every server goes through the order.
    for (const Order order : {Order::ranking, Order::ping, Order::players}) {
        choices = ViewChoices();
        choices.order = order;
        choices.hide_empty = true;
        std::vector<double> times;
        std::size_t shown = 0;
        for (int r = 0; r < repetitions; ++r) {
            start = std::chrono::steady_clock::now();
            shown = view.arrange(choices).size();
            times.push_back(ms_since(start));
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        worst = std::max(worst, median);
        const char* name = order == Order::ranking ? "ranking"
                           : order == Order::ping  ? "ping"
                                                   : "players";
        std::printf("%-20s %8zu %12.3f %10.3f\n", name, shown, median, times.back());
    }
    std::printf("worst keystroke: %.3f ms (goal %.1f ms): %s\n", worst, GOAL_MS,
                worst <= GOAL_MS ? "met" : "MISSED");
    return worst <= GOAL_MS ? 0 : 1;
}
