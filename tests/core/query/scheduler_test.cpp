#include "core/query/scheduler.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using duskpine::query::Action;
using duskpine::query::Challenge;
using duskpine::query::Clock;
using duskpine::query::Millis;
using duskpine::query::PlayerReply;
using duskpine::query::Reply;
using duskpine::query::ReplyKind;
using duskpine::query::Scheduler;
using duskpine::query::Step;

using namespace std::chrono_literals;

class FakeClock : public Clock {
public:
    Millis now() const override { return now_; }
    void set(Millis when) { now_ = when; }
    void advance(Millis by) { now_ += by; }

private:
    Millis now_{0};
};

std::string server(int i) {
    return "127.0.0.1:" + std::to_string(20000 + i);
}

std::vector<std::string> servers(int count) {
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        list.push_back(server(i));
    return list;
}

Reply info(const std::string& map = "de_dust2") {
    Reply reply;
    reply.kind = ReplyKind::info;
    reply.info = {map, 3, 16};
    return reply;
}

Reply challenge(unsigned char first) {
    Reply reply;
    reply.kind = ReplyKind::challenge;
    reply.challenge = Challenge{first, 2, 3, 4};
    return reply;
}

// Whether a reply gave some server a new measurement.
bool measures(Scheduler& scheduler, const std::string& destination, const Reply& reply) {
    return !scheduler.receive(destination, reply).empty();
}

duskpine::query::ServerAddress address(const std::string& text) {
    return *duskpine::query::parse_address(text);
}

std::vector<std::string> sent_keys(const Step& step) {
    std::vector<std::string> keys;
    for (const Action& action : step.actions) {
        if (action.kind == Action::Kind::send)
            keys.push_back(action.key);
    }
    return keys;
}

// Servers that answer after a delay of their own, or never, and a record of every packet.
struct Network {
    FakeClock clock;
    Scheduler scheduler{clock};
    std::function<std::optional<Millis>(const std::string&)> delay = [](const std::string&) {
        return std::optional<Millis>(10ms);
    };
    std::vector<std::pair<Millis, std::string>> sends;
    std::multimap<Millis, std::string> replies;
    std::size_t most_in_flight = 0;

    // A name's address, given back at once; nullopt: the lookup never ends.
    std::function<std::optional<duskpine::query::ServerAddress>(const Action&)> resolve =
        [](const Action&) { return std::optional<duskpine::query::ServerAddress>(); };
    std::function<void(const Action&)> on_look_up;

    void handle(const Step& step) {
        for (const Action& action : step.actions) {
            if (action.kind == Action::Kind::look_up) {
                if (on_look_up)
                    on_look_up(action);
                if (const auto found = resolve(action))
                    scheduler.looked_up(action.key, found);
                continue;
            }
            sends.emplace_back(clock.now(), action.key);
            if (const auto after = delay(action.key))
                replies.emplace(clock.now() + *after, action.key);
        }
        most_in_flight = std::max(most_in_flight, scheduler.in_flight());
    }

    // Runs the event loop until `end`, calling `at_tick` at each whole second it passes.
    void run_until(Millis end, const std::function<void(Millis)>& at_second = nullptr) {
        Millis next_second = (clock.now() / 1000ms + 1) * 1000ms;
        for (int guard = 0; guard < 1'000'000; ++guard) {
            handle(scheduler.poll());
            std::optional<Millis> next = scheduler.next_wake();
            if (!replies.empty() && (!next || replies.begin()->first < *next))
                next = replies.begin()->first;
            if (at_second && (!next || next_second < *next))
                next = next_second;
            if (!next || *next > end) {
                clock.set(std::max(clock.now(), end));
                return;
            }
            clock.set(std::max(clock.now(), *next));
            while (!replies.empty() && replies.begin()->first <= clock.now()) {
                scheduler.receive(replies.begin()->second, info());
                replies.erase(replies.begin());
            }
            if (at_second && clock.now() >= next_second) {
                at_second(next_second);
                next_second += 1000ms;
            }
        }
        FAIL() << "the scheduler never went quiet";
    }

    std::size_t most_sends_in_a_second() const {
        std::size_t most = 0;
        for (std::size_t first = 0, last = 0; last < sends.size(); ++last) {
            while (sends[last].first - sends[first].first >= 1000ms)
                ++first;
            most = std::max(most, last - first + 1);
        }
        return most;
    }
};

