// Joining a server from its card, in each edition, over the system's own files and processes in
// a temporary folder, with Steam and the desktop as stand-ins.

#include "gui/cards/card_list.h"
#include "gui/game/game_actions.h"
#include "gui/game/game_world.h"
#include "gui/widgets/flat_button.h"
#include "support/table.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace duskpine {
namespace {

namespace fs = std::filesystem;
using testing::FakeDesktop;
using World = testing::GameWorld;

// Builds an online server with no connect URI unless one is given, so that a row spells out just
// the values that decide how it is joined.
server_list::ServerRecord record(std::string address, std::string connect_uri = {}) {
    server_list::ServerRecord r;
    r.address = std::move(address);
    r.connect_uri = std::move(connect_uri);
    r.online = true;
    return r;
}

// A started game: its path inside the temporary folder, and the server it joins.
struct Started {
    std::string program;
    std::string address;
};

// Rows fill these in order, so the order is part of every row. An empty entry means that nothing
// of that kind may happen. For the clipboard, {} is untouched, while QString() is a copy of empty
// text.
struct Expected {
    std::vector<std::string> shell;
    std::vector<std::string> browser;
    std::optional<QString> clipboard;
    std::vector<FakeDesktop::Box> boxes;
    size_t dialogs = 0;
    std::vector<Started> started;
};

struct ConnectCase {
    const char* name;
    const char* edition;
    server_list::ServerRecord server;
    // Runs before the window opens, so that start-up sees what it sets up. Null leaves the world
    // as constructed.
    std::function<void(World&)> arrange;
    Expected expected;
    // What the system says when asked the same thing directly: the text a box marked
    // SYSTEMS_REASON shows, in the system's own words.
    std::function<std::string(World&)> systems_reason = nullptr;
};

const QString SYSTEMS_REASON = QStringLiteral("(the system's reason)");

DUSKPINE_ROW_PRINTS_ITS_NAME(ConnectCase)

const FakeDesktop::Box COPIED{QStringLiteral("information"), QStringLiteral("Endereço copiado"),
                              QStringLiteral("Não foi possível abrir o Steam. O endereço foi "
                                             "copiado.")};
// Expected alone in its rows: a refused address opens, starts and copies nothing, and asks for no
// file.
const FakeDesktop::Box INVALID{QStringLiteral("error"), QStringLiteral("Endereço inválido"),
                               QStringLiteral("O endereço deste servidor não é válido.")};

// The system's own opener fails but the browser still works, so the same URI goes to the browser
// next and no box is shown.
void no_shell(World& w) {
    w.platform.shell.shell_works = false;
}
// With both openers failing, the join ends by copying the address and showing COPIED. The attempts
// are still expected in both lists, which record what was asked for and not what worked.
void no_openers(World& w) {
    w.platform.shell.shell_works = false;
    w.platform.shell.browser_works = false;
}

Started game(const std::string& address, const std::string& program = "jogos/cs16/hl.exe") {
    return {program, address};
}

class Connect : public ::testing::TestWithParam<ConnectCase> {};

// Runs one row: prepares the world, opens the window in the row's edition, joins, then compares
// what reached the system. The lists are compared whole, so a second opening or an extra box fails
// a row too.
TEST_P(Connect, FollowsTheEditionsPath) {
    const ConnectCase& c = GetParam();
    World world;
    if (c.arrange)
        c.arrange(world);
    world.open(c.edition);
    // Taken after opening, so that the comparison at the end covers the join alone.
    const auto settings_before = world.settings();
    world.join(c.server);

    const Expected& e = c.expected;
    EXPECT_EQ(world.platform.shell.opened, e.shell);
    EXPECT_EQ(world.platform.shell.browser_opened, e.browser);
    EXPECT_EQ(world.desktop.clipboard, e.clipboard);
    // Asked after the join, so that the repeated request can't influence it. The started programs
    // are checked later, so a repeated start that is refused must leave no entry there.
    const QString reason =
        c.systems_reason ? QString::fromStdString(c.systems_reason(world)) : QString();
    ASSERT_EQ(world.desktop.boxes.size(), e.boxes.size());
    for (size_t i = 0; i < e.boxes.size(); ++i) {
        EXPECT_EQ(world.desktop.boxes[i].kind, e.boxes[i].kind);
        EXPECT_EQ(world.desktop.boxes[i].title, e.boxes[i].title);
        if (e.boxes[i].message == SYSTEMS_REASON) {
            // Without this, a box with an empty message would match an empty reason and pass.
            EXPECT_FALSE(reason.isEmpty());
            EXPECT_EQ(world.desktop.boxes[i].message, reason);
        } else {
            EXPECT_EQ(world.desktop.boxes[i].message, e.boxes[i].message);
        }
    }
    EXPECT_EQ(world.desktop.dialogs.size(), e.dialogs);
    ASSERT_EQ(world.platform.processes.started.size(), e.started.size());
    for (size_t i = 0; i < e.started.size(); ++i) {
        const std::string program = world.platform.path(e.started[i].program);
        EXPECT_EQ(world.platform.processes.started[i].program, program);
        // The address is a single last argument, never split or dropped: an empty one still gives
        // four arguments, the last being "".
        EXPECT_EQ(world.platform.processes.started[i].arguments,
                  (std::vector<std::string>{"-game", "cstrike", "+connect", e.started[i].address}));
        // The game runs in its own folder, the path up to the last slash: "jogos/cs16/hl.exe"
        // gives "jogos/cs16" below the temporary folder.
        EXPECT_EQ(world.platform.processes.started[i].working_folder,
                  program.substr(0, program.rfind('/')));
    }
    // Only a new choice in the dialog changes the stored path.
    if (e.dialogs == 0) {
        EXPECT_EQ(world.settings(), settings_before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steam, Connect,
    ::testing::Values(
        ConnectCase{"AddressOnly",
                    "steam",
                    record("203.0.113.7:9000"),
                    nullptr,
                    {{"steam://connect/203.0.113.7:9000"}, {}, {}, {}, 0, {}}},
        ConnectCase{"ServersOwnSteamUri",
                    "steam",
                    record("203.0.113.7:9000", "STEAM://connect/198.51.100.2:27015"),
                    nullptr,
                    {{"STEAM://connect/198.51.100.2:27015"}, {}, {}, {}, 0, {}}},
        ConnectCase{"WebUriReplacedByDefault",
                    "steam",
                    record("203.0.113.7:9000", "https://example.invalid/join"),
                    no_shell,
                    {{"steam://connect/203.0.113.7:9000"},
                     {"steam://connect/203.0.113.7:9000"},
                     {},
                     {},
                     0,
                     {}}},
        ConnectCase{"NeitherOpenerWorks",
                    "steam",
                    record("203.0.113.7:9000", "steam://connect/198.51.100.2:27015"),
                    no_openers,
                    {{"steam://connect/198.51.100.2:27015"},
                     {"steam://connect/198.51.100.2:27015"},
                     QStringLiteral("203.0.113.7:9000"),
                     {COPIED},
                     0,
                     {}}},
        ConnectCase{"NoAddressNoUri",
                    "steam",
                    record(""),
                    no_openers,
                    {{"steam://connect/"}, {"steam://connect/"}, QString(), {COPIED}, 0, {}}},
        ConnectCase{"CommandsInAddress",
                    "steam",
                    record("1.2.3.4;quit"),
                    nullptr,
                    {{}, {}, {}, {INVALID}, 0, {}}},
        ConnectCase{"OtherSteamCommandReplacedByDefault",
                    "steam",
                    record("203.0.113.7:9000",
                           "steam://run/10//-dev +exec evil.cfg +connect 198.51.100.2:27015"),
                    nullptr,
                    {{"steam://connect/203.0.113.7:9000"}, {}, {}, {}, 0, {}}},
        ConnectCase{"OwnUriWithPassword",
                    "steam",
                    record("203.0.113.7:9000", "steam://connect/198.51.100.2:27015/senha_1"),
                    nullptr,
                    {{"steam://connect/198.51.100.2:27015/senha_1"}, {}, {}, {}, 0, {}}},
        ConnectCase{"CommandsInOwnUriAndAddress",
                    "steam",
                    record("1.2.3.4;quit", "steam://connect/1.2.3.4;quit"),
                    nullptr,
                    {{}, {}, {}, {INVALID}, 0, {}}},
        ConnectCase{"AddressNotUsedByOwnUri",
                    "steam",
                    record("1.2.3.4 x", "steam://connect/198.51.100.2:27015"),
                    nullptr,
                    {{"steam://connect/198.51.100.2:27015"}, {}, {}, {}, 0, {}}},
        // Only "nosteam" takes the No-Steam path: even with a stored game, "beta" uses Steam.
        ConnectCase{"OtherEdition",
                    "beta",
                    record("203.0.113.7:9000"),
                    [](World& w) { w.store_game(); },
                    {{"steam://connect/203.0.113.7:9000"}, {}, {}, {}, 0, {}}}),
    duskpine::testing::RowName());

INSTANTIATE_TEST_SUITE_P(
    NoSteam, Connect,
    ::testing::Values(
        ConnectCase{"StoredGame",
                    "nosteam",
                    record("203.0.113.7:9000"),
                    [](World& w) { w.store_game(); },
                    {{}, {}, {}, {}, 0, {game("203.0.113.7:9000")}}},
        ConnectCase{"EmptyAddressIsAnEmptyLastArgument",
                    "nosteam",
                    record(""),
                    [](World& w) { w.store_game(); },
                    {{}, {}, {}, {}, 0, {game("")}}},
        ConnectCase{"NothingStoredAndCancelled",
                    "nosteam",
                    record("203.0.113.7:9000"),
                    nullptr,
                    {{}, {}, {}, {}, 1, {}}},
        ConnectCase{"StoredGameGoneAsksFirst",
                    "nosteam",
                    record("203.0.113.7:9000"),
                    [](World& w) {
                        w.store_game();
                        // The path stays in the settings while its file goes, so the join has to
                        // check the file itself and not just the setting.
                        w.remove(w.hl_exe);
                        w.platform.add_game(w.platform.path("novo/hl.exe"));
                        w.desktop.next_file =
                            QString::fromStdString(w.platform.path("novo/hl.exe"));
                    },
                    {{}, {}, {}, {}, 1, {game("203.0.113.7:9000", "novo/hl.exe")}}},
        ConnectCase{
            "SystemRefuses",
            "nosteam",
            record("203.0.113.7:9000"),
            // A file that looks like a Windows program: not one this system runs.
            [](World& w) {
                w.store_game();
                // The length is given because the text holds zero bytes: without it the string
                // would end after three of the eight. The stream is a temporary, so the file is
                // closed, and complete, before the join tries to start it.
                std::ofstream(fs::u8path(w.hl_exe), std::ios::binary)
                    << std::string("MZ\x90\0\x03\0\0\0", 8);
            },
            {{},
             {},
             {},
             {{QStringLiteral("error"), QStringLiteral("Não foi possível abrir o jogo"),
               SYSTEMS_REASON}},
             0,
             {}},
            [](World& w) {
                return w.platform.services.processes.start(w.hl_exe, {}, w.platform.root).error();
            }},
        ConnectCase{"CommandsInAddressStartNothing",
                    "nosteam",
                    record("1.2.3.4 +exec evil.cfg"),
                    [](World& w) { w.store_game(); },
                    {{}, {}, {}, {INVALID}, 0, {}}},
        ConnectCase{"CommandsInAddressAskForNoFile",
                    "nosteam",
                    record("1.2.3.4;quit"),
                    nullptr,
                    {{}, {}, {}, {INVALID}, 0, {}}},
        ConnectCase{
            "StoringTheChoiceFails",
            "nosteam",
            record("203.0.113.7:9000"),
            [](World& w) {
                w.platform.add_game(w.platform.path("novo/hl.exe"));
                w.desktop.next_file = QString::fromStdString(w.platform.path("novo/hl.exe"));
                // A folder where the settings file belongs makes the write fail, so the error
                // comes after the dialog was answered and not before it.
                fs::create_directories(fs::u8path(w.platform.settings_file()));
            },
            {{},
             {},
             {},
             {{QStringLiteral("error"), QStringLiteral("Não foi possível salvar a configuração"),
               SYSTEMS_REASON}},
             1,
             {}},
            [](World& w) {
                return w.platform.services.files.replace(w.platform.settings_file(), "{}").error();
            }}),
    duskpine::testing::RowName());

// A file chosen in the middle of a join is kept in the settings, and the button turns ready
// without a restart.
TEST(Connect, ChoiceMadeWhileJoiningIsStoredAndShown) {
    World world;
    const std::string chosen = world.platform.path("novo/hl.exe");
    world.platform.add_game(chosen);
    world.desktop.next_file = QString::fromStdString(chosen);
    world.open("nosteam");
    world.join(record("203.0.113.7:9000"));
    EXPECT_EQ(world.settings(), settings::encode_settings(chosen));
    EXPECT_EQ(world.launcher->game_button()->text(), QStringLiteral("CS 1.6 configurado"));
}

// The second press comes before the first join's outcome is back on the UI thread.
TEST(Connect, ASecondPressWhileJoiningStartsNothing) {
    for (const char* edition : {"steam", "nosteam"}) {
        SCOPED_TRACE(edition);
        World world;
        world.store_game();
        world.open(edition);
        QSignalSpy ended(&world.launcher->game(), &GameActions::join_finished);
        world.launcher->game().connect(record("203.0.113.7:9000"));
        EXPECT_TRUE(world.launcher->game().joining());
        world.launcher->game().connect(record("198.51.100.9:1"));
        ASSERT_TRUE(ended.wait(duskpine::testing::EVENT_WAIT_MS));
        // Gives a wrongly queued second outcome the chance to arrive before the signals are
        // counted; otherwise the count of 1 would prove little.
        QCoreApplication::processEvents();
        EXPECT_EQ(ended.count(), 1);
        EXPECT_FALSE(world.launcher->game().joining());
        if (std::string(edition) == "steam") {
            EXPECT_EQ(world.platform.shell.opened,
                      std::vector<std::string>{"steam://connect/203.0.113.7:9000"});
        } else {
            ASSERT_EQ(world.platform.processes.started.size(), 1U);
            EXPECT_EQ(world.platform.processes.started[0].arguments.back(), "203.0.113.7:9000");
        }
        // Once it has ended, the next press joins again.
        world.join(record("198.51.100.9:1"));
        // "steam" adds to the first list and "nosteam" to the second, so the sum fits both: one
        // entry from the first press and one from this join, with none from the ignored press.
        EXPECT_EQ(world.platform.shell.opened.size() + world.platform.processes.started.size(), 2U);
    }
}

// The button keeps the answer from start-up. The file is removed after the window opens, the join
// finds it gone and asks, and the cancelled dialog leaves the text as it was, although the stored
// game can no longer start.
TEST(Connect, StoredGameGoneDoesNotChangeTheButton) {
    World world;
    world.store_game();
    world.open("nosteam");
    world.remove(world.hl_exe);
    world.join(record("203.0.113.7:9000"));
    EXPECT_EQ(world.desktop.dialogs.size(), 1U);
    EXPECT_EQ(world.launcher->game_button()->text(), QStringLiteral("CS 1.6 configurado"));
}

// Finds the button by its text at any depth below the card list. Returns the first match, or null
// when there is none.
QAbstractButton* play_button(Launcher& launcher) {
    for (auto* button : launcher.cards()->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Jogar agora"))
            return button;
    return nullptr;
}

server_list::ServerListDocument document_of(std::vector<server_list::ServerRecord> top) {
    server_list::ServerListDocument document;
    document.top = std::move(top);
    return document;
}

// A refresh while connect's dialog or box is open destroys every card, also the one whose
// play button started it; connect still ends as it would have.
TEST(Connect, CardsRebuiltWhileABoxIsOpen) {
    struct Row {
        const char* name;
        const char* edition;
        std::function<void(World&)> arrange;
    };
    const std::vector<Row> table = {
        {"NoSteamDialog", "nosteam",
         [](World& w) {
             w.platform.add_game(w.platform.path("novo/hl.exe"));
             w.desktop.next_file = QString::fromStdString(w.platform.path("novo/hl.exe"));
         }},
        {"SteamInformationBox", "steam", no_openers},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        World world;
        row.arrange(world);
        world.open(row.edition);
        world.launcher->render(document_of({record("203.0.113.7:9000")}));
        QAbstractButton* play = play_button(*world.launcher);
        ASSERT_NE(play, nullptr);
        // Turns null by itself when the button is destroyed, where the plain pointer would dangle.
        QPointer<QAbstractButton> watched(play);

        int renders = 0;
        // Runs in the middle of the join. It captures by reference, so the world and the counter
        // have to outlive the join.
        world.desktop.while_open = [&] {
            ++renders;
            // Two servers, neither of them the joined one: the count of 2 tells the new cards from
            // the old single one, and a join that read its server from a card afterwards would use
            // a wrong address.
            world.launcher->render(document_of({record("198.51.100.9:1"), record("x:2")}));
        };
        QSignalSpy ended(&world.launcher->game(), &GameActions::join_finished);
        play->click();
        ASSERT_TRUE(ended.wait(duskpine::testing::EVENT_WAIT_MS));
        EXPECT_EQ(renders, 1);
        // Objects dropped with deleteLater go away only when this event is delivered, so it is
        // sent here to make the check for null independent of timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_TRUE(watched.isNull());
        EXPECT_EQ(world.launcher->cards()->count(), 2);
        if (std::string(row.edition) == "nosteam") {
            ASSERT_EQ(world.platform.processes.started.size(), 1U);
            EXPECT_EQ(world.platform.processes.started[0].arguments.back(), "203.0.113.7:9000");
            EXPECT_EQ(world.platform.processes.started[0].working_folder,
                      world.platform.path("novo"));
        } else {
            EXPECT_EQ(world.platform.shell.opened,
                      std::vector<std::string>{"steam://connect/203.0.113.7:9000"});
            EXPECT_EQ(world.desktop.clipboard, QStringLiteral("203.0.113.7:9000"));
            ASSERT_EQ(world.desktop.boxes.size(), 1U);
            EXPECT_EQ(world.desktop.boxes[0].title, COPIED.title);
        }
    }
}

} // namespace
} // namespace duskpine
