// Live latency on the cards, end to end: the real window asks local stand-in game servers
// (tools/game_server/serve_a2s.py) over UDP and shows what they answered, or that they didn't.

#include "gui/cards/card_list.h"
#include "gui/cards/server_card.h"
#include "gui/server_list/fetch.h"
#include "gui/server_query/name_lookups.h"
#include "gui/server_query/server_query.h"
#include "gui/server_query/udp_transport.h"
#include "gui/widgets/theme.h"
#include "support/game_servers.h"
#include "support/local_service.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QDeadlineTimer>
#include <QFontInfo>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using duskpine::Launcher;
using duskpine::server_list::ServerCard;
using duskpine::testing::GameServers;
namespace theme = duskpine::theme;

const QString SEPARATOR = QStringLiteral("   \u2022   ");
// Two attempts of 1.5 s each, and room for a slow machine: a bound on waiting, not a speed.
constexpr int SETTLE_MS = 8000;
// The scheduler's time between the starts of two rounds.
constexpr int ROUND_MS = 10000;

std::string record(const std::string& name, const std::string& address, bool online = true) {
    std::string json = R"({"name": ")" + name + R"(", "online": )" + (online ? "true" : "false") +
                       R"(, "map": "de_dust2", "players": 1, "max_players": 10)";
    if (!address.empty())
        json += R"(, "address": ")" + address + '"';
    return json + '}';
}

std::string list(const std::vector<std::string>& records) {
    std::string json = R"({"refresh_seconds": 30, "top": [)";
    for (std::size_t i = 0; i < records.size(); ++i)
        json += (i > 0 ? "," : "") + records[i];
    return json + "]}";
}

std::string local(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

duskpine::Endpoint loopback_endpoint() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    return endpoint;
}

class Latency : public ::testing::Test {
protected:
    Latency()
        : launcher(duskpine::Edition::steam, loopback_endpoint(), platform.services, desktop) {}

    void SetUp() override {
        // The first fetch (to a closed port) ends before the tests put their lists up, so
        // that its outcome can't replace them.
        QSignalSpy shown(&launcher, &Launcher::outcome_shown);
        launcher.show();
        ASSERT_TRUE(!shown.isEmpty() || shown.wait(60000)) << "the first fetch never ended";
    }

    void render(const std::string& json) {
        auto document = duskpine::server_list::read_document(json);
        ASSERT_TRUE(document.has_value()) << json;
        launcher.render(*document);
    }
    ServerCard* card(int index) { return launcher.cards()->card(index); }
    const ServerCard::Part& latency_of(int index) { return card(index)->view().latency; }
    // Waits, handling events, until the card shows a latency text (or the bound passes).
    bool shows_latency(int index, int bound_ms = SETTLE_MS) {
        return QTest::qWaitFor([&] { return !latency_of(index).full_text.isEmpty(); }, bound_ms);
    }
    // Lets the event loop run for a while, for things that must not happen.
    static void run_for(int ms) { QTest::qWait(ms); }

    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    Launcher launcher;
};

const QRegularExpression MILLISECONDS(QStringLiteral("^(\\d+) ms$"));

// A tooltip as the user reads it, whether it was given as plain text or as escaped markup.
QString tooltip_text(const QWidget* widget) {
    QString tip = widget->toolTip();
    if (!Qt::mightBeRichText(tip))
        return tip;
    return QTextDocumentFragment::fromHtml(tip).toPlainText().replace(QChar(0xA0),
                                                                      QLatin1Char(' '));
}

int milliseconds_in(const QString& text) {
    const auto match = MILLISECONDS.match(text);
    EXPECT_TRUE(match.hasMatch()) << text.toStdString();
    return match.captured(1).toInt();
}