TEST(Pacing, NeverMoreThan32InFlightNorMoreThan100PacketsInAnySecond) {
    Network network;
    // Fast, slow and silent servers mixed; fast enough that 32 places alone would let
    // several hundred packets a second through.
    network.delay = [](const std::string& key) -> std::optional<Millis> {
        const int port = std::stoi(key.substr(key.rfind(':') + 1));
        if (port % 25 == 0)
            return std::nullopt;
        return Millis(port % 7 * 9);
    };
    network.scheduler.set_list(servers(1000));
    network.run_until(60s);

    EXPECT_EQ(network.most_in_flight, 32u);
    EXPECT_LE(network.most_sends_in_a_second(), 100u);
    std::map<std::string, int> sends_per_server;
    for (const auto& [when, key] : network.sends)
        ++sends_per_server[key];
    ASSERT_EQ(sends_per_server.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        SCOPED_TRACE(server(i));
        const auto* measured = network.scheduler.measurement(server(i));
        ASSERT_NE(measured, nullptr);
        const bool silent = (20000 + i) % 25 == 0;
        EXPECT_EQ(measured->answered, !silent);
        EXPECT_EQ(sends_per_server[server(i)], silent ? 2 : 1);
    }
    EXPECT_EQ(network.scheduler.in_flight(), 0u);
}

TEST(Pacing, SilentServersHoldAllPlacesUntilTheirTimeouts) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list(servers(40));
    EXPECT_EQ(sent_keys(scheduler.poll()).size(), 32u);
    clock.set(1499ms);
    EXPECT_TRUE(scheduler.poll().actions.empty());
    EXPECT_EQ(scheduler.next_wake(), 1500ms);
    clock.set(1500ms); // the retries, and still no new server
    EXPECT_EQ(sent_keys(scheduler.poll()).size(), 32u);
    clock.set(3000ms); // 32 settled: the last 8 servers get their turn
    const Step step = scheduler.poll();
    EXPECT_EQ(step.settled.size(), 32u);
    const auto keys = sent_keys(step);
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys.front(), server(32));
    EXPECT_EQ(keys.back(), server(39));
}

TEST(Pacing, WaitsForTheFirstPacketOfTheLastSecondToAgeOut) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list(servers(150));
    const auto send_and_answer_all = [&] {
        std::size_t sent = 0;
        for (auto keys = sent_keys(scheduler.poll()); !keys.empty();
             keys = sent_keys(scheduler.poll())) {
            sent += keys.size();
            for (const std::string& key : keys)
                scheduler.receive(key, info());
        }
        return sent;
    };
    EXPECT_EQ(send_and_answer_all(), 100u);
    clock.set(999ms);
    EXPECT_EQ(send_and_answer_all(), 0u);
    EXPECT_EQ(scheduler.next_wake(), 1000ms);
    clock.set(1000ms);
    EXPECT_EQ(send_and_answer_all(), 50u);
}

TEST(Query, SilenceGetsOneRetryThenNoAnswerUntilTheNextRound) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list({server(1)});
    EXPECT_EQ(sent_keys(scheduler.poll()), std::vector<std::string>{server(1)});
    EXPECT_EQ(scheduler.measurement(server(1)), nullptr);
    clock.set(1500ms);
    const Step retry = scheduler.poll();
    EXPECT_EQ(sent_keys(retry), std::vector<std::string>{server(1)});
    ASSERT_EQ(retry.actions.size(), 1u);
    EXPECT_FALSE(retry.actions[0].challenge.has_value());
    clock.set(2999ms);
    EXPECT_TRUE(scheduler.poll().actions.empty());
    clock.set(3000ms);
    const Step settled = scheduler.poll();
    EXPECT_TRUE(settled.actions.empty());
    EXPECT_EQ(settled.settled, std::vector<std::string>{server(1)});
    ASSERT_NE(scheduler.measurement(server(1)), nullptr);
    EXPECT_FALSE(scheduler.measurement(server(1))->answered);
    EXPECT_EQ(scheduler.next_wake(), std::nullopt);

    // A late answer doesn't count, and nothing more is sent in this round.
    clock.set(3100ms);
    EXPECT_FALSE(measures(scheduler, server(1), info()));
    EXPECT_FALSE(scheduler.measurement(server(1))->answered);
    clock.set(60s);
    EXPECT_TRUE(scheduler.poll().actions.empty());
}

TEST(Query, ARetryThatIsAnsweredMeasuresFromTheRetry) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list({server(1)});
    scheduler.poll();
    clock.set(1500ms);
    scheduler.poll();
    clock.set(1540ms);
    EXPECT_TRUE(measures(scheduler, server(1), info()));
    EXPECT_TRUE(scheduler.measurement(server(1))->answered);
    EXPECT_EQ(scheduler.measurement(server(1))->round_trip_ms, 40);
}

