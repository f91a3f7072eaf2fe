// "Ver jogadores" and "Avisar quando abrir vaga" through the real window, against local stand-in
// game servers (tools/game_server/serve_a2s.py): the panel's rows, their order, the bounds on
// what a server sends and silence; a slot watch that notifies once and ends on each of its
// conditions; and the traffic that both cause, counted by the stand-ins.

#include "core/query/scheduler.h"
#include "gui/cards/card_list.h"
#include "gui/cards/player_panel.h"
#include "gui/cards/server_card.h"
#include "gui/desktop/notifier.h"
#include "gui/infrastructure/plain_text.h"
#include "gui/server_query/server_query.h"
#include "gui/server_query/slot_watch.h"
#include "gui/widgets/flat_button.h"
#include "gui/widgets/theme.h"
#include "support/game_servers.h"
#include "support/table.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using duskpine::Launcher;
using duskpine::query::Millis;
using duskpine::server_list::PlayerPanel;
using duskpine::server_list::SlotWatch;
using duskpine::testing::GameServers;
using namespace std::chrono_literals;

// Two attempts of 1.5 s each, and room for a slow machine: a bound on waiting, not a speed.
constexpr int SETTLE_MS = 8000;
// A watch asks every ten seconds; a slot that opens is seen within one more round.
constexpr int WATCH_ROUND_BOUND_MS = 30000;

class FakeClock final : public duskpine::query::Clock {
public:
    Millis now() const override { return now_; }
    void advance(Millis by) { now_ += by; }

private:
    Millis now_{1'000'000};
};

class FakeNotifier final : public duskpine::Notifier {
public:
    void notify(const QString& title, const QString& text) override {
        shown.push_back({title, text});
    }
    std::vector<std::pair<QString, QString>> shown;
};

std::string record(const std::string& name, int port, int players = 1, int max_players = 10) {
    return R"({"name": ")" + name + R"(", "online": true, "map": "de_dust2", "players": )" +
           std::to_string(players) + R"(, "max_players": )" + std::to_string(max_players) +
           R"(, "address": "127.0.0.1:)" + std::to_string(port) + R"("})";
}

std::string list(const std::vector<std::string>& records) {
    std::string json = R"({"refresh_seconds": 30, "top": [)";
    for (std::size_t i = 0; i < records.size(); ++i)
        json += (i > 0 ? "," : "") + records[i];
    return json + "]}";
}

std::string key(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

duskpine::Endpoint loopback_endpoint() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    return endpoint;
}

QAction* item(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A row as shown, in UTF-8.
struct Row {
    std::string name;
    std::string score;
    std::string time;
    bool operator==(const Row& other) const {
        return name == other.name && score == other.score && time == other.time;
    }
};
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name << " | " << row.score << " | " << row.time;
}

class Players : public ::testing::Test {
protected:
    Players()
        : launcher(duskpine::Edition::steam, loopback_endpoint(), platform.services, desktop) {
        launcher.slot_watch().set_clock(clock);
        launcher.slot_watch().set_notifier(notifier);
    }