TEST_F(Latency, AnswersShowTheirRoundTripInTheirQualitysColourAfterTheBadge) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("reply=source"),
                               QStringLiteral("reply=goldsrc,challenge=1,delay=100,map=cs_italy,"
                                              "players=3,max_players=16"),
                               QStringLiteral("reply=source,challenge=1,delay=220")}));
    render(list({record("Rápido", local(servers.port(0))), record("Médio", local(servers.port(1))),
                 record("Lento", local(servers.port(2)))}));
    const int height_before = card(0)->height();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(latency_of(i).full_text.isEmpty()) << "nothing while waiting";

    ASSERT_TRUE(shows_latency(0) && shows_latency(1) && shows_latency(2));
    // The stand-ins' delays are the least the round trips can be, and the colour is that of
    // the band the measurement falls in (LatencyTexts has the bands' edges; a busy machine
    // may add to a round trip, never take from it).
    const int least_ms[] = {0, 100, 220};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ServerCard::View& view = card(i)->view();
        const int ms = milliseconds_in(view.latency.text);
        EXPECT_GE(ms, least_ms[i]);
        EXPECT_LT(ms, 2 * 1500);
        EXPECT_EQ(view.latency.color, ms <= 80    ? theme::GREEN
                                      : ms <= 150 ? theme::AMBER
                                                  : theme::RED);
        EXPECT_TRUE(view.latency.shown);
        // "Segoe UI" (or the stand-in family) 9 point bold, 10 pixels after the badge, centred
        // in the title row like the badge.
        EXPECT_EQ(view.latency.font.family(), theme::font_family());
        EXPECT_EQ(view.latency.font.pointSize(), 9);
        EXPECT_TRUE(view.latency.font.bold());
        EXPECT_EQ(view.latency.rect.left(), view.badge.rect.right() + 1 + 10);
        EXPECT_LE(std::abs(view.latency.rect.center().y() - view.badge.rect.center().y()), 1);
        EXPECT_EQ(card(i)->height(), height_before);
    }

    // The service's own values stay in the details line; what the server said goes to the
    // tooltip and to screen readers, after the state.
    ServerCard* goldsrc = card(1);
    EXPECT_TRUE(goldsrc->view().details.text.contains(QStringLiteral("Mapa: de_dust2")));
    const QString said = QStringLiteral("Agora: cs_italy \u00b7 3/16 jogadores");
    EXPECT_TRUE(tooltip_text(goldsrc).contains(said)) << tooltip_text(goldsrc).toStdString();
    EXPECT_TRUE(goldsrc->accessibleDescription().endsWith(
        QStringLiteral("ONLINE") + SEPARATOR + goldsrc->view().latency.text + SEPARATOR + said))
        << goldsrc->accessibleDescription().toStdString();
}

TEST_F(Latency, SilenceAndGarbageBecomeNoAnswer) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("mode=silent"), QStringLiteral("mode=garbage")}));
    render(list({record("Mudo", local(servers.port(0))), record("Lixo", local(servers.port(1)))}));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(shows_latency(i));
        const ServerCard::View& view = card(i)->view();
        EXPECT_EQ(view.latency.text, QStringLiteral("sem resposta"));
        EXPECT_EQ(view.latency.color, theme::MUTED);
        EXPECT_FALSE(tooltip_text(card(i)).contains(QStringLiteral("Agora:")));
        EXPECT_TRUE(card(i)->accessibleDescription().endsWith(QStringLiteral("ONLINE") + SEPARATOR +
                                                              QStringLiteral("sem resposta")));
        // The request and its one retry.
        EXPECT_EQ(servers.requests(static_cast<std::size_t>(i)), 2);
    }
}

TEST_F(Latency, AReplyFromAnotherPortIsIgnored) {
    GameServers servers;
    ASSERT_TRUE(servers.start(
        {QStringLiteral("mode=other-port"), QStringLiteral("mode=other-port,challenge=1")}));
    render(list({record("Desviado", local(servers.port(0))),
                 record("Desviado com desafio", local(servers.port(1)))}));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(shows_latency(i));
        EXPECT_EQ(latency_of(i).text, QStringLiteral("sem resposta"));
    }
    // They did answer, only from elsewhere: the info, and the challenge that was never taken.
    EXPECT_EQ(servers.answers(0), 2);
    EXPECT_EQ(servers.requests(1), 2);
}

TEST_F(Latency, ARefreshKeepsTheLastValueOnTheNewCard) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("delay=20")}));
    render(list({record("Antes", local(servers.port(0)))}));
    ASSERT_TRUE(shows_latency(0));
    const QString measured = latency_of(0).text;

    // The new list puts the server second, under a new name: its new card has the value at
    // once, before the event loop has run.
    render(list({record("Outro", ""), record("Depois", local(servers.port(0)))}));
    EXPECT_EQ(card(1)->view().name.text, QStringLiteral("Depois"));
    EXPECT_EQ(card(1)->view().latency.text, measured);
    EXPECT_TRUE(tooltip_text(card(1)).contains(QStringLiteral("Agora: de_dust2")));

    // Asking it again waits for the next round, ten seconds after the last one began (the
    // pacing tests of the scheduler show that); it hasn't been asked twice yet.
    EXPECT_EQ(servers.requests(0), 1);
}