TEST(Query, AChallengeIsAnsweredOnceAndTheRoundTripIsThatOfTheChallengedRequest) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list({server(1)});
    scheduler.poll();
    clock.set(20ms);
    EXPECT_FALSE(measures(scheduler, server(1), challenge(9)));
    const Step step = scheduler.poll();
    ASSERT_EQ(step.actions.size(), 1u);
    EXPECT_EQ(step.actions[0].challenge, (Challenge{9, 2, 3, 4}));
    // A second challenge for the same attempt gets no packet.
    clock.set(30ms);
    EXPECT_FALSE(measures(scheduler, server(1), challenge(10)));
    EXPECT_TRUE(scheduler.poll().actions.empty());
    clock.set(55ms);
    EXPECT_TRUE(measures(scheduler, server(1), info("cs_italy")));
    const auto* measured = scheduler.measurement(server(1));
    ASSERT_NE(measured, nullptr);
    EXPECT_EQ(measured->round_trip_ms, 35);
    EXPECT_EQ(measured->info.map, "cs_italy");
    EXPECT_EQ(measured->info.players, 3);
    EXPECT_EQ(measured->info.max_players, 16);
}

// One step's packets leave one after another, and a reply is read some microseconds into a
// millisecond: each round trip runs from its own packet's time to its own reading, to the
// microsecond, and drops the fraction. From the step's time, or from whole-millisecond readings,
// these would read a millisecond more.
TEST(Query, TheRoundTripRunsFromEachPacketsOwnTimeToItsReadingInWholeMilliseconds) {
    using duskpine::query::Micros;
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list({server(0), server(1), server(2)});
    ASSERT_EQ(scheduler.poll().actions.size(), 3u);
    scheduler.sent(server(1), Micros(900));
    scheduler.sent(server(2), Micros(400));
    clock.set(41ms);
    EXPECT_FALSE(scheduler.receive(server(0), info(), Micros(40'950)).empty());
    EXPECT_FALSE(scheduler.receive(server(1), info(), Micros(40'800)).empty());
    EXPECT_FALSE(scheduler.receive(server(2), info(), Micros(41'450)).empty());
    EXPECT_EQ(scheduler.measurement(server(0))->round_trip_ms, 40);
    EXPECT_EQ(scheduler.measurement(server(1))->round_trip_ms, 39);
    EXPECT_EQ(scheduler.measurement(server(2))->round_trip_ms, 41);

    // The challenged request keeps its own time, not the first one's.
    scheduler.set_list({server(3)});
    clock.set(20s);
    ASSERT_EQ(scheduler.poll().actions.size(), 1u);
    EXPECT_FALSE(measures(scheduler, server(3), challenge(9)));
    clock.set(20'010ms);
    ASSERT_EQ(scheduler.poll().actions.size(), 1u);
    scheduler.sent(server(3), Micros(20'010'700));
    EXPECT_FALSE(scheduler.receive(server(3), info(), Micros(20'035'600)).empty());
    EXPECT_EQ(scheduler.measurement(server(3))->round_trip_ms, 24);
}

TEST(Query, AServerThatOnlyChallengesEndsWithNoAnswerAfterFourPackets) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list({server(1)});
    int packets = 0;
    for (int ms = 0; ms <= 10'000; ms += 5) {
        clock.set(Millis(ms));
        for (const std::string& key : sent_keys(scheduler.poll())) {
            ++packets;
            scheduler.receive(key, challenge(static_cast<unsigned char>(packets)));
        }
    }
    EXPECT_EQ(packets, 4);
    ASSERT_NE(scheduler.measurement(server(1)), nullptr);
    EXPECT_FALSE(scheduler.measurement(server(1))->answered);
}

TEST(Query, RepliesThatAnswerNoQuestionAreIgnored) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list({server(1), server(2)});
    EXPECT_FALSE(measures(scheduler, server(1), info())); // not asked yet
    scheduler.poll();
    EXPECT_FALSE(measures(scheduler, server(3), info()));          // not in the list
    EXPECT_FALSE(measures(scheduler, server(1), Reply{}));         // unreadable
    EXPECT_FALSE(measures(scheduler, "127.0.0.1:20001x", info())); // no such key
    EXPECT_EQ(scheduler.measurement(server(1)), nullptr);
    EXPECT_EQ(scheduler.in_flight(), 2u);
    EXPECT_TRUE(measures(scheduler, server(1), info()));
    EXPECT_FALSE(measures(scheduler, server(1), info())); // a duplicate of the answer
}

TEST(Rounds, EachAddressOnceHoweverOftenItIsListed) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list({"127.0.0.1", "127.0.0.1:27015", " 127.0.0.1:27015 ", "[::1]", "::1",
                        "[0:0::1]:27015", "CS.example.com", "cs.example.com:27015"});
    const Step step = scheduler.poll();
    ASSERT_EQ(step.actions.size(), 3u);
    EXPECT_EQ(step.actions[0].key, "127.0.0.1:27015");
    EXPECT_EQ(step.actions[1].key, "[::1]:27015");
    EXPECT_EQ(step.actions[2].key, "cs.example.com:27015");
    EXPECT_EQ(step.actions[2].kind, Action::Kind::look_up);
}

TEST(Rounds, AtMostOneRoundEveryTenSecondsWhateverTheListsInterval) {
    Network network;
    network.scheduler.set_list(servers(3));
    // A list that comes every second, as a broken or hostile service could send.
    network.run_until(35s, [&](Millis) { network.scheduler.set_list(servers(3)); });
    std::vector<Millis> rounds;
    for (const auto& [when, key] : network.sends) {
        if (key == server(0))
            rounds.push_back(when);
    }
    EXPECT_EQ(rounds, (std::vector<Millis>{0ms, 10s, 20s, 30s}));
    EXPECT_EQ(network.sends.size(), 12u);
}

TEST(Rounds, NoNewRoundUntilTheLastOneHasAskedEveryServer) {
    Network network;
    network.scheduler.set_list(servers(1000));
    network.run_until(40s, [&](Millis when) {
        if (when % 3s == 0ms)
            network.scheduler.set_list(servers(1000));
    });
    // Each server's first packet comes before any server's second: the tail isn't starved
    // by a list that comes back faster than a round can ask everyone.
    std::map<std::string, std::vector<Millis>> per_server;
    for (const auto& [when, key] : network.sends)
        per_server[key].push_back(when);
    ASSERT_EQ(per_server.size(), 1000u);
    Millis last_first{0};
    std::optional<Millis> first_second;
    for (const auto& [key, times] : per_server) {
        last_first = std::max(last_first, times.front());
        if (times.size() > 1)
            first_second = std::min(first_second.value_or(times[1]), times[1]);
    }
    // A second round began within the run: without one there is no order to check.
    ASSERT_TRUE(first_second.has_value());
    EXPECT_LT(last_first, *first_second);
    EXPECT_GE(*first_second, 10s);
}

TEST(Rounds, ANewListDuringARoundGoesOnWithoutAskingAgain) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list(servers(2));
    for (const std::string& key : sent_keys(scheduler.poll()))
        scheduler.receive(key, info());
    clock.set(4s);
    scheduler.set_list({server(1), server(0), server(7)});
    EXPECT_EQ(sent_keys(scheduler.poll()), std::vector<std::string>{server(7)});
    scheduler.receive(server(7), info());
    // The new list still gets its own round, once ten seconds have passed.
    EXPECT_EQ(scheduler.next_wake(), 10s);
}

TEST(Rounds, ListedAgainAfterTheRoundAsksAgainAtTheTenSecondMark) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list(servers(2));
    for (const std::string& key : sent_keys(scheduler.poll()))
        scheduler.receive(key, info());
    clock.set(4s);
    scheduler.set_list(servers(2));
    EXPECT_TRUE(scheduler.poll().actions.empty());
    EXPECT_EQ(scheduler.next_wake(), 10s);
    clock.set(10s);
    EXPECT_EQ(sent_keys(scheduler.poll()), (std::vector<std::string>{server(0), server(1)}));
}

TEST(Order, ServersNearTheViewFirstThenTheListInOrder) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list(servers(50));
    scheduler.set_near_view(40, 44);
    const auto keys = sent_keys(scheduler.poll());
    ASSERT_EQ(keys.size(), 32u);
    const std::vector<std::string> expected_start = {server(40), server(41), server(42),
                                                     server(43), server(0),  server(1)};
    EXPECT_TRUE(std::equal(expected_start.begin(), expected_start.end(), keys.begin()));
    EXPECT_EQ(keys.back(), server(27));

    // Scrolling on while the round is under way puts the new view ahead of the rest.
    scheduler.set_near_view(46, 48);
    for (const std::string& key : keys)
        scheduler.receive(key, info());
    const auto next = sent_keys(scheduler.poll());
    ASSERT_GE(next.size(), 3u);
    EXPECT_EQ(next[0], server(46));
    EXPECT_EQ(next[1], server(47));
    EXPECT_EQ(next[2], server(28));
}

TEST(Order, OnlyTheFirstThousandRecordsUnlessTheirCardsComeIntoView) {
    Network network;
    std::vector<std::string> list = servers(1100);
    network.scheduler.set_list(list);
    network.run_until(30s);
    std::set<std::string> asked;
    for (const auto& [when, key] : network.sends)
        asked.insert(key);
    EXPECT_EQ(asked.size(), 1000u);
    EXPECT_EQ(asked.count(server(999)), 1u);
    EXPECT_EQ(asked.count(server(1000)), 0u);

    network.scheduler.set_near_view(1050, 1053);
    network.run_until(31s);
    ASSERT_EQ(network.sends.size(), 1003u);
    EXPECT_EQ(network.sends[1000].second, server(1050));
    EXPECT_EQ(network.sends[1002].second, server(1052));
    ASSERT_NE(network.scheduler.measurement(server(1051)), nullptr);
}

TEST(Order, RecordsWithoutAUsableAddressAreNotAsked) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list({"", "junk address", "steam://connect/127.0.0.1", server(3), "127.0.0.1:0"});
    EXPECT_EQ(sent_keys(scheduler.poll()), std::vector<std::string>{server(3)});
    scheduler.set_near_view(0, 3);
    EXPECT_TRUE(scheduler.poll().actions.empty());
}

TEST(Measurements, AreKeptByAddressUntilARoundPassesWithoutTheServer) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list(servers(2));
    for (const std::string& key : sent_keys(scheduler.poll())) {
        clock.advance(7ms);
        scheduler.receive(key, info());
    }
    // A new list: both measurements are there for its cards, while server 1 is asked again.
    clock.set(20s);
    scheduler.set_list({server(1), ""});
    EXPECT_EQ(sent_keys(scheduler.poll()), std::vector<std::string>{server(1)});
    ASSERT_NE(scheduler.measurement(server(0)), nullptr);
    EXPECT_EQ(scheduler.measurement(server(0))->round_trip_ms, 7);
    EXPECT_EQ(scheduler.measurement(server(1))->round_trip_ms, 14);
    EXPECT_TRUE(scheduler.known(server(0)));
    clock.advance(3ms);
    scheduler.receive(server(1), info());
    EXPECT_EQ(scheduler.measurement(server(1))->round_trip_ms, 3);

    // A whole round without server 0: its measurement goes.
    clock.set(40s);
    scheduler.set_list({server(1)});
    scheduler.poll();
    EXPECT_EQ(scheduler.measurement(server(0)), nullptr);
    EXPECT_FALSE(scheduler.known(server(0)));
    EXPECT_NE(scheduler.measurement(server(1)), nullptr);
}

TEST(Measurements, AFilteredServerIsNeverAsked) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_filter([](const duskpine::query::ServerAddress& endpoint) {
        return endpoint.host == "127.0.0.1";
    });
    scheduler.set_list({"203.0.113.7:27015", server(1), "[::1]:27015"});
    EXPECT_EQ(sent_keys(scheduler.poll()), std::vector<std::string>{server(1)});
}

TEST(Names, AreLookedUpBeforeTheirPacketAndAFailedLookupIsNoAnswer) {
    FakeClock clock;
    Scheduler scheduler(clock);
    scheduler.set_list({"found.example:27016", "missing.example", "slow.example"});
    const Step step = scheduler.poll();
    ASSERT_EQ(step.actions.size(), 3u);
    for (const Action& action : step.actions)
        EXPECT_EQ(action.kind, Action::Kind::look_up);
    EXPECT_EQ(step.actions[0].endpoint.host, "found.example");
    EXPECT_EQ(step.actions[0].endpoint.port, 27016);

    EXPECT_FALSE(measures(scheduler, "10.0.0.1:27016", info())); // nothing sent yet
    clock.set(100ms);
    EXPECT_FALSE(scheduler.looked_up("found.example:27016", address("10.0.0.1:27016")));
    EXPECT_TRUE(scheduler.looked_up("missing.example:27015", std::nullopt));
    EXPECT_FALSE(scheduler.measurement("missing.example:27015")->answered);
    // The packet goes to the address found.
    EXPECT_EQ(sent_keys(scheduler.poll()), std::vector<std::string>{"10.0.0.1:27016"});
    clock.set(130ms);
    EXPECT_EQ(scheduler.receive("10.0.0.1:27016", info()),
              std::vector<std::string>{"found.example:27016"});
    EXPECT_EQ(scheduler.measurement("found.example:27016")->round_trip_ms, 30);

    clock.set(3000ms);
    EXPECT_EQ(scheduler.poll().settled, std::vector<std::string>{"slow.example:27015"});
    EXPECT_FALSE(scheduler.looked_up("slow.example:27015", address("10.0.0.2:27015"))); // late
    EXPECT_TRUE(scheduler.poll().actions.empty());
}

// Names whose lookups never end: at most MAX_LOOKUPS at once and MAX_LOOKUPS_PER_ROUND in a
// round, and none of them holds a place that a server with an address is waiting for.
TEST(Names, LookupsThatHangHoldNoPlaceAndAreBoundedPerRound) {
    Network network;
    std::vector<std::string> list;
    for (int i = 0; i < 3000; ++i) {
        list.push_back("hang" + std::to_string(i) + ".example:27015");
        if (i % 100 == 99)
            list.push_back(server(i / 100)); // 30 servers with addresses among them
    }
    network.scheduler.set_list(list);
    std::size_t lookups = 0;
    std::size_t most_lookups = 0;
    network.on_look_up = [&](const Action&) {
        ++lookups;
        most_lookups = std::max(most_lookups, network.scheduler.lookups());
    };
    // One round (the list comes once): eight at a time, each given up after three seconds.
    network.run_until(29s);
    EXPECT_LE(most_lookups, duskpine::query::MAX_LOOKUPS);
    // Only the first thousand records are the list's own round: 990 names, of which a
    // round looks up its share.
    EXPECT_EQ(lookups, duskpine::query::MAX_LOOKUPS_PER_ROUND);
    // The addresses among the first thousand records were all asked, within the first second.
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(server(i));
        const auto* measured = network.scheduler.measurement(server(i));
        ASSERT_NE(measured, nullptr);
        EXPECT_TRUE(measured->answered);
    }
    for (const auto& [when, key] : network.sends)
        EXPECT_LT(when, 1000ms) << key;
}

