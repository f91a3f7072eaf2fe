// What the server's own answer says on its card: a lock for a password, "VAC", "Bots: N" in the
// tooltip, and "CHEIO" for a full server, from the answer when there is one, else from the list.
// Each is in the card's accessible description too, and a full server can still be joined.

#include "core/server_list/document.h"
#include "gui/cards/card_list.h"
#include "gui/cards/server_card.h"
#include "gui/widgets/flat_button.h"
#include "support/test_platform.h"
#include "window/launcher.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <string>

namespace {

using duskpine::Launcher;
using duskpine::query::Measurement;
using duskpine::server_list::ServerCard;
using duskpine::server_list::ServerRecord;

// Checks how a list record and an optional query answer become a server's flags, and how a card
// then shows them. A table feeds flags_of directly, while the CardFlags cases send JSON through a
// Launcher and read the card's view, accessible description and tooltip. Both describe an answer
// with the short Answer, which measurement_of turns into the Measurement that flags_of and
// set_latency take. In the card cases render comes first, and set_latency then lays an answer over
// the list's counts.
struct Answer {
    int players = 0;
    int max_players = 0;
    bool password = false;
    bool vac = false;
    int bots = 0;
    bool answered = true;
};

// The values are copied even when answered is false, so a row can carry counts and flags that must
// be ignored. The round trip and the map are fixed because no case here compares them.
Measurement measurement_of(const Answer& answer) {
    Measurement m;
    m.answered = answer.answered;
    m.round_trip_ms = 23;
    m.info.map = "de_dust2";
    m.info.players = answer.players;
    m.info.max_players = answer.max_players;
    m.info.password = answer.password;
    m.info.vac = answer.vac;
    m.info.bots = answer.bots;
    return m;
}

// A loopback address keeps the launcher's own fetch on this machine; the cards under test come
// from render instead.
duskpine::Endpoint loopback_endpoint() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    return endpoint;
}