    void SetUp() override {
        // The first fetch (to a closed port) ends before the tests put their lists up.
        QSignalSpy shown(&launcher, &Launcher::outcome_shown);
        launcher.show();
        launcher.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&launcher));
        ASSERT_TRUE(!shown.isEmpty() || shown.wait(duskpine::testing::EVENT_WAIT_MS));
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    void render(const std::string& json) {
        auto document = duskpine::server_list::read_document(json);
        ASSERT_TRUE(document.has_value()) << json;
        launcher.render(*document);
    }
    duskpine::server_list::ServerCard* card(int index) { return launcher.cards()->card(index); }

    // The card's menu, opened by a right-click.
    QMenu* menu_of(int index) {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QWidget* where = card(index);
        const QPoint inside = where->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, where->mapToGlobal(inside));
        QApplication::sendEvent(where, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Triggers a menu item of the card; false when the menu doesn't have it enabled.
    bool choose(int index, const QString& text) {
        QMenu* menu = menu_of(index);
        QAction* action = menu ? item(*menu, text) : nullptr;
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        menu->close();
        return true;
    }
    bool offers(int index, const QString& text) {
        QMenu* menu = menu_of(index);
        const bool found = menu && item(*menu, text);
        if (menu)
            menu->close();
        return found;
    }

    PlayerPanel& panel() { return *launcher.player_panel(); }
    // The panel is built when first asked for.
    bool panel_shown() { return launcher.player_panel() && panel().isVisible(); }
    std::vector<Row> rows() {
        std::vector<Row> shown;
        QTableWidget* table = panel().table();
        shown.reserve(static_cast<std::size_t>(table->rowCount()));
        for (int r = 0; r < table->rowCount(); ++r)
            shown.push_back({table->item(r, 0)->text().toStdString(),
                             table->item(r, 1)->text().toStdString(),
                             table->item(r, 2)->text().toStdString()});
        return shown;
    }
    // Waits until the panel shows rows or a message other than the wait for the first answer.
    bool panel_settled(int bound_ms = SETTLE_MS) {
        return QTest::qWaitFor(
            [&] {
                return panel_shown() && panel().message() != duskpine::server_list::ASKING_TEXT;
            },
            bound_ms);
    }
    // Waits until the card shows what its server answered.
    bool measured(int index) {
        return QTest::qWaitFor([&] { return !card(index)->view().latency.full_text.isEmpty(); },
                               SETTLE_MS);
    }

    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    FakeClock clock;
    FakeNotifier notifier;
    Launcher launcher;
};

// --- The panel's rows, pure -----------------------------------------------------------------

struct RowsCase {
    const char* label;
    std::vector<duskpine::query::Player> players;
    std::vector<Row> rows;
};
DUSKPINE_ROW_PRINTS_ITS_NAME(RowsCase)

class PlayerRows : public ::testing::TestWithParam<RowsCase> {};

// Far more ties than a sort leaves to insertion sort (16): two scores alternate over 40 players,
// so the 7s come first and the 3s after, each in the server's order.
RowsCase many_ties() {
    RowsCase made{"ManyTiesKeepTheServersOrder", {}, {}};
    std::vector<Row> threes;
    for (int i = 1; i <= 40; ++i) {
        const std::string name = "Jogador " + std::to_string(i);
        const int score = i % 2 == 0 ? 7 : 3;
        made.players.push_back({name, score, 60});
        (score == 7 ? made.rows : threes).push_back({name, std::to_string(score), "1 min"});
    }
    made.rows.insert(made.rows.end(), threes.begin(), threes.end());
    return made;
}