// However many names and spellings lead to one address and port, it is asked once a round,
// and each of them shows that one measurement.
TEST(Destinations, OneQueryPerAddressAndPortWhateverLeadsThere) {
    Network network;
    std::vector<std::string> list{"127.0.0.1:27015", "[::ffff:127.0.0.1]:27015", "localhost:27015",
                                  "[::ffff:7f00:1]:27015"};
    // A silent destination too, reached by many names.
    for (int i = 0; i < 20; ++i)
        list.push_back("quiet" + std::to_string(i) + ".example:27016");
    for (int i = 0; i < 2000; ++i)
        list.push_back("alias" + std::to_string(i) + ".example:27015");
    network.delay = [](const std::string& key) -> std::optional<Millis> {
        if (key == "127.0.0.1:27015")
            return 20ms;
        return std::nullopt;
    };
    network.resolve = [](const Action& action) {
        return address(action.endpoint.host.rfind("quiet", 0) == 0 ? "127.0.0.1:27016"
                                                                   : "127.0.0.1:27015");
    };
    network.scheduler.set_list(list);
    // Six rounds, ten seconds apart, the list coming again every second.
    network.run_until(59s, [&](Millis) { network.scheduler.set_list(list); });

    std::map<std::string, std::vector<Millis>> sends;
    for (const auto& [when, key] : network.sends)
        sends[key].push_back(when);
    ASSERT_EQ(sends.size(), 2u);
    // One packet a round to the one that answers; the request and its retry to the silent one.
    EXPECT_EQ(sends["127.0.0.1:27015"].size(), 6u);
    EXPECT_EQ(sends["127.0.0.1:27016"].size(), 12u);
    const auto* measured = network.scheduler.measurement("127.0.0.1:27015");
    ASSERT_NE(measured, nullptr);
    EXPECT_TRUE(measured->answered);
    for (const std::string& key :
         {std::string("localhost:27015"), std::string("alias0.example:27015")}) {
        SCOPED_TRACE(key);
        ASSERT_NE(network.scheduler.measurement(key), nullptr);
        EXPECT_TRUE(network.scheduler.measurement(key)->answered);
    }
}

