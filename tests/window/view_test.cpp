// The player's view of the list through the real window: the bar's search, toggles and order,
// the count line, what a refresh and a restart keep, the star, the recent servers, the copy
// confirmation and the double-click.

#include "core/server_list/document.h"
#include "core/settings/favourites.h"
#include "core/settings/view_choices.h"
#include "gui/cards/card_list.h"
#include "gui/cards/filter_bar.h"
#include "gui/cards/server_card.h"
#include "gui/game/game_actions.h"
#include "gui/widgets/flat_button.h"
#include "gui/widgets/status_line.h"
#include "gui/widgets/theme.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using duskpine::Launcher;
using duskpine::server_list::FilterBar;
using duskpine::server_list::Order;
using duskpine::server_list::ServerCard;
using duskpine::server_list::ServerListDocument;
using duskpine::server_list::ViewChoices;

// Windows here begin with a failed fetch from this loopback address, so the servers on show come
// from the test's own render() calls.
duskpine::Endpoint closed_port() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    return endpoint;
}

// Goes through the real reader, so the tests' JSON has to be a valid document. A failed read is
// reported and gives an empty list, and the test carries on instead of reading a missing value.
ServerListDocument list(const char* json) {
    auto read = duskpine::server_list::read_document(json);
    EXPECT_TRUE(read.ok()) << read.error();
    return read ? *read : ServerListDocument{};
}

// Three cases in ranking order: partly full and online (3 of 20), empty and online (0 of 20), full
// and offline (20 of 20). Card indexes 0, 1 and 2 match positions 1, 2 and 3 as long as nothing is
// filtered or reordered.
const char* const THREE = R"({"refresh_seconds": 30, "top": [
    {"name": "Arena São Paulo", "address": "127.0.0.1:27015", "map": "de_dust2",
     "players": 3, "max_players": 20, "online": true},
    {"name": "Clã Norte", "address": "127.0.0.1:27016", "map": "de_inferno",
     "players": 0, "max_players": 20, "online": true},
    {"name": "Lotado", "address": "127.0.0.1:27017", "map": "cs_office",
     "players": 20, "max_players": 20, "online": false}]})";

// Holds one window at a time over a platform and a desktop that last the whole test. What one
// window stores is therefore there for the next, which is how the restart tests work.
class View : public ::testing::Test {
protected:
    View() { start(); }
    // A context menu may still be open when a test ends. This body runs before the members are
    // destroyed, so the menu is closed while its window still exists.
    ~View() override {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    // A window as a start of the program makes it, with its first fetch failed.
    void start() {
        launcher = std::make_unique<Launcher>(duskpine::Edition::steam, closed_port(),
                                              platform.services, desktop);
        // Has to exist before show(), as the first fetch may end while the code below waits for
        // the window to become active.
        QSignalSpy shown(launcher.get(), &Launcher::outcome_shown);
        launcher->show();
        launcher->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(launcher.get()));
        // The wait for the active window runs the event loop, so the outcome may already be in.
        // QSignalSpy::wait() counts just new emissions, and without this check it would run to its
        // timeout and fail.
        if (shown.isEmpty()) {
            EXPECT_TRUE(shown.wait(duskpine::testing::EVENT_WAIT_MS));
        }
    }
    void restart() {
        // The old window must be gone before the new one is made. Assigning in start() alone would
        // build the second while the first still lived, before the first had written what it saves
        // at its end.
        launcher.reset();
        start();
    }