TEST_F(Latency, OfflineAddressLessAndFarAwayServersAreNeitherAskedNorShown) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("reply=source"), QStringLiteral("reply=source")}));
    render(list({record("Desligado", local(servers.port(0)), false), record("Sem endereço", ""),
                 record("Documentação", "203.0.113.7:27015"), record("Lixo", "steam://x"),
                 record("Ligado", local(servers.port(1)))}));
    ASSERT_TRUE(shows_latency(4));
    run_for(300);
    EXPECT_EQ(servers.requests(0), 0);
    EXPECT_EQ(servers.requests(1), 1);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(latency_of(i).full_text.isEmpty());
        EXPECT_FALSE(card(i)->accessibleDescription().contains(QStringLiteral(" ms")));
    }
    // A list served from this machine reaches only servers on this machine, whatever it names.
    duskpine::server_list::ServerRecord far_away;
    far_away.address = "203.0.113.7:27015";
    far_away.online = true;
    EXPECT_EQ(launcher.server_query().key_of(far_away), "");
}

// A stand-in for the system's resolver: it answers loopback for every name it is asked, once
// the test opens its gate, and keeps the names it was asked.
class StandInResolver {
public:
    StandInResolver() : state_(std::make_shared<State>()) {}
    duskpine::server_list::NameLookups::Resolve resolve() const {
        return [state = state_](const std::string& name) {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->asked.push_back(QString::fromStdString(name));
            ++state->running;
            state->most_running = std::max(state->most_running, state->running);
            state->changed.wait(lock, [&] { return state->open; });
            --state->running;
            return std::vector<std::string>{"127.0.0.1"};
        };
    }
    void open() {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }
    std::vector<QString> asked() const {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->asked;
    }
    int most_running() const {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->most_running;
    }
    ~StandInResolver() { open(); }
    StandInResolver(const StandInResolver&) = delete;
    StandInResolver& operator=(const StandInResolver&) = delete;

private:
    // Shared with the lookup threads, which may outlive the test by a moment.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        std::vector<QString> asked;
        int running = 0;
        int most_running = 0;
    };
    std::shared_ptr<State> state_;
};

TEST_F(Latency, HostNamesAreLookedUpWithoutHoldingTheWindow) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("reply=goldsrc"), QStringLiteral("reply=source")}));
    StandInResolver resolver;
    launcher.server_query().set_resolve(resolver.resolve());
    render(list({record("Por nome", "LocalHost:" + std::to_string(servers.port(0))),
                 record("Por endereço", local(servers.port(1)))}));
    // While the lookup hangs, the window goes on: the server with an address is measured.
    ASSERT_TRUE(shows_latency(1));
    EXPECT_TRUE(latency_of(0).full_text.isEmpty());
    // The lookup runs on a thread of its own, which may begin after the other server answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !resolver.asked().empty(); },
                                duskpine::testing::EVENT_WAIT_MS));
    EXPECT_EQ(resolver.asked(), std::vector<QString>{QStringLiteral("localhost")});
    EXPECT_EQ(servers.requests(0), 0);
    // Once the name has its address, the server behind it is asked there.
    resolver.open();
    ASSERT_TRUE(shows_latency(0));
    milliseconds_in(latency_of(0).text);
    EXPECT_EQ(servers.requests(0), 1);
}

TEST_F(Latency, AListFromThisMachineNeverHasANameLookedUpButLocalhost) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("reply=source")}));
    StandInResolver resolver;
    resolver.open();
    launcher.server_query().set_resolve(resolver.resolve());
    render(list({record("Longe", "far.example:27015"), record("Mais longe", "far.example"),
                 record("Aqui", "localhost:" + std::to_string(servers.port(0)))}));
    ASSERT_TRUE(shows_latency(2));
    EXPECT_EQ(resolver.asked(), std::vector<QString>{QStringLiteral("localhost")});
    EXPECT_TRUE(latency_of(0).full_text.isEmpty());
    EXPECT_TRUE(latency_of(1).full_text.isEmpty());
}