// Servers that challenge every first request and then answer, info or players, after a delay
// of their own (or never); every packet recorded with its kind, and the one-query-per-destination
// rule checked at each send.
struct Traffic {
    FakeClock clock;
    Scheduler scheduler{clock};
    std::set<std::string> silent;     // no answer to anything
    std::set<std::string> no_players; // info answered, player queries never
    int players_in_reply = 3;
    struct Sent {
        Millis when;
        std::string key;
        bool players = false;
        bool challenged = false; // the packet carried a challenge
    };
    std::vector<Sent> sends;
    std::multimap<Millis, Action> replies;
    std::size_t most_in_flight = 0;
    int mixed = 0; // sends while the destination had a query of the other kind under way

    void handle(const Step& step) {
        for (const Action& action : step.actions) {
            if (action.kind == Action::Kind::look_up)
                continue;
            const bool players = action.kind == Action::Kind::send_players;
            if (scheduler.asks_players(action.key) != players)
                ++mixed;
            sends.push_back({clock.now(), action.key, players, action.challenge.has_value()});
            if (silent.count(action.key) != 0 || (players && no_players.count(action.key) != 0))
                continue;
            replies.emplace(clock.now() + 15ms, action);
        }
        most_in_flight = std::max(most_in_flight, scheduler.in_flight());
    }