TEST_P(PlayerRows, AreSortedByScoreWithTiesInTheServersOrder) {
    duskpine::query::PlayerList list{true, GetParam().players};
    std::vector<Row> shown;
    for (const auto& row : duskpine::server_list::player_rows(list))
        shown.push_back({row.name.toStdString(), row.score.toStdString(), row.time.toStdString()});
    EXPECT_EQ(shown, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayerRows,
    ::testing::Values(
        RowsCase{"Empty", {}, {}},
        RowsCase{"HighestScoreFirst",
                 {{"Ana", 3, 59}, {"Bia", 17, 720}, {"Caio", -2, 3600}},
                 {{"Bia", "17", "12 min"}, {"Ana", "3", "0 min"}, {"Caio", "-2", "60 min"}}},
        RowsCase{"TiesKeepTheServersOrder",
                 {{"Zé", 5, 60}, {"Ana", 5, 61}, {"", 5, 119}, {"Bia", 6, 120}},
                 {{"Bia", "6", "2 min"},
                  {"Zé", "5", "1 min"},
                  {"Ana", "5", "1 min"},
                  {"", "5", "1 min"}}},
        many_ties(),
        RowsCase{"RightToLeftNamesAreIsolated",
                 {{"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 1, 0}},
                 {{"\u2068\u05e9\u05dc\u05d5\u05dd\u2069", "1", "0 min"}}}),
    duskpine::testing::RowName());

// --- The panel in the window ------------------------------------------------------------------

TEST_F(Players, TheMenuOpensThePanelWithThePlayersByScoreAndEscClosesIt) {
    GameServers servers;
    ASSERT_TRUE(servers.start(
        {QStringLiteral("challenge=1,roster=3"), QStringLiteral("challenge=1,roster=0")}));
    render(list({record("Arena Norte", servers.port(0)), record("Arena Sul", servers.port(1))}));
    EXPECT_EQ(launcher.player_panel(), nullptr) << "nothing before it is asked for";
    ASSERT_TRUE(choose(0, QStringLiteral("Ver jogadores")));
    // Delivered once the menu's own handling is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel_shown(); }, SETTLE_MS));
    ASSERT_TRUE(panel_settled());
    EXPECT_EQ(panel().key(), key(servers.port(0)));
    EXPECT_EQ(panel().message(), QString());
    // The stand-in's roster: "Jogador N" with score (4 - N) * 3, on for N minutes and a half.
    EXPECT_EQ(rows(), (std::vector<Row>{{"Jogador 1", "9", "1 min"},
                                        {"Jogador 2", "6", "2 min"},
                                        {"Jogador 3", "3", "3 min"}}));
    EXPECT_EQ(servers.command("player_answers 0").toInt(), 1);
    // The panel sits over the card area in the card's colour, inside the window.
    EXPECT_TRUE(launcher.rect().contains(panel().geometry()));
    EXPECT_EQ(panel().palette().color(QPalette::Window), duskpine::theme::CARD);

    // Another server's panel takes its place; an empty server says so.
    ASSERT_TRUE(choose(1, QStringLiteral("Ver jogadores")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().key() == key(servers.port(1)); }, SETTLE_MS));
    ASSERT_TRUE(panel_settled());
    EXPECT_EQ(panel().message(), duskpine::server_list::NO_PLAYERS_TEXT);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(launcher.server_query().players(key(servers.port(0))), nullptr)
        << "the first server's list is no longer asked";

    QTest::keyClick(panel().table(), Qt::Key_Escape);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(launcher.server_query().players(key(servers.port(1))), nullptr);
}

TEST_F(Players, CtrlJOpensItAndItIsRefreshedWhileOpen) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("roster=1")}));
    render(list({record("Arena", servers.port(0))}));
    duskpine::FlatButton* button = card(0)->play_button();
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(panel_settled());
    EXPECT_EQ(rows().size(), 1u);
    // The keyboard went with the panel to its rows once they came.
    EXPECT_EQ(QApplication::focusWidget(), panel().table());
    // A player joins: the open panel shows it at its next query, five seconds on.
    servers.command("set 0 roster=2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows().size() == 2; }, 4 * SETTLE_MS));
    // Silence then replaces the list: what was there may be gone.
    servers.command("set 0 player_mode=silent");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel().message() == duskpine::server_list::NO_ANSWER_TEXT; }, 4 * SETTLE_MS));
    EXPECT_TRUE(rows().empty());
    // The rows went, the keyboard stayed in the panel: Esc closes it and goes back to the card.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(panel().isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), button);
}

// What a hostile or silent server sends, one stand-in each.
struct HostileCase {
    const char* label;
    const char* fields;
    // Either the message shown or the rows.
    QString message;
    std::vector<Row> rows;
};
DUSKPINE_ROW_PRINTS_ITS_NAME(HostileCase)