    // Looked up through the launcher at each call, so it stays right after a restart. A reference
    // kept across restart() would dangle.
    FilterBar& bar() const { return *launcher->filter_bar(); }
    // The names of the cards shown, in order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int i = 0; i < launcher->cards()->count(); ++i) {
            // An index without a card is skipped, so the result can be shorter than count().
            if (ServerCard* card = launcher->cards()->card(i))
                out.push_back(card->record().name);
        }
        return out;
    }
    // Typed a character at a time, accents too (QTest's own typing knows ASCII only).
    void type_search(const QString& text) const {
        // Adds to the text already in the field, so a second search needs a clear() first. Focus
        // given this way doesn't select the old text.
        bar().search()->setFocus();
        for (const QChar c : text) {
            // The line edit inserts the event's text, not its key, so an unknown key with "ã" as
            // its text types "ã".
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(bar().search(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(bar().search(), &release);
        }
    }
    // From the keyboard, as a player without a mouse would: the list's entry is Tab-reachable.
    void choose_order(Order order) const {
        // Takes an entry's index in the box to be the numeric value of its Order, so the two must
        // stay in the same sequence. At most one of the loops runs: Down while the index is too
        // low, Up while it is too high.
        QComboBox* box = bar().order();
        box->setFocus(Qt::TabFocusReason);
        while (box->currentIndex() < static_cast<int>(order))
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > static_cast<int>(order))
            QTest::keyClick(box, Qt::Key_Up);
    }
    // Inside the test platform's own appdata, in UTF-8, which is why callers turn it into a path
    // with u8path().
    std::string folder() const { return platform.appdata + "/DuskPine Launcher"; }
    // Sends the event straight to the widget and returns the popup then open, or null when there
    // is none. The menu must be open without blocking by the time sendEvent() returns, so callers
    // check the pointer before they use it.
    QMenu* right_click(QWidget* where) const {
        const QPoint inside = where->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, where->mapToGlobal(inside));
        QApplication::sendEvent(where, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Declared before the launcher on purpose: members are destroyed in reverse order, so the
    // window goes first and the platform and desktop it was built with outlive it.
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    std::unique_ptr<Launcher> launcher;
};

TEST_F(View, TheBarSearchesAndCountsWithoutTouchingTheStatusLine) {
    EXPECT_EQ(bar().search()->placeholderText(), QStringLiteral("Buscar servidor ou mapa"));
    launcher->render(list(THREE));
    // Kept to compare after the search: the "1 de 3" text belongs to the bar's count line and must
    // not replace the status.
    const QString status = launcher->status()->text();
    EXPECT_TRUE(bar().count()->text().isEmpty());

    // Plain "sao" has to find "São", so both case and accents are ignored in the match.
    type_search(QStringLiteral("sao"));
    EXPECT_EQ(names(), std::vector<std::string>({"Arena São Paulo"}));
    EXPECT_EQ(bar().count()->text(), QStringLiteral("1 de 3 servidores"));
    EXPECT_EQ(launcher->status()->text(), status);
    // The card keeps its place in the service's ranking.
    EXPECT_EQ(launcher->cards()->card(0)->position(), 1);

    // The map, the accents the other way round, and the address.
    bar().search()->clear();
    // Here the accent and the capitals are in the search and not in the data: "INFÉRNO" finds the
    // map "de_inferno".
    type_search(QStringLiteral("INFÉRNO"));
    EXPECT_EQ(names(), std::vector<std::string>({"Clã Norte"}));
    bar().search()->clear();
    type_search(QStringLiteral(":27017"));
    EXPECT_EQ(names(), std::vector<std::string>({"Lotado"}));
    // The one card shown is at index 0 but still has position 3: filtering doesn't renumber.
    EXPECT_EQ(launcher->cards()->card(0)->position(), 3);
}

// A server without a name or a map is found by what its card shows in their place, and joined
// it is remembered by that name; one whose name the list sent empty shows and finds nothing.
TEST_F(View, AMissingNameOrMapIsFoundAndRememberedAsTheCardShowsIt) {
    launcher->render(list(R"({"top": [
        {"address": "127.0.0.1:27015", "online": true},
        {"name": "", "map": "", "address": "127.0.0.1:27016", "online": true},
        {"name": "Arena", "map": "de_dust2", "address": "127.0.0.1:27017", "online": true}]})"));
    // Positions identify the cards here, since the first two records have no name of their own to
    // compare.
    const auto shown = [&] {
        std::vector<int> positions;
        positions.reserve(static_cast<std::size_t>(launcher->cards()->count()));
        for (int i = 0; i < launcher->cards()->count(); ++i)
            positions.push_back(launcher->cards()->card(i)->position());
        return positions;
    };
    type_search(QStringLiteral("servidor duskpine"));
    // Only the record with no "name" key answers to the default name. The second one, whose name
    // is an empty string, must stay out although it has no visible name either.
    EXPECT_EQ(shown(), std::vector<int>({1}));
    EXPECT_EQ(launcher->cards()->card(0)->view().name.text, QStringLiteral("Servidor DuskPine"));
    bar().search()->clear();
    // Typed without its accent. It finds the first record by the text shown for its missing map,
    // and again not the second, whose map is an empty string.
    type_search(QStringLiteral("indisponivel"));
    EXPECT_EQ(shown(), std::vector<int>({1}));
    bar().search()->clear();

    QSignalSpy joined(&launcher->game(), &duskpine::GameActions::join_finished);
    QTest::mouseClick(launcher->cards()->card(0)->play_button(), Qt::LeftButton);
    // The join may finish during the click, and wait() sees just later signals, so the spy is
    // checked before waiting.
    ASSERT_TRUE(!joined.isEmpty() || joined.wait(5000));
    ASSERT_EQ(launcher->recent().entries().size(), 1u);
    EXPECT_EQ(launcher->recent().entries().front().name, "Servidor DuskPine");
}