    void reply(const Action& action) {
        if (action.kind == Action::Kind::send_players) {
            PlayerReply answer;
            answer.kind = action.challenge ? ReplyKind::players : ReplyKind::challenge;
            answer.challenge = Challenge{7, 7, 7, 7};
            for (int i = 0; i < players_in_reply; ++i)
                answer.players.push_back({"p" + std::to_string(i), i, 60 * i});
            scheduler.receive_players(action.key, answer);
        } else {
            scheduler.receive(action.key, action.challenge ? info() : challenge(7));
        }
    }

    // Runs until `end`, calling `every_second` at each whole second it passes.
    void run_until(Millis end, const std::function<void(Millis)>& every_second) {
        Millis next_second = (clock.now() / 1000ms + 1) * 1000ms;
        for (int guard = 0; guard < 1'000'000; ++guard) {
            handle(scheduler.poll());
            std::optional<Millis> next = scheduler.next_wake();
            if (!replies.empty() && (!next || replies.begin()->first < *next))
                next = replies.begin()->first;
            if (!next || next_second < *next)
                next = next_second;
            if (*next > end) {
                clock.set(end);
                return;
            }
            clock.set(std::max(clock.now(), *next));
            while (!replies.empty() && replies.begin()->first <= clock.now()) {
                const Action action = replies.begin()->second;
                replies.erase(replies.begin());
                reply(action);
            }
            if (clock.now() >= next_second) {
                every_second(next_second);
                next_second += 1000ms;
            }
        }
        FAIL() << "the scheduler never went quiet";
    }