class PlayersFrom : public Players, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(PlayersFrom, AServerShowsOnlyWhatTheBoundsLetThrough) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QString::fromUtf8(GetParam().fields)}));
    render(list({record("Hostil", servers.port(0))}));
    card(0)->play_button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card(0)->play_button(), Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(panel_settled());
    EXPECT_EQ(panel().message(), GetParam().message);
    EXPECT_EQ(rows(), GetParam().rows);
    // What the query keeps of the server's list, which the panel's rows only show: each name
    // within the bound and on one line, and every one of them shown.
    const duskpine::query::PlayerList* kept = launcher.server_query().players(key(servers.port(0)));
    ASSERT_NE(kept, nullptr);
    for (const duskpine::query::Player& player : kept->players) {
        const QString name = QString::fromStdString(player.name);
        EXPECT_LE(name.toUcs4().size(), 64) << player.name;
        for (const QChar c : name)
            EXPECT_FALSE(c.category() == QChar::Other_Control) << player.name;
    }
    EXPECT_EQ(static_cast<std::size_t>(panel().table()->rowCount()), kept->players.size());
    // Every text a cell carries, not only the one compared above, is the plain shown text.
    const QTableWidget* table = panel().table();
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            for (const int role : {int{Qt::DisplayRole}, int{Qt::ToolTipRole},
                                   int{Qt::StatusTipRole}, int{Qt::AccessibleTextRole}}) {
                const QString text = table->item(r, c)->data(role).toString();
                EXPECT_LE(text.size(), 64) << r << "," << c << " role " << role;
                for (const QChar ch : text) {
                    EXPECT_FALSE(ch.category() == QChar::Other_Control) << text.toStdString();
                    EXPECT_FALSE(duskpine::is_direction_control(ch.unicode()))
                        << text.toStdString();
                }
            }
        }
    }
    // The keyboard is in the panel whatever it shows, so Esc closes it.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(panel().isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_FALSE(panel().isVisible());
}

const QString NO_ANSWER = duskpine::server_list::NO_ANSWER_TEXT;

INSTANTIATE_TEST_SUITE_P(
    Table, PlayersFrom,
    ::testing::Values(
        HostileCase{"Silent", "player_mode=silent", NO_ANSWER, {}},
        HostileCase{"Garbage", "player_mode=garbage", NO_ANSWER, {}},
        HostileCase{"FromAnotherPort", "player_mode=other-port", NO_ANSWER, {}},
        HostileCase{"OverFourteenHundredBytes", "player_mode=too-many", NO_ANSWER, {}},
        HostileCase{"EmptyServer", "roster=0", duskpine::server_list::NO_PLAYERS_TEXT, {}},
        HostileCase{"LongNamesCutAt64",
                    "player_mode=long-names",
                    QString(),
                    {{"Zé", "2", "2 min"}, {std::string(64, 'N'), "1", "1 min"}}},
        HostileCase{"ControlAndDirectionCharacters",
                    "challenge=1,player_mode=control-names",
                    QString(),
                    {{"\ufffdt\ufffd", "3", "1 min"},
                     {"de_tsud", "2", "1 min"},
                     {"a b [31mc ", "1", "1 min"}}}),
    duskpine::testing::RowName());

// --- Slot watches -----------------------------------------------------------------------------