// 3,000 names whose lookups hang: the servers with addresses among them are measured at once,
// the names take a few lookup threads and never Qt's shared lookup pool, where the list's own
// fetch looks up its host.
TEST(ServerQueryNames, HangingLookupsHoldUpNeitherTheServersNorTheFetch) {
    GameServers servers;
    std::vector<QString> fields(20, QStringLiteral("reply=source"));
    ASSERT_TRUE(servers.start(fields));
    StandInResolver resolver;
    duskpine::server_list::ServerQuery query(false);
    query.attach(std::make_unique<duskpine::server_list::UdpTransport>());
    query.set_resolve(resolver.resolve());
    duskpine::server_list::ServerListDocument document;
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) {
        duskpine::server_list::ServerRecord record;
        record.online = true;
        record.address = "hang" + std::to_string(i) + ".example:27015";
        document.top.push_back(record);
        if (i % 50 == 0 && keys.size() < fields.size()) {
            record.address = local(servers.port(keys.size()));
            keys.push_back(record.address);
            document.top.push_back(record);
        }
    }
    std::set<std::string> answered;
    QObject::connect(&query, &duskpine::server_list::ServerQuery::measured, &query,
                     [&](const std::string& key, const duskpine::query::Measurement& measured) {
                         if (measured.answered)
                             answered.insert(key);
                     });
    query.set_list(duskpine::server_list::share(std::move(document)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == keys.size(); }, SETTLE_MS))
        << answered.size() << " of " << keys.size();
    // The fetch's lookup, in Qt's pool, answers while every lookup thread hangs.
    bool looked_up = false;
    QHostInfo::lookupHost(QStringLiteral("localhost"), &query,
                          [&](const QHostInfo&) { looked_up = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return looked_up; }, SETTLE_MS));
    EXPECT_LE(resolver.most_running(), duskpine::server_list::NameLookups::MAX_THREADS);
    EXPECT_LE(resolver.asked().size(), duskpine::query::MAX_LOOKUPS_PER_ROUND);
}

TEST_F(Latency, Ipv6ServersAreAskedOnTheSameSocket) {
    GameServers v6;
    ASSERT_TRUE(v6.start({QStringLiteral("reply=source,challenge=1")}, QStringLiteral("::1")));
    GameServers v4;
    ASSERT_TRUE(v4.start({QStringLiteral("reply=source")}));
    render(list({record("IPv6", "[::1]:" + std::to_string(v6.port(0))),
                 record("IPv4", local(v4.port(0)))}));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(shows_latency(i));
        milliseconds_in(latency_of(i).text);
    }
    // Both were asked from the one port of the one socket.
    const QByteArray port = QByteArray::number(launcher.server_query().local_port());
    EXPECT_EQ(v6.command("client 0"), "::1 " + port);
    EXPECT_EQ(v4.command("client 0"), "127.0.0.1 " + port);
}

TEST_F(Latency, WhatAServerSaysIsShownAsTextNeverAsMarkup) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("map=<b><font_size=7>de_x</font></b>")}));
    render(list({record("Marcado", local(servers.port(0)))}));
    ASSERT_TRUE(shows_latency(0));
    card(0)->view();
    const QString literal = QStringLiteral("Agora: <b><font_size=7>de_x</font></b> \u00b7 12/32");
    EXPECT_TRUE(tooltip_text(card(0)).contains(literal)) << card(0)->toolTip().toStdString();
    EXPECT_TRUE(card(0)->accessibleDescription().contains(literal));
}