// The count line shows in its own 9-point font once it has a text, and keeps one height with
// or without it, so the cards below don't move when it comes and goes.
TEST_F(View, TheCountLineComesAndGoesWithoutMovingTheCards) {
    launcher->render(list(THREE));
    // Lets the layout settle, so the height and top measured next are final and can be compared
    // later.
    QCoreApplication::processEvents();
    QLabel* count = bar().count();
    // Measured in the window's coordinates, so a shift of any parent between the window and the
    // cards would show up too.
    const auto cards_top = [&] { return launcher->cards()->mapTo(launcher.get(), QPoint()).y(); };
    const int height = count->height();
    const int top = cards_top();
    ASSERT_TRUE(count->text().isEmpty());
    EXPECT_GT(height, 0);

    type_search(QStringLiteral("arena"));
    QCoreApplication::processEvents();
    EXPECT_EQ(count->text(), QStringLiteral("1 de 3 servidores"));
    EXPECT_EQ(count->font().pointSize(), 9);
    EXPECT_FALSE(count->font().bold());
    // The label's height, taken while it was empty, equals one line of the font it now uses. A
    // line reserved in another font size would fail here or move the cards.
    EXPECT_EQ(count->fontMetrics().height(), height);
    EXPECT_EQ(count->height(), height);
    EXPECT_EQ(cards_top(), top);

    // Five presses for the five letters of "arena", so the search empties through the keyboard and
    // the count line goes with it.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(bar().search(), Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_TRUE(count->text().isEmpty());
    EXPECT_EQ(count->height(), height);
    EXPECT_EQ(cards_top(), top);
}

TEST_F(View, TheBarIsOneRowThatFitsTheLeastWindow) {
    launcher->render(list(THREE));
    type_search(QStringLiteral("arena"));
    launcher->resize(launcher->minimumSize());
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->size() == launcher->minimumSize(); }, 2000));
    QCoreApplication::processEvents();
    const std::vector<QWidget*> parts = {bar().search(),      bar().hide_full(),
                                         bar().hide_empty(),  bar().favourites_only(),
                                         bar().recent_only(), bar().order()};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect rect = parts[i]->geometry();
        EXPECT_TRUE(bar().rect().contains(rect));
        EXPECT_GE(rect.width(), parts[i]->minimumSizeHint().width());
        // One row, side by side, left to right.
        const int middle = parts[0]->geometry().center().y();
        EXPECT_LE(rect.top(), middle);
        EXPECT_GE(rect.bottom(), middle);
        if (i > 0) {
            EXPECT_GT(rect.left(), parts[i - 1]->geometry().right());
        }
    }
    // The count line has room for its whole text.
    EXPECT_EQ(bar().count()->text(), QStringLiteral("1 de 3 servidores"));
    EXPECT_GE(bar().count()->width(),
              bar().count()->fontMetrics().horizontalAdvance(bar().count()->text()));
    // And the bar's parts are reached with Tab, from the search on.
    for (QWidget* part : parts)
        EXPECT_NE(part->focusPolicy() & Qt::TabFocus, 0);
    // The search in the status line's font, the rest in the game button's, the order box
    // included, though it takes its font from the bar.
    EXPECT_EQ(parts[0]->font(), duskpine::theme::font(10));
    for (std::size_t i = 1; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parts[i]->font(), duskpine::theme::font(9, true));
    }
    // So does its drop-down list, which it builds when first asked for it.
    EXPECT_EQ(bar().order()->view()->font(), duskpine::theme::font(9, true));
}

