// A card's menu through the real window: its items and their states for an online, an offline
// and an address-less card, what each item puts on the clipboard, the keys that open it, and
// Ctrl+C on a card.

#include "core/server_list/document.h"
#include "gui/cards/card_list.h"
#include "gui/cards/server_card.h"
#include "gui/game/game_actions.h"
#include "gui/widgets/flat_button.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

using duskpine::Launcher;
using duskpine::server_list::CardList;
using duskpine::server_list::ServerCard;
using duskpine::server_list::ServerRecord;

duskpine::Endpoint closed_port() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    return endpoint;
}

QStringList texts_of(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << action->text();
    return texts;
}

QAction* item(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
}

QMenu* open_menu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The window with three cards: online, offline, and online without an address.
class CardMenu : public ::testing::Test {
protected:
    CardMenu() : launcher(duskpine::Edition::steam, closed_port(), platform.services, desktop) {
        QSignalSpy shown(&launcher, &Launcher::outcome_shown);
        launcher.show();
        launcher.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&launcher));
        if (shown.isEmpty())
            shown.wait(duskpine::testing::EVENT_WAIT_MS);
        auto read = duskpine::server_list::read_document(
            R"({"top": [{"name": "Arena Norte", "address": "127.0.0.1:27015", "online": true},
                        {"name": "Arena Sul", "address": "127.0.0.1:27016", "online": false},
                        {"name": "Sem Endereço", "online": true}]})");
        EXPECT_TRUE(read.has_value());
        launcher.render(read.value_or(duskpine::server_list::ServerListDocument{}));
    }

    ~CardMenu() override {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    ServerCard* card(int index) { return launcher.cards()->card(index); }

    // A right-click in the middle of the card's widget at `where` (the card or its button).
    QMenu* right_click(QWidget* where) {
        const QPoint inside = where->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, where->mapToGlobal(inside));
        QApplication::sendEvent(where, &event);
        return open_menu();
    }

    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    Launcher launcher;
};

TEST_F(CardMenu, ItemsAndTheirStatesFollowTheCard) {
    struct Row {
        const char* name;
        int index;
        bool play;
        bool copy_address;
        const char* address; // what "Copiar endereço" puts on the clipboard
        const char* server;  // what "Copiar nome" puts there
    };
    const Row rows[] = {
        {"online", 0, true, true, "127.0.0.1:27015", "Arena Norte"},
        {"offline", 1, false, true, "127.0.0.1:27016", "Arena Sul"},
        {"no address", 2, true, false, nullptr, "Sem Endereço"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QPointer<QMenu> menu = right_click(card(row.index));
        ASSERT_TRUE(menu);
        EXPECT_EQ(texts_of(*menu),
                  QStringList({QStringLiteral("Jogar agora"), QStringLiteral("Copiar endereço"),
                               QStringLiteral("Copiar comando connect"),
                               QStringLiteral("Copiar nome"), QStringLiteral("Favoritar"),
                               QStringLiteral("Ver jogadores"), QStringLiteral("Recentes")}));
        // Only a server that can be asked shows its players; none here is full or watched.
        EXPECT_EQ(item(*menu, QStringLiteral("Ver jogadores"))->isEnabled(),
                  row.play && row.copy_address);
        EXPECT_EQ(item(*menu, QStringLiteral("Jogar agora"))->isEnabled(), row.play);
        EXPECT_EQ(item(*menu, QStringLiteral("Copiar endereço"))->isEnabled(), row.copy_address);
        EXPECT_EQ(item(*menu, QStringLiteral("Copiar comando connect"))->isEnabled(),
                  row.copy_address);
        EXPECT_EQ(item(*menu, QStringLiteral("Favoritar"))->isEnabled(), row.copy_address);
        EXPECT_TRUE(item(*menu, QStringLiteral("Copiar nome"))->isEnabled());
        // Nothing joined yet.
        EXPECT_FALSE(item(*menu, QStringLiteral("Recentes"))->isEnabled());

        if (row.address) {
            desktop.clipboard.reset();
            item(*menu, QStringLiteral("Copiar endereço"))->trigger();
            EXPECT_EQ(desktop.clipboard, QString::fromUtf8(row.address));
            desktop.clipboard.reset();
            item(*menu, QStringLiteral("Copiar comando connect"))->trigger();
            EXPECT_EQ(desktop.clipboard,
                      QStringLiteral("connect ") + QString::fromUtf8(row.address));
        }
        desktop.clipboard.reset();
        item(*menu, QStringLiteral("Copiar nome"))->trigger();
        EXPECT_EQ(desktop.clipboard, QString::fromUtf8(row.server));
        // Copying needs no failed attempt to join first, and opens nothing.
        EXPECT_TRUE(platform.shell.opened.empty());
        EXPECT_TRUE(desktop.boxes.empty());
        menu->close();
        // The menu goes away with its last use.
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 1000));
    }
}