TEST_F(Players, AFullServersWatchNotifiesOnceWhenASlotOpensAndItsClickFocusesTheCard) {
    GameServers servers;
    ASSERT_TRUE(servers.start(
        {QStringLiteral("players=20,max_players=20"), QStringLiteral("players=3,max_players=20")}));
    render(list({record("Lotado", servers.port(0), 20, 20), record("Livre", servers.port(1))}));
    ASSERT_TRUE(measured(0) && measured(1));
    // Offered on the full server only, and only until it is watched.
    EXPECT_FALSE(offers(1, QStringLiteral("Avisar quando abrir vaga")));
    EXPECT_FALSE(offers(0, QStringLiteral("Parar aviso")));
    ASSERT_TRUE(choose(0, QStringLiteral("Avisar quando abrir vaga")));
    EXPECT_TRUE(launcher.slot_watch().watched(key(servers.port(0))));
    EXPECT_FALSE(offers(0, QStringLiteral("Avisar quando abrir vaga")));
    EXPECT_TRUE(offers(0, QStringLiteral("Parar aviso")));

    // Still full at the next round's answer: nothing. Then a slot opens.
    QSignalSpy answers(&launcher.server_query(), &duskpine::server_list::ServerQuery::measured);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(answers.begin(), answers.end(), [&](const QList<QVariant>& args) {
                return args.at(0).value<std::string>() == key(servers.port(0));
            });
        },
        WATCH_ROUND_BOUND_MS));
    EXPECT_TRUE(notifier.shown.empty());
    servers.command("set 0 players=19");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.shown.empty(); }, WATCH_ROUND_BOUND_MS));
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].second, QStringLiteral("Vaga aberta em Lotado"));
    EXPECT_EQ(notifier.shown[0].first, QStringLiteral("DuskPine Launcher"));
    // The watch has done its work: it ends, and the server isn't asked for it any more.
    EXPECT_FALSE(launcher.slot_watch().watched(key(servers.port(0))));
    EXPECT_EQ(launcher.slot_watch().count(), 0u);

    // The click brings the window to the front with that card focused.
    launcher.cards()->card(1)->play_button()->setFocus(Qt::OtherFocusReason);
    launcher.showMinimized();
    Q_EMIT notifier.clicked();
    EXPECT_FALSE(launcher.isMinimized());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card(0)->play_button()->hasFocus(); }, SETTLE_MS));
}

// A server the list gave no name is named in its notice as its card names it.
TEST_F(Players, ANamelessServersNoticeNamesItAsItsCardDoes) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("players=6,max_players=6")}));
    render(list({R"({"online": true, "players": 6, "max_players": 6, "address": "127.0.0.1:)" +
                 std::to_string(servers.port(0)) + R"("})"}));
    ASSERT_TRUE(measured(0));
    ASSERT_TRUE(choose(0, QStringLiteral("Avisar quando abrir vaga")));
    duskpine::query::Measurement free_slot;
    free_slot.answered = true;
    free_slot.info.players = 5;
    free_slot.info.max_players = 6;
    Q_EMIT launcher.server_query().measured(key(servers.port(0)), free_slot);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].second, QStringLiteral("Vaga aberta em Servidor DuskPine"));
}