TEST_F(View, CtrlFFocusesTheSearchAndEscEmptiesIt) {
    launcher->render(list(THREE));
    // Focus starts away from the search, so the wait below can't pass unless Ctrl+F moves it.
    launcher->refresh_button()->setFocus();
    QTest::keyClick(launcher.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar().search()->hasFocus(); }, 2000));
    // Plain letters, so QTest's own typing will do; "cla" finds "Clã Norte".
    QTest::keyClicks(bar().search(), QStringLiteral("cla"));
    EXPECT_EQ(names().size(), 1u);
    QTest::keyClick(bar().search(), Qt::Key_Escape);
    EXPECT_TRUE(bar().search()->text().isEmpty());
    // Esc must clear the filter along with the text, or the field would be empty over a list still
    // cut to one card.
    EXPECT_EQ(names().size(), 3u);
    EXPECT_TRUE(bar().count()->text().isEmpty());
}

TEST_F(View, TogglesAndOrdersFromTheBar) {
    launcher->render(list(THREE));
    // A row presses a toggle, picks an order, or both. A null toggle leaves the buttons alone, and
    // Order::ranking leaves the box as the reset put it.
    struct Row {
        const char* name;
        duskpine::FlatButton* (FilterBar::*toggle)() const;
        Order order;
        std::vector<std::string> names;
    };
    // From THREE: hiding full servers drops "Lotado" (20 of 20), hiding empty ones drops "Clã
    // Norte" (0 of 20), and ordering by players gives 20, 3, 0.
    const Row rows[] = {
        {"hide full", &FilterBar::hide_full, Order::ranking, {"Arena São Paulo", "Clã Norte"}},
        {"hide empty", &FilterBar::hide_empty, Order::ranking, {"Arena São Paulo", "Lotado"}},
        {"players, most first",
         nullptr,
         Order::players,
         {"Lotado", "Arena São Paulo", "Clã Norte"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The bar's controls and the list's choices are both put back, so a toggle pressed in one
        // row doesn't filter the next.
        bar().set_choices(ViewChoices());
        launcher->set_view_choices(ViewChoices());
        if (row.toggle)
            QTest::mouseClick((bar().*row.toggle)(), Qt::LeftButton);
        if (row.order != Order::ranking)
            choose_order(row.order);
        EXPECT_EQ(names(), row.names);
    }
    // The full server shown first keeps its "#3".
    EXPECT_EQ(launcher->cards()->card(0)->position(), 3);
}

// A view changed far down a long list has widgets only for the cards near what is shown: the
// jump back to the top comes while the new list isn't laid out yet, when every card still
// sits at the top.
TEST_F(View, AViewChangedFarDownALongListMakesOnlyTheCardsNearTheView) {
    constexpr int servers = 600;
    std::string json = R"({"top": [)";
    for (int i = 0; i < servers; ++i) {
        // Players run 0 to 6 over and over, so ordering by players moves servers from all along
        // the list. The ports, 20000 to 20599, keep the addresses distinct.
        json += (i > 0 ? "," : "") + std::string(R"({"name": "S)") + std::to_string(i) +
                R"(", "address": "127.0.0.1:)" + std::to_string(20000 + i) + R"(", "players": )" +
                std::to_string(i % 7) + R"(, "max_players": 9})";
    }
    launcher->render(list((json + "]}").c_str()));
    auto* area = launcher->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // Halfway down, so the view is far from the top when the order changes.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    // Counts the card widgets that exist, not the servers: 600 servers should have fewer than 150
    // widgets.
    const auto made = [&] { return launcher->cards()->findChildren<ServerCard*>().size(); };
    const auto near_view = made();
    ASSERT_LT(near_view, servers / 4);

    ViewChoices players;
    players.order = Order::players;
    launcher->set_view_choices(players);
    // Checked straight after the change, with no events processed in between, because the moment
    // before the layout is the one under test. Processing events first would hide cards made too
    // early.
    EXPECT_LT(made(), servers / 4);
    // Back to the ranking as well, since this change goes through the same moment with another
    // order. Cards left over from the first change would count here too.
    launcher->set_view_choices(ViewChoices());
    EXPECT_LT(made(), servers / 4);
}

// A new view starts at its top, wherever the server at the top of the old one went.
TEST_F(View, ANewViewStartsAtItsTop) {
    std::string json = R"({"top": [)";
    for (int i = 0; i < 60; ++i) {
        // Server i has i players, so ordering by players exactly reverses the list: "S59" comes
        // first and "S0" last.
        json += (i > 0 ? "," : "") + std::string(R"({"name": "S)") + std::to_string(i) +
                R"(", "address": "127.0.0.1:)" + std::to_string(21000 + i) + R"(", "players": )" +
                std::to_string(i) + R"(, "max_players": 99})";
    }
    launcher->render(list((json + "]}").c_str()));
    auto* area = launcher->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->verticalScrollBar()->value(), 0);
    // "S0", at the top, goes last with the most players first.
    ViewChoices players;
    players.order = Order::players;
    launcher->set_view_choices(players);
    // Following "S0" to its new place would have scrolled to the end. The value has to be 0 at
    // once, without waiting for a layout.
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    EXPECT_EQ(launcher->cards()->card(0)->record().name, "S59");
}