// The console's command only for a text that reads as an address: anything else would reach
// the game's console as a command of its own.
TEST_F(CardMenu, ConnectCommandOnlyForWhatReadsAsAnAddress) {
    struct Row {
        const char* name;
        const char* address;
        bool offered;
    };
    const Row rows[] = {
        {"a second command", "1.2.3.4;quit", false},
        {"a game option", "-dev", false},
        {"a word after the address", "1.2.3.4 +quit", false},
        {"address and port", "1.2.3.4:27015", true},
        {"a host name", "cs.example.com", true},
    };
    duskpine::server_list::ServerListDocument document;
    for (const Row& row : rows) {
        ServerRecord record;
        record.name = row.name;
        record.address = row.address;
        record.online = true;
        document.top.push_back(record);
    }
    launcher.render(document);
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        QPointer<QMenu> menu = right_click(card(i));
        ASSERT_TRUE(menu);
        // The address itself can always be copied.
        EXPECT_TRUE(item(*menu, QStringLiteral("Copiar endereço"))->isEnabled());
        QAction* command = item(*menu, QStringLiteral("Copiar comando connect"));
        ASSERT_TRUE(command);
        EXPECT_EQ(command->isEnabled(), row.offered);
        if (row.offered) {
            desktop.clipboard.reset();
            command->trigger();
            EXPECT_EQ(desktop.clipboard,
                      QStringLiteral("connect ") + QString::fromUtf8(row.address));
        }
        menu->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 1000));
    }
}

// One server written two ways by the list: its star is the same on each card, whichever one
// it was set or taken off on.
TEST_F(CardMenu, TheStarFindsItsServerWhicheverWayTheListWritesItsAddress) {
    auto read = duskpine::server_list::read_document(
        R"({"top": [{"name": "Com Espaços", "address": " 127.0.0.1:27015 ", "online": true},
                    {"name": "Mapeado", "address": "[::ffff:127.0.0.1]:27015", "online": true},
                    {"name": "Outro", "address": "127.0.0.1:27016", "online": true}]})");
    ASSERT_TRUE(read.has_value());
    launcher.render(*read);
    ServerCard* spaced = card(0);
    ASSERT_FALSE(spaced->favourite());
    QTest::mouseClick(spaced, Qt::LeftButton, {}, spaced->view().star.rect.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return spaced->favourite(); }, 2000));
    EXPECT_EQ(launcher.favourites().keys(), std::vector<std::string>{"127.0.0.1:27015"});
    EXPECT_TRUE(card(1)->favourite());
    EXPECT_FALSE(card(2)->favourite());

    // Taken off on the other writing's card: off on both.
    QPointer<QMenu> menu = right_click(card(1));
    ASSERT_TRUE(menu);
    QAction* remove = item(*menu, QStringLiteral("Remover dos favoritos"));
    ASSERT_TRUE(remove);
    remove->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card(1)->favourite(); }, 2000));
    EXPECT_EQ(launcher.favourites().size(), 0u);
    EXPECT_FALSE(card(0)->favourite());
}

TEST_F(CardMenu, PlayIsTheButtonsAction) {
    QSignalSpy played(launcher.cards(), &CardList::play_requested);
    QSignalSpy joined(&launcher.game(), &duskpine::GameActions::join_finished);
    QMenu* menu = right_click(card(0));
    ASSERT_TRUE(menu);
    item(*menu, QStringLiteral("Jogar agora"))->trigger();
    // Delivered after the menu's own handling, like the button's press.
    EXPECT_EQ(played.count(), 0);
    ASSERT_TRUE(played.wait(2000));
    EXPECT_EQ(played.at(0).at(0).value<ServerRecord>().address, "127.0.0.1:27015");
    // The window joins as it does from the button: through Steam in this edition (the shell
    // is asked off the UI thread, so the join's end is waited for).
    ASSERT_TRUE(!joined.isEmpty() || joined.wait(5000));
    EXPECT_EQ(platform.shell.opened, std::vector<std::string>{"steam://connect/127.0.0.1:27015"});
}

// A joined server as the list had it then.
ServerRecord joined_then(const std::string& name, const std::string& address) {
    ServerRecord record;
    record.name = name;
    record.address = address;
    record.online = true;
    return record;
}

