// The same server under the finger: across a refresh that reorders the list, the keyboard focus
// and the view stay with the server the user was at, found by its canonical address (or its
// name when it has none); Enter and Space then join that server and no other. Only a server
// that left the list gives its place to the next.

#include "core/server_list/document.h"
#include "gui/cards/card_list.h"
#include "gui/cards/server_card.h"
#include "gui/game/game_actions.h"
#include "gui/widgets/flat_button.h"
#include "support/table.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using duskpine::Launcher;
using duskpine::server_list::CardList;
using duskpine::server_list::ServerCard;

struct Server {
    std::string name;
    std::string address;
    bool online = true;
};

std::string json_of(const std::vector<Server>& servers) {
    std::string json = R"({"refresh_seconds": 30, "top": [)";
    for (std::size_t i = 0; i < servers.size(); ++i) {
        json += (i > 0 ? "," : "") + std::string(R"({"name": ")") + servers[i].name +
                R"(", "online": )" + (servers[i].online ? "true" : "false");
        if (!servers[i].address.empty())
            json += R"(, "address": ")" + servers[i].address + '"';
        json += '}';
    }
    return json + "]}";
}

// Servers 1 to count, "Servidor N" on 127.0.0.1:27100+N.
std::vector<Server> numbered(int count) {
    std::vector<Server> servers;
    for (int i = 1; i <= count; ++i)
        servers.push_back(
            {"Servidor " + std::to_string(i), "127.0.0.1:" + std::to_string(27100 + i)});
    return servers;
}

duskpine::Endpoint loopback_endpoint() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    return endpoint;
}

class SameServer : public ::testing::Test {
protected:
    SameServer()
        : launcher(duskpine::Edition::steam, loopback_endpoint(), platform.services, desktop) {}
    void SetUp() override {
        QSignalSpy shown(&launcher, &Launcher::outcome_shown);
        launcher.show();
        launcher.activateWindow();
        if (shown.isEmpty()) {
            ASSERT_TRUE(shown.wait(duskpine::testing::EVENT_WAIT_MS))
                << "the first fetch never ended";
        }
        // Joining ends with the address on the clipboard, which names the server joined.
        platform.shell.shell_works = false;
        platform.shell.browser_works = false;
    }

    void render(const std::vector<Server>& servers) {
        auto read = duskpine::server_list::read_document(json_of(servers));
        ASSERT_TRUE(read.has_value());
        launcher.render(*read);
    }
    CardList& list() { return *launcher.cards(); }
    ServerCard* card(int index) { return list().card(index); }
    QScrollBar& scroll() { return *launcher.canvas()->verticalScrollBar(); }

    // The card whose play button has the keyboard focus, or nullptr.
    ServerCard* focused_card() {
        for (int i = 0; i < list().count(); ++i) {
            if (card(i) && QApplication::focusWidget() == card(i)->play_button())
                return card(i);
        }
        return nullptr;
    }

    // Presses `key` on whatever has the focus and answers the address that was joined.
    std::string join_with(Qt::Key key) {
        QSignalSpy ended(&launcher.game(), &duskpine::GameActions::join_finished);
        desktop.clipboard.reset();
        QWidget* target = QApplication::focusWidget();
        if (!target) {
            ADD_FAILURE() << "nothing has the focus";
            return {};
        }
        QTest::keyClick(target, key);
        if (!QTest::qWaitFor([&] { return !ended.isEmpty(); }, duskpine::testing::EVENT_WAIT_MS)) {
            ADD_FAILURE() << "no join ended";
            return {};
        }
        return desktop.clipboard ? desktop.clipboard->toStdString() : std::string();
    }

    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    Launcher launcher;
};

// The fault that was seen: focus on #3 (27103), a refresh that reorders the list, then Enter
// joined whatever server had come to position 3.
TEST_F(SameServer, FocusAndEnterStayWithTheServerAcrossAReorderingRefresh) {
    std::vector<Server> servers = numbered(10);
    render(servers);
    card(2)->play_button()->setFocus(Qt::TabFocusReason);

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        // A new ranking: the server at the focus moves down by five, the others close up.
        std::rotate(servers.begin(), servers.begin() + 1, servers.end());
        std::swap(servers[1], servers[6]);
        render(servers);
        ServerCard* focused = focused_card();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->record().address, "127.0.0.1:27103");
        EXPECT_EQ(join_with(key), "127.0.0.1:27103");
    }
}