    // Queries (first packets, without a challenge) to `key` of one kind begun in [from, to).
    int queries(const std::string& key, bool players, Millis from, Millis to) const {
        return static_cast<int>(std::count_if(sends.begin(), sends.end(), [&](const Sent& sent) {
            return sent.key == key && sent.players == players && !sent.challenged &&
                   sent.when >= from && sent.when < to;
        }));
    }
    int packets(const std::string& key, Millis from, Millis to) const {
        return static_cast<int>(std::count_if(sends.begin(), sends.end(), [&](const Sent& sent) {
            return sent.key == key && sent.when >= from && sent.when < to;
        }));
    }
    std::size_t most_sends_in_a_second() const {
        std::size_t most = 0;
        for (std::size_t first = 0, last = 0; last < sends.size(); ++last) {
            while (sends[last].when - sends[first].when >= 1000ms)
                ++first;
            most = std::max(most, last - first + 1);
        }
        return most;
    }
};

TEST(Watches, AWatchedServerIsAskedEveryTenSecondsWhenNoNewListComes) {
    Traffic traffic;
    traffic.scheduler.set_list(servers(3));
    traffic.scheduler.set_watched({server(1)});
    traffic.run_until(60s, [](Millis) {});
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const Millis from = Millis(10'000 * round);
        EXPECT_EQ(traffic.queries(server(1), false, from, from + 10s), 1);
        EXPECT_EQ(traffic.queries(server(0), false, from, from + 10s), round == 0 ? 1 : 0);
    }
    // A watch round keeps the others' measurements, and a list that comes meanwhile waits for it.
    ASSERT_NE(traffic.scheduler.measurement(server(0)), nullptr);
    traffic.scheduler.set_list(servers(3));
    traffic.run_until(80s, [](Millis) {});
    EXPECT_EQ(traffic.queries(server(0), false, 60s, 70s), 0);
    EXPECT_EQ(traffic.queries(server(0), false, 70s, 80s), 1);
    EXPECT_EQ(traffic.queries(server(1), false, 60s, 70s), 1);
    EXPECT_EQ(traffic.queries(server(1), false, 70s, 80s), 1);

    // Unwatched, and with no new list, nothing more is asked.
    traffic.scheduler.set_watched({});
    traffic.run_until(90s, [](Millis) {});
    const std::size_t sent = traffic.sends.size();
    traffic.run_until(120s, [](Millis) {});
    EXPECT_EQ(traffic.sends.size(), sent);
}