TEST_F(Latency, InANarrowCardTheLatencyGivesWayBeforeTheBadgeAndGoesToTheTooltip) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("reply=source")}));
    launcher.resize(launcher.minimumSize());
    render(list({record("Servidor", local(servers.port(0)))}));
    ASSERT_TRUE(shows_latency(0));
    const QString text = latency_of(0).text;

    // Longer and longer names: the latency goes first, then the badge, then the name is cut.
    int latency_gone_badge_kept = 0;
    for (int length = 10; length <= 70; ++length) {
        SCOPED_TRACE(length);
        render(list(
            {record(std::string(static_cast<std::size_t>(length), 'N'), local(servers.port(0)))}));
        const ServerCard::View& view = card(0)->view();
        EXPECT_EQ(view.latency.text, text) << "kept across the rebuild";
        if (view.latency.shown) {
            EXPECT_TRUE(view.badge.shown);
            EXPECT_FALSE(view.name.elided);
            EXPECT_LE(view.latency.rect.right(), view.state.rect.left());
            EXPECT_FALSE(tooltip_text(card(0)).contains(text));
        } else {
            EXPECT_TRUE(tooltip_text(card(0)).contains(text + SEPARATOR + QStringLiteral("Agora:")))
                << tooltip_text(card(0)).toStdString();
            latency_gone_badge_kept += view.badge.shown ? 1 : 0;
        }
    }
    EXPECT_GT(latency_gone_badge_kept, 0);
}

// Everything that can reach the socket between two answers, on both families, round after
// round: answers with and without a challenge, closed ports (each a "port unreachable"),
// silence, garbage, replies from other ports and a burst of datagrams nobody asked for. Every
// server that answers is measured in every round, and no other is.
TEST_F(Latency, EveryAnsweringServerIsMeasuredInEveryRoundWhateverCameBefore) {
    struct Kind {
        const char* fields;
        bool answers;
    };
    const Kind kinds[] = {
        {"reply=source", true},          {"reply=goldsrc,challenge=1,delay=30", true},
        {"mode=closed", false},          {"reply=source,challenge=1,delay=5", true},
        {"mode=silent", false},          {"reply=goldsrc,delay=60", true},
        {"mode=closed", false},          {"mode=garbage", false},
        {"reply=source,delay=15", true}, {"mode=other-port", false},
    };
    constexpr int copies = 4; // of each kind, on each family
    std::vector<QString> fields;
    std::vector<bool> answers;
    for (int copy = 0; copy < copies; ++copy) {
        for (const Kind& kind : kinds) {
            fields.push_back(QString::fromLatin1(kind.fields));
            answers.push_back(kind.answers);
        }
    }
    GameServers v4;
    GameServers v6;
    ASSERT_TRUE(v4.start(fields));
    ASSERT_TRUE(v6.start(fields, QStringLiteral("::1")));
    std::vector<std::string> records;
    std::vector<std::string> keys;
    std::vector<bool> answering;
    std::vector<bool> closed;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        keys.push_back(local(v4.port(i)));
        keys.push_back("[::1]:" + std::to_string(v6.port(i)));
        answering.push_back(answers[i]);
        answering.push_back(answers[i]);
        closed.push_back(fields[i] == QLatin1String("mode=closed"));
        closed.push_back(fields[i] == QLatin1String("mode=closed"));
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        records.push_back(record("Servidor " + std::to_string(i), keys[i]));

    // What each measurement said, per server, in the order they came.
    std::map<std::string, std::vector<bool>> said;
    auto& query = launcher.server_query();
    QObject::connect(&query, &duskpine::server_list::ServerQuery::measured, &launcher,
                     [&](const std::string& key) {
                         const auto* measurement = query.measurement(key);
                         said[key].push_back(measurement && measurement->answered);
                     });
    constexpr std::size_t rounds = 3;
    for (std::size_t round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(round);
        // Unsolicited datagrams from elsewhere, many at once, on each family; over before the
        // round, so that what the system drops of them is none of the answers.
        const QByteArray port = QByteArray::number(query.local_port());
        v4.command("flood 127.0.0.1 " + port + " 1 20000");
        v6.command("flood ::1 " + port + " 1 20000");
        v4.command_running_events("wait_floods");
        v6.command_running_events("wait_floods");
        render(list(records));
        // A round waits for the last one's ten seconds; then each server is asked, and its
        // query ends within two attempts.
        const bool ended = QTest::qWaitFor(
            [&] {
                return std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
                    return said[key].size() >= round;
                });
            },
            ROUND_MS + SETTLE_MS);
        ASSERT_TRUE(ended) << "some servers were never measured";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(keys[i]);
            ASSERT_EQ(said[keys[i]].size(), round);
            // A closed port is closed only until another program on the machine takes it (a
            // stand-in of another test, say): only that it was measured is certain.
            if (!closed[i]) {
                EXPECT_EQ(said[keys[i]].back(), answering[i]);
            }
        }
    }
}

} // namespace