TEST_F(View, ARefreshKeepsTheChoices) {
    launcher->render(list(THREE));
    type_search(QStringLiteral("arena"));
    QTest::mouseClick(bar().hide_empty(), Qt::LeftButton);
    choose_order(Order::players);
    // Taken once the search, the toggle and the order are all set, to be compared with both the
    // window and the bar after the new list.
    const ViewChoices before = launcher->view_choices();

    launcher->render(list(R"({"top": [
        {"name": "Arena Nova", "address": "127.0.0.1:27020", "players": 1, "max_players": 9,
         "online": true},
        {"name": "Arena Vazia", "address": "127.0.0.1:27021", "players": 0, "max_players": 9,
         "online": true},
        {"name": "Arena São Paulo", "address": "127.0.0.1:27015", "players": 5,
         "max_players": 20, "online": true},
        {"name": "Outro", "address": "127.0.0.1:27022", "players": 7, "max_players": 9,
         "online": true}]})"));
    EXPECT_EQ(launcher->view_choices(), before);
    EXPECT_EQ(bar().choices(), before);
    // "Arena Vazia" has no players and "Outro" doesn't match "arena". The two left are ordered by
    // players, 5 before 1, against their order in the list.
    EXPECT_EQ(names(), std::vector<std::string>({"Arena São Paulo", "Arena Nova"}));
    EXPECT_EQ(bar().count()->text(), QStringLiteral("2 de 4 servidores"));
}

TEST_F(View, TheChoicesSurviveARestartAndADamagedFileIsIgnored) {
    launcher->render(list(THREE));
    type_search(QStringLiteral("clã"));
    QTest::mouseClick(bar().hide_full(), Qt::LeftButton);
    choose_order(Order::ping);
    const ViewChoices chosen = launcher->view_choices();
    // Written a moment after the last change, or at the end at the latest.
    restart();
    // Read before any list is rendered, so the choices can only have come from what the last
    // window stored.
    EXPECT_EQ(bar().choices(), chosen);
    EXPECT_EQ(launcher->view_choices(), chosen);
    launcher->render(list(THREE));
    EXPECT_EQ(names(), std::vector<std::string>({"Clã Norte"}));
    // Kept beside window.ini, never in config.json.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(folder() + "/view.json")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(folder() + "/config.json")));

    // The window is closed before the file is damaged, as it may write its choices on the way out
    // and would replace the broken text with a good one.
    launcher.reset();
    // Cut off before its closing braces, with a number where the search text belongs. The stream
    // is a temporary, so the file is written and closed before start() reads it.
    std::ofstream(std::filesystem::u8path(folder() + "/view.json"), std::ios::binary)
        << "{\"steam\": {\"search\": 5, \"order\": \"ping\"";
    start();
    // Everything is back to the defaults: even the readable "ping" order isn't taken from a
    // damaged file.
    EXPECT_EQ(bar().choices(), ViewChoices());
    launcher->render(list(THREE));
    EXPECT_EQ(names().size(), 3u);
}

TEST_F(View, TheChoicesAreWrittenAMomentAfterTheLastChangeWhileTheWindowStaysOpen) {
    launcher->render(list(THREE));
    type_search(QStringLiteral("arena"));
    QTest::mouseClick(bar().hide_empty(), Qt::LeftButton);
    choose_order(Order::players);
    const ViewChoices chosen = launcher->view_choices();
    const auto file = std::filesystem::u8path(folder() + "/view.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(file); },
                                duskpine::testing::EVENT_WAIT_MS));
    // A second window reads what the first, still open, has written.
    Launcher second(duskpine::Edition::steam, closed_port(), platform.services, desktop);
    EXPECT_EQ(second.view_choices(), chosen);
    EXPECT_EQ(second.filter_bar()->choices(), chosen);
}