TEST_F(Players, AWatchEndsAfterThirtyMinutesWhenItsServerLeavesOrFromTheMenu) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("players=8,max_players=8"),
                               QStringLiteral("players=8,max_players=8"),
                               QStringLiteral("players=8,max_players=8")}));
    const std::string all =
        list({record("Um", servers.port(0), 8, 8), record("Dois", servers.port(1), 8, 8),
              record("Três", servers.port(2), 8, 8)});
    render(all);
    ASSERT_TRUE(measured(0) && measured(1) && measured(2));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(choose(i, QStringLiteral("Avisar quando abrir vaga")));
    SlotWatch& watch = launcher.slot_watch();
    ASSERT_EQ(watch.count(), 3u);

    // "Parar aviso".
    ASSERT_TRUE(choose(0, QStringLiteral("Parar aviso")));
    EXPECT_FALSE(watch.watched(key(servers.port(0))));
    EXPECT_TRUE(offers(0, QStringLiteral("Avisar quando abrir vaga")));

    // The server left the list; the others' watches go on.
    render(list({record("Dois", servers.port(1), 8, 8), record("Três", servers.port(2), 8, 8)}));
    EXPECT_FALSE(watch.watched(key(servers.port(0))));
    EXPECT_TRUE(watch.watched(key(servers.port(1))));
    EXPECT_TRUE(watch.watched(key(servers.port(2))));
    render(list({record("Três", servers.port(2), 8, 8)}));
    EXPECT_FALSE(watch.watched(key(servers.port(1))));
    EXPECT_TRUE(watch.watched(key(servers.port(2))));

    // Thirty minutes, by the watch's clock.
    clock.advance(30min - 1ms);
    watch.end_expired();
    EXPECT_TRUE(watch.watched(key(servers.port(2))));
    clock.advance(1ms);
    watch.end_expired();
    EXPECT_FALSE(watch.watched(key(servers.port(2))));
    EXPECT_EQ(watch.count(), 0u);
    // An ended watch notifies nothing, even when the slot opens then.
    servers.command("set all players=1");
    render(all);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return launcher.server_query().measurement(key(servers.port(2))) &&
                   launcher.server_query().measurement(key(servers.port(2)))->info.players == 1;
        },
        WATCH_ROUND_BOUND_MS));
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(Players, AtMostFiveWatchesAtOnce) {
    GameServers servers;
    std::vector<QString> fields(6, QStringLiteral("players=4,max_players=4"));
    ASSERT_TRUE(servers.start(fields));
    std::vector<std::string> records;
    records.reserve(6);
    for (int i = 0; i < 6; ++i)
        records.push_back(record("Cheio " + std::to_string(i), servers.port(i), 4, 4));
    render(list(records));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(measured(i));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(choose(i, QStringLiteral("Avisar quando abrir vaga"))) << i;
    // The sixth is in the menu, not usable, and can't begin any other way either.
    EXPECT_TRUE(offers(5, QStringLiteral("Avisar quando abrir vaga")));
    EXPECT_FALSE(choose(5, QStringLiteral("Avisar quando abrir vaga")));
    EXPECT_FALSE(launcher.slot_watch().start(key(servers.port(5)), QStringLiteral("Cheio 5")));
    EXPECT_EQ(launcher.slot_watch().count(), 5u);
    // One ends: there is room again.
    ASSERT_TRUE(choose(2, QStringLiteral("Parar aviso")));
    EXPECT_TRUE(choose(5, QStringLiteral("Avisar quando abrir vaga")));
    EXPECT_EQ(launcher.slot_watch().count(), 5u);
}

// The list's own writing of the address, with %1 for the port.
struct WritingCase {
    const char* label;
    const char* address;
};
DUSKPINE_ROW_PRINTS_ITS_NAME(WritingCase)

class WatchWhenTheListWrites : public Players, public ::testing::WithParamInterface<WritingCase> {};

// The watch is kept under the server, not the list's text: the menu, a new list, the answer and
// the click all find it.
TEST_P(WatchWhenTheListWrites, TheAddressAnotherWayTheWatchStillFindsItsServer) {
    GameServers servers;
    ASSERT_TRUE(servers.start(
        {QStringLiteral("players=8,max_players=8"), QStringLiteral("players=1,max_players=8")}));
    const std::string address =
        QString::fromUtf8(GetParam().address).arg(servers.port(0)).toStdString();
    const auto lists = [&](const std::string& other) {
        return list({R"({"name": "Lotado", "online": true, "players": 8, "max_players": 8, )"
                     R"("address": ")" +
                         address + R"("})",
                     record(other, servers.port(1))});
    };
    render(lists("Outro"));
    // The card found its server's answer.
    ASSERT_TRUE(measured(0));
    ASSERT_TRUE(choose(0, QStringLiteral("Avisar quando abrir vaga")));
    SlotWatch& watch = launcher.slot_watch();
    EXPECT_TRUE(watch.watched(key(servers.port(0))));
    EXPECT_TRUE(offers(0, QStringLiteral("Parar aviso")));
    // A new list that writes it the same way still has the server.
    render(lists("Outro (novo)"));
    EXPECT_TRUE(watch.watched(key(servers.port(0))));

    duskpine::query::Measurement free_slot;
    free_slot.answered = true;
    free_slot.info.players = 7;
    free_slot.info.max_players = 8;
    Q_EMIT launcher.server_query().measured(key(servers.port(0)), free_slot);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].second, QStringLiteral("Vaga aberta em Lotado"));
    card(1)->play_button()->setFocus(Qt::OtherFocusReason);
    Q_EMIT notifier.clicked();
    EXPECT_TRUE(QTest::qWaitFor([&] { return card(0)->play_button()->hasFocus(); }, SETTLE_MS));
}