TEST_F(CardMenu, RecentesListsTheServersJoinedLastAndJoinsOneAsItsCardWould) {
    launcher.remember_joined(joined_then("Arena Norte (antigo)", "127.0.0.1:27015"));
    launcher.remember_joined(joined_then("Arena Sul", "127.0.0.1:27016"));
    launcher.remember_joined(joined_then("Sumiu & Cia\nNova", "127.0.0.1:27099"));
    QPointer<QMenu> menu = right_click(card(2));
    ASSERT_TRUE(menu);
    QAction* recent = item(*menu, QStringLiteral("Recentes"));
    ASSERT_TRUE(recent && recent->menu());
    EXPECT_TRUE(recent->isEnabled());
    // Most recent first, with the name each had then, as plain text on one line.
    EXPECT_EQ(texts_of(*recent->menu()),
              QStringList({QStringLiteral("Sumiu && Cia Nova \u2014 127.0.0.1:27099"),
                           QStringLiteral("Arena Sul \u2014 127.0.0.1:27016"),
                           QStringLiteral("Arena Norte (antigo) \u2014 127.0.0.1:27015")}));
    // Only a server the list still has online can be joined: the others' cards can't be.
    const QList<QAction*> servers = recent->menu()->actions();
    EXPECT_FALSE(servers[0]->isEnabled()) << "no longer listed";
    EXPECT_FALSE(servers[1]->isEnabled()) << "offline";
    EXPECT_TRUE(servers[2]->isEnabled());

    QSignalSpy played(launcher.cards(), &CardList::play_requested);
    QSignalSpy joined(&launcher.game(), &duskpine::GameActions::join_finished);
    servers[2]->trigger();
    ASSERT_TRUE(played.wait(2000));
    // The list's own record, as its card's button hands it on.
    EXPECT_EQ(played.at(0).at(0).value<ServerRecord>().name, "Arena Norte");
    ASSERT_TRUE(!joined.isEmpty() || joined.wait(5000));
    EXPECT_EQ(platform.shell.opened, std::vector<std::string>{"steam://connect/127.0.0.1:27015"});
    menu->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 1000));

    // Ten at most, the newest first.
    for (int port = 27100; port < 27111; ++port)
        launcher.remember_joined(
            joined_then("Servidor " + std::to_string(port), "127.0.0.1:" + std::to_string(port)));
    menu = right_click(card(0));
    ASSERT_TRUE(menu);
    const QStringList ten = texts_of(*item(*menu, QStringLiteral("Recentes"))->menu());
    ASSERT_EQ(ten.size(), 10);
    EXPECT_EQ(ten.front(), QStringLiteral("Servidor 27110 \u2014 127.0.0.1:27110"));
}

TEST_F(CardMenu, RightClickOnAnOfflineCardsDisabledButtonOpensItsMenu) {
    QMenu* menu = right_click(card(1)->play_button());
    ASSERT_TRUE(menu);
    EXPECT_FALSE(item(*menu, QStringLiteral("Jogar agora"))->isEnabled());
}

TEST_F(CardMenu, MenuKeyAndShiftF10OpenItFromTheKeyboardWithRealMenuItems) {
    struct Keys {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Keys& keys : {Keys{"Menu", Qt::Key_Menu, Qt::NoModifier},
                             Keys{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(keys.name);
        duskpine::FlatButton* button = card(0)->play_button();
        // The window is active again once the last menu has gone.
        launcher.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&launcher));
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 1000));
        QTest::keyClick(button, keys.key, keys.modifiers);
        QPointer<QMenu> menu = open_menu();
        ASSERT_TRUE(menu);
        // Screen readers see seven menu items.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
        ASSERT_TRUE(accessible);
        ASSERT_EQ(accessible->childCount(), 7);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(accessible->child(i)->role(), QAccessible::MenuItem);
        EXPECT_EQ(accessible->child(1)->text(QAccessible::Name), QStringLiteral("Copiar endereço"));

        // The first item is selected; Down and Enter take the address.
        EXPECT_EQ(menu->activeAction(), item(*menu, QStringLiteral("Jogar agora")));
        desktop.clipboard.reset();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_EQ(desktop.clipboard, QStringLiteral("127.0.0.1:27015"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 1000));
    }
}

TEST_F(CardMenu, CtrlCOnAFocusedCardCopiesItsAddress) {
    duskpine::FlatButton* button = card(0)->play_button();
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(desktop.clipboard, QStringLiteral("127.0.0.1:27015"));

    // A card without an address leaves the clipboard alone.
    desktop.clipboard.reset();
    duskpine::FlatButton* no_address = card(2)->play_button();
    no_address->setFocus(Qt::TabFocusReason);
    QTest::keyClick(no_address, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(desktop.clipboard.has_value());
}

TEST_F(CardMenu, AMenuOutlivesTheListThatOpenedIt) {
    QPointer<QMenu> menu = right_click(card(0));
    ASSERT_TRUE(menu);
    // A refresh replaces every card while the menu is open.
    launcher.render(duskpine::server_list::ServerListDocument{});
    ASSERT_TRUE(menu);
    item(*menu, QStringLiteral("Copiar endereço"))->trigger();
    EXPECT_EQ(desktop.clipboard, QStringLiteral("127.0.0.1:27015"));
}

} // namespace

namespace {

TEST_F(CardMenu, AHugeNameReachesTheMenuCutLikeTheCards) {
    duskpine::server_list::ServerListDocument document;
    ServerRecord record;
    record.name = std::string(std::size_t{10} * 1024 * 1024, 'N');
    record.address = "127.0.0.1:27015";
    record.online = true;
    document.top.push_back(record);
    launcher.render(document);

    QPointer<QMenu> menu = right_click(card(0));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->accessibleName(), duskpine::server_list::shown_name(record));
    EXPECT_LE(menu->accessibleName().size(), duskpine::server_list::SHOWN_CHARACTERS + 1);
    // Copying still takes the whole name.
    item(*menu, QStringLiteral("Copiar nome"))->trigger();
    EXPECT_EQ(desktop.clipboard->size(), static_cast<qsizetype>(record.name.size()));
}

} // namespace