struct SpellingCase {
    const char* name;
    std::string before;
    std::string after;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(SpellingCase)

class SameServerSpelling : public SameServer, public ::testing::WithParamInterface<SpellingCase> {};

// The server is found by the query's key, however the list writes its address this time; a
// server without a usable address is found by its name.
TEST_P(SameServerSpelling, IsFoundByItsCanonicalAddress) {
    std::vector<Server> servers = numbered(6);
    servers[1] = {"Alvo", GetParam().before};
    render(servers);
    card(1)->play_button()->setFocus(Qt::TabFocusReason);

    servers = numbered(6);
    servers[4] = {"Alvo", GetParam().after};
    render(servers);
    ServerCard* focused = focused_card();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, card(4));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameServerSpelling,
    ::testing::Values(SpellingCase{"SameText", "127.0.0.1:27200", "127.0.0.1:27200"},
                      SpellingCase{"NameInOtherCase", "Alvo.Example:27015", "alvo.example:27015"},
                      SpellingCase{"DefaultPortWritten", "alvo.example", "alvo.example:27015"},
                      SpellingCase{"Ipv6Spellings", "[0:0::1]:27016", "[::1]:27016"},
                      SpellingCase{"SpacesAround", " 127.0.0.1:27200", "127.0.0.1:27200 "},
                      SpellingCase{"NoAddressFoundByName", "", ""}),
    duskpine::testing::RowName());

// A server that left gives its place to the next one that can be played; only then does the
// focus move to another server.
TEST_F(SameServer, FocusMovesOnOnlyWhenTheServerLeft) {
    std::vector<Server> servers = numbered(8);
    servers[3].online = false; // 27104 can't be played
    render(servers);
    card(2)->play_button()->setFocus(Qt::TabFocusReason);

    // Another server with the same name is not the same server.
    servers.erase(servers.begin() + 2);
    servers.push_back({"Servidor 3", "127.0.0.1:27999"});
    render(servers);
    ServerCard* focused = focused_card();
    ASSERT_NE(focused, nullptr);
    // Position 3 now holds 27104, which is offline: the next playable one is 27105.
    EXPECT_EQ(focused->record().address, "127.0.0.1:27105");
    EXPECT_EQ(join_with(Qt::Key_Return), "127.0.0.1:27105");

    // And it stays with 27105 from then on.
    std::reverse(servers.begin(), servers.end());
    render(servers);
    focused = focused_card();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->record().address, "127.0.0.1:27105");
}

// The view stays with the server at its top: it keeps its height in the view while the list
// around it is reordered.
TEST_F(SameServer, TheViewStaysWithTheServerItShowed) {
    std::vector<Server> servers = numbered(40);
    render(servers);
    const int pitch = card(1)->y() - card(0)->y();
    ASSERT_GT(pitch, 0);
    scroll().setValue(10 * pitch + pitch / 3); // 27111 at the top, partly scrolled past
    const int offset = card(10)->mapTo(launcher.canvas()->viewport(), QPoint(0, 0)).y();

    std::reverse(servers.begin(), servers.end());
    render(servers);
    // 27111 is now at index 29.
    ServerCard* same = card(29);
    ASSERT_EQ(same->record().address, "127.0.0.1:27111");
    EXPECT_EQ(same->mapTo(launcher.canvas()->viewport(), QPoint(0, 0)).y(), offset);

    // The focused card holds the view when it is in it, wherever the first card is.
    card(31)->play_button()->setFocus(Qt::OtherFocusReason); // 27109
    const int focused_at = card(31)->mapTo(launcher.canvas()->viewport(), QPoint(0, 0)).y();
    render(numbered(40));
    ServerCard* focused = focused_card();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->record().address, "127.0.0.1:27109");
    EXPECT_EQ(focused->mapTo(launcher.canvas()->viewport(), QPoint(0, 0)).y(), focused_at);
}

// The card under the mouse holds the view when nothing has the focus: after the refresh the
// same server is under the pointer.
TEST_F(SameServer, TheServerUnderTheMouseStaysUnderIt) {
    std::vector<Server> servers = numbered(40);
    render(servers);
    const int pitch = card(1)->y() - card(0)->y();
    scroll().setValue(10 * pitch);  // 27111 at the top
    ServerCard* hovered = card(12); // 27113, the third one in view
    const QPoint inside = hovered->rect().center();
    QTest::mouseMove(hovered, inside);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hovered->underMouse(); }, 5000));
    const int offset = hovered->mapTo(launcher.canvas()->viewport(), QPoint(0, 0)).y();

    std::reverse(servers.begin(), servers.end());
    render(servers);
    ServerCard* same = card(27);
    ASSERT_EQ(same->record().address, "127.0.0.1:27113");
    EXPECT_EQ(same->mapTo(launcher.canvas()->viewport(), QPoint(0, 0)).y(), offset);
}

} // namespace