INSTANTIATE_TEST_SUITE_P(Table, WatchWhenTheListWrites,
                         ::testing::Values(WritingCase{"SpacesAround", " 127.0.0.1:%1 "},
                                           WritingCase{"IPv4MappedIPv6", "[::ffff:127.0.0.1]:%1"}),
                         duskpine::testing::RowName());

// Watches that only see what a server answers, fed by hand: the server's own word decides, and
// one notice per watch.
TEST(SlotWatchAnswers, NotifyOnceAndOnlyForAFreeSlotOfTheWatchedServer) {
    duskpine::server_list::ServerQuery query(true);
    SlotWatch watch(query);
    FakeClock clock;
    FakeNotifier notifier;
    watch.set_clock(clock);
    watch.set_notifier(notifier);
    const std::string watched = "127.0.0.1:1";
    ASSERT_TRUE(watch.start(watched, QStringLiteral("Alvo")));
    EXPECT_FALSE(watch.start(watched, QStringLiteral("Alvo"))) << "watched already";
    EXPECT_FALSE(watch.start("", QStringLiteral("Sem endereço")));
    const auto answer = [](bool answered, int players, int most) {
        duskpine::query::Measurement measurement;
        measurement.answered = answered;
        measurement.info.players = players;
        measurement.info.max_players = most;
        return measurement;
    };
    Q_EMIT query.measured(watched, answer(true, 10, 10));
    Q_EMIT query.measured(watched, answer(false, 0, 0));
    Q_EMIT query.measured(watched, answer(true, 3, 0)); // a most of 0 is unknown
    Q_EMIT query.measured(watched, answer(true, 12, 10));
    Q_EMIT query.measured("127.0.0.1:2", answer(true, 1, 10)); // another server
    EXPECT_TRUE(notifier.shown.empty());
    Q_EMIT query.measured(watched, answer(true, 9, 10));
    Q_EMIT query.measured(watched, answer(true, 8, 10));
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].second, QStringLiteral("Vaga aberta em Alvo"));
    EXPECT_FALSE(watch.watched(watched));

    QSignalSpy opened(&watch, &SlotWatch::open_requested);
    Q_EMIT notifier.clicked();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<std::string>(), watched);
}

// The stand-ins count what reaches them while a panel is open on one server and another is
// watched: player queries at most every five seconds, info queries at most once a round (one
// every ten seconds, the first round's with the list), each with its challenge.
TEST_F(Players, APanelAndAWatchStayWithinThePace) {
    GameServers servers;
    ASSERT_TRUE(servers.start({QStringLiteral("challenge=1,roster=5"),
                               QStringLiteral("challenge=1,players=6,max_players=6")}));
    render(list({record("Painel", servers.port(0)), record("Vigiado", servers.port(1), 6, 6)}));
    ASSERT_TRUE(measured(0) && measured(1));
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(choose(1, QStringLiteral("Avisar quando abrir vaga")));
    QTest::keyClick(card(0)->play_button(), Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(panel_settled());
    // Two watch rounds and the player queries around them.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return servers.requests(1) >= 3 * 2; }, 3 * WATCH_ROUND_BOUND_MS));
    const int player_requests = servers.command("player_requests 0").toInt();
    const int info_to_panel = servers.requests(0);
    const int info_to_watched = servers.requests(1);
    const auto seconds = static_cast<int>(elapsed.elapsed() / 1000);
    // Each query is two packets (the request and its challenged repeat).
    EXPECT_LE(player_requests, 2 * (seconds / 5 + 1));
    EXPECT_GE(player_requests, 2 * 2);
    EXPECT_LE(info_to_watched, 2 * (seconds / 10 + 2));
    EXPECT_EQ(info_to_panel, 2) << "one list, one round: the panel asks no info";
    EXPECT_EQ(servers.command("player_requests 1").toInt(), 0);
}

} // namespace