// Strips tags and entities so that the cases can search for words. A tip that is already plain is
// returned as it is, since reading it as HTML would fold its line breaks into spaces.
QString plain(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

class CardFlags : public ::testing::Test {
protected:
    CardFlags()
        : launcher(duskpine::Edition::steam, loopback_endpoint(), platform.services, desktop) {}
    void SetUp() override {
        // The spy must exist before show(), or an outcome sent during show() would be missed.
        // wait() only sees signals that come after it is called, hence the look at isEmpty()
        // first.
        QSignalSpy shown(&launcher, &Launcher::outcome_shown);
        launcher.show();
        if (shown.isEmpty()) {
            ASSERT_TRUE(shown.wait(10000)) << "the first fetch never ended";
        }
    }
    // The counts are pasted in without quotes, so "20" becomes the JSON number 20 and each
    // argument must be a valid JSON value.
    ServerCard* render(const std::string& players, const std::string& max_players) {
        auto read = duskpine::server_list::read_document(
            R"({"top": [{"name": "Alfa", "address": "127.0.0.1:27015", "online": true, "players": )" +
            players + R"(, "max_players": )" + max_players + "}]}");
        EXPECT_TRUE(read.has_value());
        launcher.render(*read);
        return launcher.cards()->card(0);
    }

    // Declared before launcher, whose constructor uses both: members are built in this order and
    // destroyed in reverse, so these two outlive it.
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    Launcher launcher;
};

TEST_F(CardFlags, AFullServerFromTheListSaysCheioAndCanStillBeJoined) {
    ServerCard* card = render("20", "20");
    ASSERT_NE(card, nullptr);
    const ServerCard::View& view = card->view();
    EXPECT_TRUE(view.full.shown);
    EXPECT_EQ(view.full.text, QStringLiteral("CHEIO"));
    // Beside the state, on the same row, and clear of it.
    EXPECT_EQ(view.full.rect.top(), view.state.rect.top());
    // QRect::right() is left + width - 1: a mark at 10 that is 20 wide ends at 29, and the state
    // may start at 30.
    EXPECT_LT(view.full.rect.right(), view.state.rect.left());
    EXPECT_TRUE(card->accessibleDescription().contains(QStringLiteral("ONLINE   \u2022   CHEIO")))
        << card->accessibleDescription().toStdString();
    EXPECT_TRUE(card->play_button()->isEnabled());
    EXPECT_FALSE(view.full.rect.intersects(card->play_button()->geometry()));
    // Clear of the favourite's star at the row's end.
    EXPECT_FALSE(view.full.rect.intersects(view.star.rect));
    EXPECT_FALSE(view.state.rect.intersects(view.star.rect));

    // One slot free: no word of it.
    card = render("19", "20");
    // Asks the newly returned card, since the view reference above was taken before this render.
    EXPECT_FALSE(card->view().full.shown);
    EXPECT_FALSE(card->accessibleDescription().contains(QStringLiteral("CHEIO")));
}

TEST_F(CardFlags, TheServersAnswerShowsItsFlagsAndDecidesCheio) {
    ServerCard* card = render("3", "20");
    // With 3 of 20 in the list the mark is absent, so its appearance below can only come from the
    // answer.
    ASSERT_FALSE(card->view().full.shown);
    const Measurement answer = measurement_of(Answer{20, 20, true, true, 3});
    card->set_latency(&answer);
    const ServerCard::View& view = card->view();
    EXPECT_TRUE(view.full.shown);
    // These three stop the case on failure, because the positions compared below mean something
    // only for parts that are shown.
    ASSERT_TRUE(view.latency.shown);
    ASSERT_TRUE(view.lock.shown);
    ASSERT_TRUE(view.vac.shown);
    // In the title row after the latency: the lock, then "VAC".
    EXPECT_GT(view.lock.rect.left(), view.latency.rect.right());
    EXPECT_GT(view.vac.rect.left(), view.lock.rect.right());
    EXPECT_EQ(view.vac.text, QStringLiteral("VAC"));
    const QString description = card->accessibleDescription();
    for (const QString& word : {QStringLiteral("CHEIO"), QStringLiteral("Senha"),
                                QStringLiteral("VAC"), QStringLiteral("Bots: 3")}) {
        EXPECT_TRUE(description.contains(word)) << word.toStdString();
    }
    // The bots only in the tooltip; the shown flags not twice.
    const QString tip = plain(card->toolTip());
    EXPECT_TRUE(tip.contains(QStringLiteral("Bots: 3"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("Senha")));
    EXPECT_TRUE(card->play_button()->isEnabled());
    (void)card->grab();

    // A later answer with room takes "CHEIO" away again.
    const Measurement later = measurement_of(Answer{19, 20, false, false, 0});
    // Every flag must follow the newest answer, with nothing kept from the one before.
    card->set_latency(&later);
    EXPECT_FALSE(card->view().full.shown);
    EXPECT_FALSE(card->view().lock.shown);
    EXPECT_FALSE(card->view().vac.shown);
    EXPECT_FALSE(card->accessibleDescription().contains(QStringLiteral("Senha")));
}

TEST_F(CardFlags, FlagsThatDontFitGoToTheTooltip) {
    // A small window and a name of 40 wide letters squeeze the title row.
    launcher.resize(760, 500);
    auto read = duskpine::server_list::read_document(
        R"({"top": [{"name": ")" + std::string(40, 'N') +
        R"(", "address": "127.0.0.1:27015", "online": true}]})");
    ASSERT_TRUE(read.has_value());
    launcher.render(*read);
    ServerCard* card = launcher.cards()->card(0);
    const Measurement answer = measurement_of(Answer{1, 20, true, true, 0});
    card->set_latency(&answer);
    const ServerCard::View& view = card->view();
    // At least one flag must be hidden, or the checks below would never see one move to the
    // tooltip.
    ASSERT_FALSE(view.lock.shown && view.vac.shown) << "the name should leave no room";
    const QString tip = plain(card->toolTip());
    // Each equality tests both directions: with the lock shown and "VAC" hidden, the tip must lack
    // "Senha" and contain "VAC".
    EXPECT_EQ(tip.contains(QStringLiteral("Senha")), !view.lock.shown) << tip.toStdString();
    EXPECT_EQ(tip.contains(QStringLiteral("VAC")), !view.vac.shown) << tip.toStdString();
}

} // namespace
