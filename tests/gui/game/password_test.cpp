// Joining a server that asks for a password, in each edition: the dialog, what reaches Steam or
// the game, the system's store of secrets behind it (a fake), and the card menu's items.

#include "gui/cards/card_menu.h"
#include "gui/game/game_actions.h"
#include "gui/game/game_world.h"
#include "support/fakes.h"
#include "support/log_capture.h"
#include "support/table.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace duskpine {
namespace {

using testing::FakeCredentials;
using World = testing::GameWorld;

const std::string ADDRESS = "203.0.113.7:27015";
// Built as a fixed prefix, a slash and the server's address. The edition isn't part of it, which
// is why a password kept in one edition is found by the other.
const std::string KEY = "DuskPine Launcher/203.0.113.7:27015";

// Nothing in the record says that the server is locked; that comes from the lock check set in
// open_locked. An empty `connect_uri` leaves the launcher to work with the address alone.
server_list::ServerRecord locked_server(std::string connect_uri = {}) {
    server_list::ServerRecord r;
    r.name = "Arena";
    r.address = ADDRESS;
    r.connect_uri = std::move(connect_uri);
    r.online = true;
    return r;
}

// A window in `edition` whose servers all ask for a password, with `store` behind it.
Launcher& open_locked(World& world, const char* edition, FakeCredentials* store) {
    // open() makes the Launcher, so the lock check and the store can only be set after it, and a
    // later open() would start without them. The store is handed over as a plain pointer: the
    // tests declare it before the World, so that it outlives the window. A null store means that
    // remembering isn't offered.
    Launcher& launcher = world.open(edition);
    launcher.game().set_lock_check([](const server_list::ServerRecord&) { return true; });
    launcher.game().set_credentials(store);
    // The game's path is stored after the start, so a join works only if it is looked up at that
    // moment. Without it there would be no program to start.
    if (std::string(edition) == "nosteam")
        world.store_game();
    return launcher;
}

std::vector<std::string> game_arguments(const std::string& password) {
    if (password.empty())
        return {"-game", "cstrike", "+connect", ADDRESS};
    return {"-game", "cstrike", "+password", password, "+connect", ADDRESS};
}

// `typed` and `joined` both tell absent from empty. An absent `typed` is a cancelled dialog, an
// empty one joins without a password; an absent `joined` means nothing was opened or started, an
// empty one that the game started without `+password`.
struct LockedCase {
    const char* name;
    const char* edition;
    std::optional<QString> typed; // std::nullopt: "Cancelar"
    std::string connect_uri;
    QString refusal;                   // what the dialog says of the typed text
    std::optional<std::string> joined; // the URI opened, or the password on hl.exe's line
};

DUSKPINE_ROW_PRINTS_ITS_NAME(LockedCase)

class LockedServer : public ::testing::TestWithParam<LockedCase> {};

TEST_P(LockedServer, JoinsWithWhatTheDialogTookOrNothing) {
    const LockedCase& row = GetParam();
    World world;
    open_locked(world, row.edition, nullptr);
    if (row.typed)
        world.desktop.next_password = PasswordAnswer{*row.typed, false};
    world.join(locked_server(row.connect_uri));

    ASSERT_EQ(world.desktop.password_dialogs.size(), 1U);
    EXPECT_EQ(world.desktop.password_dialogs[0].server_name, QStringLiteral("Arena"));
    EXPECT_FALSE(world.desktop.password_dialogs[0].offered_remember);
    EXPECT_EQ(world.desktop.password_dialogs[0].refusal, row.refusal);
    EXPECT_TRUE(world.desktop.boxes.empty());
    EXPECT_FALSE(world.desktop.clipboard);
    const bool steam = std::string(row.edition) == "steam";
    // Both lists are checked in each row, with one entry at most between them. A steam row that
    // started a process, or a nosteam row that opened an address, would fail as surely as one that
    // joined with a refused password.
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> started;
    if (row.joined && steam)
        opened.push_back(*row.joined);
    if (row.joined && !steam)
        started.push_back(game_arguments(*row.joined));
    EXPECT_EQ(world.platform.shell.opened, opened);
    EXPECT_TRUE(world.platform.shell.browser_opened.empty());
    ASSERT_EQ(world.platform.processes.started.size(), started.size());
    for (std::size_t i = 0; i < started.size(); ++i)
        EXPECT_EQ(world.platform.processes.started[i].arguments, started[i]);
}

const QString QUOTES = QStringLiteral("A senha não pode ter aspas.");

INSTANTIATE_TEST_SUITE_P(
    Table, LockedServer,
    ::testing::Values(
        LockedCase{"SteamPlain",
                   "steam",
                   QStringLiteral("segredo1"),
                   "",
                   {},
                   "steam://connect/" + ADDRESS + "/segredo1"},
        LockedCase{
            "NoSteamPlain", "nosteam", QStringLiteral("segredo1"), "", {}, std::string("segredo1")},
        LockedCase{"SteamServersPlainUri",
                   "steam",
                   QStringLiteral("segredo1"),
                   "steam://connect/198.51.100.2:27016",
                   {},
                   std::string("steam://connect/198.51.100.2:27016/segredo1")},
        LockedCase{"SteamQuotesRefused", "steam", QStringLiteral("x\";quit;\"y"), "", QUOTES,
                   std::nullopt},
        LockedCase{"NoSteamQuotesRefused", "nosteam", QStringLiteral("x\";quit;\"y"), "", QUOTES,
                   std::nullopt},
        LockedCase{"NoSteamSpaceRefused", "nosteam", QStringLiteral("a b"), "",
                   QStringLiteral("A senha não pode ter espaços, tabulações nem quebras de linha."),
                   std::nullopt},
        LockedCase{"SteamAccentRefused", "steam", QStringLiteral("á"), "",
                   QStringLiteral("A senha não pode ter acentos nem caracteres fora do ASCII."),
                   std::nullopt},
        LockedCase{"SteamSlashRefused", "steam", QStringLiteral("a%2Fb"), "",
                   QStringLiteral("A senha não pode ter / \\ % ? nem #."), std::nullopt},
        LockedCase{"NoSteamTooLongRefused", "nosteam", QString(65, QLatin1Char('k')), "",
                   QStringLiteral("A senha pode ter no máximo 64 bytes."), std::nullopt},
        LockedCase{"SteamCancel", "steam", std::nullopt, "", {}, std::nullopt},
        LockedCase{"NoSteamCancel", "nosteam", std::nullopt, "", {}, std::nullopt},
        // The empty text joins as a server without a password would.
        LockedCase{
            "SteamEmptyJoinsWithout", "steam", QString(), "", {}, "steam://connect/" + ADDRESS},
        LockedCase{"NoSteamEmptyJoinsWithout", "nosteam", QString(), "", {}, std::string()}),
    testing::RowName());

// The last part of this address, `lista`, is already a password, so the dialog is skipped although
// the lock check says the server is locked, and the address is opened unchanged.
TEST(LockedServer, AServerUriWithItsOwnPasswordAsksNothing) {
    World world;
    open_locked(world, "steam", nullptr);
    world.join(locked_server("steam://connect/198.51.100.2:27016/lista"));
    EXPECT_TRUE(world.desktop.password_dialogs.empty());
    EXPECT_EQ(world.platform.shell.opened,
              std::vector<std::string>{"steam://connect/198.51.100.2:27016/lista"});
}

TEST(LockedServer, AnOpenServerAsksNothing) {
    World world;
    // Opened without open_locked, so no lock check is set: the same record as in the other tests
    // now counts as open.
    world.open("nosteam");
    world.store_game();
    world.join(locked_server());
    EXPECT_TRUE(world.desktop.password_dialogs.empty());
    ASSERT_EQ(world.platform.processes.started.size(), 1U);
    EXPECT_EQ(world.platform.processes.started[0].arguments, game_arguments(""));
}

TEST(RememberedPassword, KeptInTheStoreAndReadByTheOtherEdition) {
    FakeCredentials store;
    World steam;
    open_locked(steam, "steam", &store);
    steam.desktop.next_password = PasswordAnswer{QStringLiteral("segredo1"), true};
    steam.join(locked_server());
    ASSERT_EQ(steam.desktop.password_dialogs.size(), 1U);
    EXPECT_TRUE(steam.desktop.password_dialogs[0].offered_remember);
    EXPECT_EQ(store.secrets, (std::map<std::string, std::string>{{KEY, "segredo1"}}));
    EXPECT_TRUE(steam.launcher->game().password_remembered(locked_server()));

    // Joined again without a dialog.
    steam.desktop.next_password.reset();
    // With no answer waiting, a dialog would count as cancelled and open nothing. The second
    // identical address therefore shows that the password came from the store.
    steam.join(locked_server());
    EXPECT_EQ(steam.desktop.password_dialogs.size(), 1U);
    EXPECT_EQ(steam.platform.shell.opened,
              std::vector<std::string>(2, "steam://connect/" + ADDRESS + "/segredo1"));

    // The other edition finds it under the same server's address.
    World nosteam;
    open_locked(nosteam, "nosteam", &store);
    nosteam.join(locked_server());
    EXPECT_TRUE(nosteam.desktop.password_dialogs.empty());
    ASSERT_EQ(nosteam.platform.processes.started.size(), 1U);
    EXPECT_EQ(nosteam.platform.processes.started[0].arguments, game_arguments("segredo1"));
    // The file is there, because open_locked stored the game for this edition, so settings() can
    // be read without a check. It holds the path but not the password.
    EXPECT_FALSE(nosteam.settings()->find("segredo1") != std::string::npos);
}

TEST(RememberedPassword, NotKeptUnlessAsked) {
    FakeCredentials store;
    World world;
    open_locked(world, "nosteam", &store);
    world.desktop.next_password = PasswordAnswer{QStringLiteral("segredo1"), false};
    world.join(locked_server());
    EXPECT_TRUE(store.secrets.empty());
    EXPECT_FALSE(world.launcher->game().password_remembered(locked_server()));
}

TEST(RememberedPassword, ForgottenItIsAskedAgain) {
    FakeCredentials store;
    store.secrets[KEY] = "segredo1";
    // A second server's secret shows that forgetting goes by address: the size falls from 2 to 1,
    // and this one is what remains.
    store.secrets["DuskPine Launcher/198.51.100.2:27016"] = "outra";
    World world;
    open_locked(world, "steam", &store);
    world.launcher->game().forget_password(locked_server());
    EXPECT_EQ(store.secrets.count(KEY), 0U);
    EXPECT_EQ(store.secrets.size(), 1U);
    world.join(locked_server());
    EXPECT_EQ(world.desktop.password_dialogs.size(), 1U);
    EXPECT_TRUE(world.platform.shell.opened.empty());
}

TEST(RememberedPassword, NoStoreNoBox) {
    FakeCredentials store;
    // Set before the window gets the store, so it never sees one that works. The password typed
    // must still serve this join, as the opened address shows.
    store.works = false;
    World world;
    open_locked(world, "steam", &store);
    // Even an answer that says "remember" keeps nothing where the box wasn't offered.
    world.desktop.next_password = PasswordAnswer{QStringLiteral("segredo1"), true};
    world.join(locked_server());
    ASSERT_EQ(world.desktop.password_dialogs.size(), 1U);
    EXPECT_FALSE(world.desktop.password_dialogs[0].offered_remember);
    EXPECT_TRUE(store.secrets.empty());
    EXPECT_FALSE(world.launcher->game().password_remembered(locked_server()));
    EXPECT_FALSE(world.launcher->game().password_command(locked_server()));
    EXPECT_EQ(world.platform.shell.opened,
              std::vector<std::string>{"steam://connect/" + ADDRESS + "/segredo1"});
}

TEST(RememberedPassword, ABrokenRememberedOneIsNotUsed) {
    FakeCredentials store;
    store.secrets[KEY] = "a;quit";
    World world;
    open_locked(world, "nosteam", &store);
    EXPECT_FALSE(world.launcher->game().password_command(locked_server()));
    world.join(locked_server());
    EXPECT_EQ(world.desktop.password_dialogs.size(), 1U);
    EXPECT_TRUE(world.platform.processes.started.empty());
}

using duskpine::testing::LogCapture;

TEST(PasswordKeptQuiet, NeitherLoggedNorCopiedWhenSteamFails) {
    LogCapture log;
    World world;
    open_locked(world, "steam", nullptr);
    // With both openers failing, the join runs through its whole chain: the shell, then the
    // browser, then the bare address on the clipboard.
    world.platform.shell.shell_works = false;
    world.platform.shell.browser_works = false;
    world.desktop.next_password = PasswordAnswer{QStringLiteral("segredo1"), false};
    world.join(locked_server());
    EXPECT_EQ(world.platform.shell.browser_opened,
              std::vector<std::string>{"steam://connect/" + ADDRESS + "/segredo1"});
    EXPECT_EQ(world.desktop.clipboard, QString::fromStdString(ADDRESS));
    // An empty log would let the loop below pass without looking at anything.
    ASSERT_FALSE(LogCapture::lines().isEmpty());
    for (const QString& line : LogCapture::lines())
        EXPECT_FALSE(line.contains(QStringLiteral("segredo1"))) << line.toStdString();
    for (const auto& box : world.desktop.boxes)
        EXPECT_FALSE(box.message.contains(QStringLiteral("segredo1")));
}

struct MenuCase {
    const char* name;
    bool remembered;
    // In the order of the menu, with the copy item first, since the test triggers the first entry
    // by its text.
    QStringList texts; // the items about the password and the connect command
    QString copied;    // what "Copiar comando connect" copies
};

DUSKPINE_ROW_PRINTS_ITS_NAME(MenuCase)

class PasswordMenu : public ::testing::TestWithParam<MenuCase> {};

// Compares the whole text, because `Copiar comando connect` is also the start of the item that
// ends in `(com senha)`. Returns null when no item matches.
QAction* item(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

TEST_P(PasswordMenu, SaysWhenTheCommandCarriesThePassword) {
    const MenuCase& row = GetParam();
    FakeCredentials store;
    if (row.remembered)
        store.secrets[KEY] = "segredo1";
    World world;
    open_locked(world, "steam", &store);
    GameActions& game = world.launcher->game();

    QWidget owner;
    server_list::CardMenu menu(&owner);
    menu.set_facts([&game](const server_list::ServerRecord& record) {
        server_list::MenuFacts facts;
        facts.password_remembered = game.password_remembered(record);
        return facts;
    });
    menu.set_password_command(
        [&game](const server_list::ServerRecord& record) { return game.password_command(record); });
    QSignalSpy copied(&menu, &server_list::CardMenu::copy_requested);
    QSignalSpy forget(&menu, &server_list::CardMenu::forget_password_requested);
    std::unique_ptr<QMenu> made(menu.make(locked_server()));
    QStringList texts;
    for (const QAction* action : made->actions()) {
        // The menu's other items are left out of the comparison. An item that has both words is
        // added once, so `Copiar comando connect (com senha)` is one entry.
        if (action->text().contains(QStringLiteral("connect")) ||
            action->text().contains(QStringLiteral("senha")))
            texts << action->text();
        // Nothing a screen reader or a tooltip says holds the password.
        EXPECT_FALSE(action->toolTip().contains(QStringLiteral("segredo1")));
        EXPECT_FALSE(action->text().contains(QStringLiteral("segredo1")));
    }
    EXPECT_FALSE(made->accessibleName().contains(QStringLiteral("segredo1")));
    EXPECT_EQ(texts, row.texts);

    item(*made, row.texts.constFirst())->trigger();
    ASSERT_EQ(copied.count(), 1);
    EXPECT_EQ(copied.at(0).at(0).toString(), row.copied);
    if (!row.remembered)
        return;
    item(*made, QStringLiteral("Esquecer senha"))->trigger();
    ASSERT_EQ(forget.count(), 1);
    // The menu only reports the wish, together with the server's record; the secret goes when the
    // test passes that record on to forget_password.
    game.forget_password(forget.at(0).at(0).value<server_list::ServerRecord>());
    EXPECT_TRUE(store.secrets.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PasswordMenu,
    ::testing::Values(MenuCase{"NoneRemembered",
                               false,
                               {QStringLiteral("Copiar comando connect")},
                               QStringLiteral("connect 203.0.113.7:27015")},
                      MenuCase{"Remembered",
                               true,
                               {QStringLiteral("Copiar comando connect (com senha)"),
                                QStringLiteral("Esquecer senha")},
                               QStringLiteral("connect 203.0.113.7:27015; password segredo1")}),
    testing::RowName());

} // namespace
} // namespace duskpine