TEST(Watches, AtMostFiveAndOnlyAddresses) {
    Traffic traffic;
    traffic.scheduler.set_list({});
    traffic.scheduler.set_watched({server(0), server(0), "not an address", server(1), server(2),
                                   server(3), server(4), server(5)});
    traffic.run_until(1s, [](Millis) {});
    std::set<std::string> asked;
    for (const Traffic::Sent& sent : traffic.sends)
        asked.insert(sent.key);
    EXPECT_EQ(asked,
              (std::set<std::string>{server(0), server(1), server(2), server(3), server(4)}));
}

TEST(PlayerQueries, AskedEveryFiveSecondsWhileSetWithTheChallengeAndRead) {
    Traffic traffic;
    traffic.scheduler.set_players_asked({server(1)});
    traffic.run_until(31s, [](Millis) {});
    // 0, 5, ..., 30 s: one query each, of two packets (the challenge's round).
    EXPECT_EQ(traffic.queries(server(1), true, 0s, 31s), 7);
    EXPECT_EQ(traffic.packets(server(1), 0s, 31s), 14);
    for (std::size_t i = 1; i < traffic.sends.size(); i += 2)
        EXPECT_TRUE(traffic.sends[i].challenged);
    const auto* list = traffic.scheduler.players(server(1));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->answered);
    ASSERT_EQ(list->players.size(), 3u);
    EXPECT_EQ(list->players[2].name, "p2");
    EXPECT_EQ(traffic.scheduler.measurement(server(1)), nullptr) << "a player list is no info";

    // Set again, the pace stays: no query sooner than five seconds after the last.
    traffic.scheduler.set_players_asked({server(1)});
    traffic.run_until(34s, [](Millis) {});
    EXPECT_EQ(traffic.queries(server(1), true, 31s, 34s), 0);
    traffic.scheduler.set_players_asked({});
    EXPECT_EQ(traffic.scheduler.players(server(1)), nullptr);
    const std::size_t sent = traffic.sends.size();
    traffic.run_until(60s, [](Millis) {});
    EXPECT_EQ(traffic.sends.size(), sent);
}

TEST(PlayerQueries, SilenceGetsOneRetryThenNoAnswer) {
    Traffic traffic;
    traffic.no_players.insert(server(1));
    traffic.scheduler.set_players_asked({server(1)});
    traffic.run_until(4s, [](Millis) {});
    EXPECT_EQ(traffic.packets(server(1), 0s, 4s), 2);
    const auto* list = traffic.scheduler.players(server(1));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->answered);
    // An info reply is no answer to a player query, nor a player list to an info query.
    EXPECT_TRUE(traffic.scheduler.receive(server(1), info()).empty());
}

// The window's worst case: lists every five seconds, five servers watched, a player panel open
// on a server that is also watched and listed, challenges everywhere and some silence. Counted
// per server per round (the rounds start every ten seconds from 0): one info query a round for
// each, the watched ones included, player queries at least five seconds apart, never two
// queries to one destination at once, and the bounds on packets and places.
TEST(Pacing, AWatchAndAPlayerPanelAddNothingBeyondTheRules) {
    Traffic traffic;
    const std::vector<std::string> list = servers(300);
    for (int i = 0; i < 300; i += 37)
        traffic.silent.insert(server(i));
    traffic.scheduler.set_list(list);
    const std::vector<std::string> watched{server(250), server(260), server(270), server(280),
                                           server(74)}; // the last one silent
    traffic.scheduler.set_watched(watched);
    traffic.scheduler.set_players_asked({server(250)});
    traffic.run_until(120s, [&](Millis when) {
        if (when % 5000ms == 0ms)
            traffic.scheduler.set_list(list);
    });

    EXPECT_EQ(traffic.mixed, 0);
    EXPECT_LE(traffic.most_in_flight, 32u);
    EXPECT_LE(traffic.most_sends_in_a_second(), 100u);
    for (int i = 0; i < 300; ++i) {
        const std::string key = server(i);
        const bool silent = traffic.silent.count(key) != 0;
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(key + " round " + std::to_string(round));
            const Millis from = Millis(10'000 * round);
            // Silence: the request and its retry; otherwise the request and its challenge.
            EXPECT_EQ(traffic.queries(key, false, from, from + 10s), silent ? 2 : 1);
            EXPECT_LE(traffic.packets(key, from, from + 10s), key == server(250) ? 6 : 2);
        }
    }
    std::vector<Millis> player_queries;
    for (const Traffic::Sent& sent : traffic.sends) {
        if (sent.players && !sent.challenged) {
            EXPECT_EQ(sent.key, server(250));
            player_queries.push_back(sent.when);
        }
    }
    ASSERT_GE(player_queries.size(), 20u);
    for (std::size_t i = 1; i < player_queries.size(); ++i)
        EXPECT_GE(player_queries[i] - player_queries[i - 1], 5s);
}

} // namespace