TEST_F(View, AStarThatCantBeKeptIsNotShownAndThePlayerIsTold) {
    // A folder where favourites.json should be: no write can replace it.
    std::filesystem::create_directories(std::filesystem::u8path(folder() + "/favourites.json"));
    launcher->render(list(THREE));
    ServerCard* card = launcher->cards()->card(1);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->view().star.rect.center());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return launcher->status()->text() ==
                   QStringLiteral(
                       "Não foi possível salvar os favoritos na pasta de configurações.");
        },
        duskpine::testing::EVENT_WAIT_MS));
    EXPECT_FALSE(launcher->favourites().contains("127.0.0.1:27016"));
    EXPECT_FALSE(launcher->cards()->card(1)->favourite());
}

TEST_F(View, TheStarMarksAFavouriteThatSurvivesARestart) {
    launcher->render(list(THREE));
    ServerCard* card = launcher->cards()->card(1);
    ASSERT_FALSE(card->favourite());
    // A click on the star (its rect in the card's own coordinates).
    QTest::mouseClick(card, Qt::LeftButton, {}, card->view().star.rect.center());
    // The card may be marked a little after the click, so this waits instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->favourite(); }, 2000));
    EXPECT_TRUE(launcher->favourites().contains("127.0.0.1:27016"));
    EXPECT_TRUE(card->accessibleDescription().endsWith(QStringLiteral("Favorito")));

    QTest::mouseClick(bar().favourites_only(), Qt::LeftButton);
    EXPECT_EQ(names(), std::vector<std::string>({"Clã Norte"}));

    restart();
    EXPECT_TRUE(bar().favourites_only()->isChecked());
    launcher->render(list(THREE));
    ASSERT_EQ(names(), std::vector<std::string>({"Clã Norte"}));
    // The restart destroyed the earlier card, so the pointer is fetched again. With only
    // favourites shown, the server is now at index 0, not 1.
    card = launcher->cards()->card(0);
    EXPECT_TRUE(card->favourite());

    // The menu offers to take it off; then the view has nothing to show.
    QPointer<QMenu> menu = right_click(card);
    ASSERT_TRUE(menu);
    QAction* remove = nullptr;
    // The action is found by its text and triggered after the loop, so the menu's list isn't being
    // walked while the action changes things.
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Remover dos favoritos"))
            remove = action;
    }
    ASSERT_TRUE(remove);
    remove->trigger();
    // The favourites toggle is still on, so losing the one favourite empties the list. From here
    // on the old card isn't touched, and the address is looked up instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return names().empty(); }, 2000));
    EXPECT_FALSE(launcher->favourites().contains("127.0.0.1:27016"));
    EXPECT_EQ(bar().count()->text(), QStringLiteral("0 de 3 servidores"));
}

TEST_F(View, CtrlDStarsTheFocusedCard) {
    launcher->render(list(THREE));
    duskpine::FlatButton* button = launcher->cards()->card(0)->play_button();
    // The focus is on the button inside the card, so the shortcut has to work out the card from
    // there.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_D, Qt::ControlModifier);
    // A size of exactly 1 also shows that no other card was starred along with the focused one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->favourites().size() == 1; }, 2000));
    EXPECT_TRUE(launcher->favourites().contains("127.0.0.1:27015"));
    EXPECT_TRUE(launcher->cards()->card(0)->favourite());
}

TEST_F(View, ADamagedFavouritesFileIsIgnored) {
    // The fixture has already opened a window. It is closed first so that the next one reads the
    // file written below from the start.
    launcher.reset();
    // The folder may not exist yet, and an ofstream doesn't create the folders in its path. An
    // existing one is left as it is.
    std::filesystem::create_directories(std::filesystem::u8path(folder()));
    // The broken text still holds the first card's address in full, so a reader that kept what it
    // could would star that card and fail the checks below.
    std::ofstream(std::filesystem::u8path(folder() + "/favourites.json"), std::ios::binary)
        << "{\"favourites\": [\"127.0.0.1:27015\"";
    start();
    EXPECT_EQ(launcher->favourites().size(), 0u);
    launcher->render(list(THREE));
    EXPECT_FALSE(launcher->cards()->card(0)->favourite());
}

TEST_F(View, DoubleClickJoinsOnlyAnOnlineCard) {
    launcher->render(list(THREE));
    QSignalSpy joined(&launcher->game(), &duskpine::GameActions::join_finished);
    // The offline card first: nothing is joined.
    ServerCard* offline = launcher->cards()->card(2);
    // Done before the online card so that a wrong join would be the first entry in the list of
    // opened addresses, and the exact comparison below would catch it.
    QTest::mouseDClick(offline, Qt::LeftButton, {}, QPoint(30, offline->height() / 2));
    ServerCard* online = launcher->cards()->card(0);
    QTest::mouseDClick(online, Qt::LeftButton, {}, QPoint(30, online->height() / 2));
    ASSERT_TRUE(!joined.isEmpty() || joined.wait(5000));
    EXPECT_EQ(platform.shell.opened, std::vector<std::string>{"steam://connect/127.0.0.1:27015"});
    // Only the one joined is a recent server.
    ASSERT_EQ(launcher->recent().entries().size(), 1u);
    EXPECT_EQ(launcher->recent().entries().front().address, "127.0.0.1:27015");
}

TEST_F(View, ARecentServerTheListLostIsAnOfflineCardWithItsOldName) {
    launcher->render(list(THREE));
    QSignalSpy joined(&launcher->game(), &duskpine::GameActions::join_finished);
    ServerCard* card = launcher->cards()->card(1);
    // Joining is what makes "Clã Norte" a recent server. The list rendered after the restart no
    // longer has its address.
    QTest::mouseClick(card->play_button(), Qt::LeftButton);
    ASSERT_TRUE(!joined.isEmpty() || joined.wait(5000));

    restart();
    launcher->render(list(R"({"top": [
        {"name": "Arena São Paulo", "address": "127.0.0.1:27015", "online": true}]})"));
    QTest::mouseClick(bar().recent_only(), Qt::LeftButton);
    // The new list can't supply this name, so it has to come from the stored recent entry.
    ASSERT_EQ(names(), std::vector<std::string>({"Clã Norte"}));
    ServerCard* old = launcher->cards()->card(0);
    EXPECT_FALSE(old->record().online);
    EXPECT_FALSE(old->play_button()->isEnabled());
    // A server outside the list has no rank, so an en dash stands where the position would be.
    EXPECT_EQ(old->view().position.text, QStringLiteral("\u2013"));
    // Its address can still be copied, as the console wants it.
    QPointer<QMenu> menu = right_click(old);
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Copiar comando connect"))
            action->trigger();
    }
    EXPECT_EQ(desktop.clipboard, QStringLiteral("connect 127.0.0.1:27016"));
}

TEST_F(View, ACopyShowsCopiadoThatGoesAwayByItself) {
    launcher->render(list(THREE));
    QPointer<QMenu> menu = right_click(launcher->cards()->card(0));
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Copiar comando connect"))
            action->trigger();
    }
    EXPECT_EQ(desktop.clipboard, QStringLiteral("connect 127.0.0.1:27015"));
    // Checked right after the trigger, so the confirmation must appear within the action and not
    // at a later event.
    EXPECT_TRUE(launcher->cards()->copied_shown());
    QLabel* label = nullptr;
    // Other labels may live under the list, so both the text and the visibility are checked; a
    // hidden label with the same text doesn't count.
    for (QLabel* child : launcher->cards()->findChildren<QLabel*>()) {
        if (child->text() == QStringLiteral("Copiado") && child->isVisible())
            label = child;
    }
    ASSERT_TRUE(label);
    // Beside the card it was copied from.
    const QRect card_area(launcher->cards()->card(0)->mapTo(launcher->cards(), QPoint(0, 0)),
                          launcher->cards()->card(0)->size());
    EXPECT_TRUE(card_area.intersects(label->geometry()));
    // Nothing is clicked or typed here; running the event loop alone has to be enough for the
    // label to go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcher->cards()->copied_shown(); },
                                duskpine::testing::EVENT_WAIT_MS));
}

} // namespace
