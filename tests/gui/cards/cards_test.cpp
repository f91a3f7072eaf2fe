// The card area as the user sees it: what each card shows, the empty-list message, the place in
// the list across refreshes, narrow cards, the keyboard, and a card destroyed under its own
// click.

#include "core/server_list/document.h"
#include "gui/cards/card_list.h"
#include "gui/cards/server_card.h"
#include "gui/game/game_actions.h"
#include "gui/widgets/flat_button.h"
#include "gui/widgets/theme.h"
#include "support/fonts.h"
#include "support/table.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <string>

namespace {

using duskpine::FlatButton;
using duskpine::Launcher;
using duskpine::server_list::CardList;
using duskpine::server_list::ServerCard;
using duskpine::server_list::ServerListDocument;
using duskpine::server_list::ServerRecord;
namespace theme = duskpine::theme;

// Ranks 1 to 10 get this colour and rank 11 falls back to theme::MUTED; the PositionTen and
// PositionEleven rows hold that boundary.
const QColor TOP_TEN{0xb5, 0xff, 0x31};
const QColor SPONSORED{0xb5, 0x47, 0xff};
const QColor DUSKPINE_INK{0x09, 0x26, 0x17};
// Expected background of the play button while its server is offline. The foreground stays
// theme::WHITE in both states, so the background alone tells them apart.
const QColor OFFLINE_BUTTON{0x44, 0x54, 0x6a};
// A single character, which is why chopped(1) further down removes it whole and leaves the
// shortened text itself.
const QString ELLIPSIS = QStringLiteral("\u2026");

// A parse failure is recorded with the JSON that caused it but does not stop the test: an empty
// document comes back, so the checks that follow run against an empty list instead of a missing
// value.
ServerListDocument document(const std::string& json) {
    auto read = duskpine::server_list::read_document(json);
    EXPECT_TRUE(read.has_value()) << json;
    return read.value_or(ServerListDocument{});
}

// `count` servers named "Servidor <n><suffix>", every third one offline.
std::string list_of(int count, const std::string& suffix = "") {
    // The suffix is pasted into the JSON text as it is, so it must not hold a quote or a
    // backslash.
    std::string json = R"({"top": [)";
    for (int i = 1; i <= count; ++i) {
        // The comma goes before each entry but the first, since JSON allows none after the last. A
        // count of 0 gives {"top": []}.
        if (i > 1)
            json += ',';
        // The test i % 3 == 2 puts servers 2, 5, 8 and so on offline, which are the cards at
        // indexes 1, 4, 7. Servers 1, 3 and 4 are online, so tests can give focus to card(0) or
        // card(3).
        json += R"({"name": "Servidor )" + std::to_string(i) + suffix +
                R"(", "address": "127.0.0.1:27015", "online": )" + (i % 3 == 2 ? "false" : "true") +
                "}";
    }
    return json + "]}";
}

// A tooltip's text as the toolkit shows it: markup is read when the tooltip looks like markup.
QString shown_tooltip(const QWidget* widget) {
    // Plain text is returned untouched. Rich text goes through a QTextDocument, which drops the
    // tags, decodes the entities and turns line breaks into \n, so either form can be compared
    // with the same expected string.
    QString tip = widget->toolTip();
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Loopback address with a port where no server is expected, so the window's start-up fetch fails
// without leaving the machine.
duskpine::Endpoint loopback_endpoint() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    return endpoint;
}

// The real window on the offscreen platform, its first (failing) fetch already answered.
class Cards : public ::testing::Test {
protected:
    Cards() : launcher(duskpine::Edition::steam, loopback_endpoint(), platform.services, desktop) {}
    // The waiting is done here and not in the constructor because ASSERT_TRUE returns from the
    // function it is in, which a constructor does not allow. A fatal failure here also keeps the
    // test body from running.
    void SetUp() override {
        // The spy has to exist before show(): an outcome reported while the window is being shown
        // or activated would otherwise be missed.
        QSignalSpy shown(&launcher, &Launcher::outcome_shown);
        launcher.show();
        launcher.activateWindow();
        // Wait only if the outcome has not arrived yet. wait() looks for a further signal, so
        // calling it after the outcome was already counted would run into the time limit.
        if (shown.isEmpty()) {
            ASSERT_TRUE(shown.wait(duskpine::testing::EVENT_WAIT_MS))
                << "the first fetch never ended";
        }
        // Joining always ends in the information box, which tests can watch for.
        platform.shell.shell_works = false;
        // With both openers failing, a join copies the address and shows the "Endereço copiado"
        // box, so the join tests read their result from desktop.boxes and desktop.clipboard.
        platform.shell.browser_works = false;
    }

    // A render replaces the cards of the list before it, so ServerCard pointers and View
    // references taken earlier must be fetched again afterwards, or held in a QPointer if only
    // their end matters.
    void render(const std::string& json) { launcher.render(document(json)); }
    // Waits until every join started so far has ended (the openers run on a worker).
    bool joins_ended(QSignalSpy& ended, int count) {
        // The count is the total since the spy was made, not since this call, so a join that ended
        // before the wait began still satisfies it. The spy must therefore be created before the
        // press that starts the join.
        return QTest::qWaitFor([&] { return ended.count() >= count; },
                               duskpine::testing::EVENT_WAIT_MS);
    }
    CardList& list() { return *launcher.cards(); }
    // The index counts list items from zero, messages included. In a plain list card(0) shows
    // "#1", but behind a leading message card(150) shows "#150". An item that is a message gives
    // null.
    ServerCard* card(int index) { return list().card(index); }
    QScrollBar& scroll() { return *launcher.canvas()->verticalScrollBar(); }
    // Rectangles in the card area's viewport coordinates.
    QRect in_viewport(QWidget* widget) {
        // The viewport must be an ancestor of the widget, as mapTo requires. A card scrolled out
        // of sight gives a rectangle outside the viewport's rect(), which is what the intersects
        // and contains checks rely on.
        return QRect(widget->mapTo(launcher.canvas()->viewport(), QPoint(0, 0)), widget->size());
    }

    // Members are built in this order and destroyed in reverse. The launcher is given
    // platform.services and desktop when it is constructed, so both have to be declared above it
    // and outlive it.
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    Launcher launcher;
};

// --- What one card shows --------------------------------------------------------------------

struct CardCase {
    const char* label;
    // One JSON object, pasted unchanged as the last entry of the "top" array.
    const char* record;
    // Rank counted from 1. The test puts position - 1 empty records in front, so the card under
    // test is at index position - 1.
    int position;
    QString position_text;
    QColor position_color;
    QString name;
    QString badge;
    QColor badge_background;
    QColor badge_ink;
    QString details;
    // The state the card is expected to show, which can differ from the JSON:
    // DuskpineOnlyOnlineAsText sends the text "false" and still expects true.
    bool online;
};

// Lets GoogleTest print a row by its label in failure messages instead of dumping the struct's
// bytes.
std::ostream& operator<<(std::ostream& out, const CardCase& c) {
    return out << c.label;
}

// WithParamInterface adds only the parameter to the existing fixture. TestWithParam would bring in
// a second ::testing::Test base beside the one Cards already has.
class CardShows : public Cards, public ::testing::WithParamInterface<CardCase> {};

TEST_P(CardShows, TextsColoursStateAndButton) {
    const CardCase& c = GetParam();
    std::string json = R"({"top": [)";
    // Empty records still take a place each: for position 11 this writes "{}," ten times, and the
    // record becomes the eleventh card. The count check below confirms that none was dropped.
    for (int i = 1; i < c.position; ++i)
        json += "{},";
    render(json + c.record + "]}");
    ASSERT_EQ(list().count(), c.position);
    ServerCard* shown = card(c.position - 1);
    ASSERT_NE(shown, nullptr);
    const ServerCard::View& view = shown->view();

    EXPECT_EQ(view.position.text, c.position_text);
    EXPECT_EQ(view.position.color, c.position_color);
    EXPECT_EQ(view.name.text, c.name);
    EXPECT_EQ(view.name.color, theme::TEXT);
    EXPECT_TRUE(view.badge.shown);
    EXPECT_EQ(view.badge.text, c.badge);
    EXPECT_EQ(view.badge.background, c.badge_background);
    EXPECT_EQ(view.badge.color, c.badge_ink);
    EXPECT_EQ(view.details.text, c.details);
    EXPECT_EQ(view.details.color, theme::MUTED);
    EXPECT_EQ(view.state.text, c.online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    EXPECT_EQ(view.state.color, c.online ? theme::GREEN : theme::RED);
    EXPECT_TRUE(shown->toolTip().isEmpty()) << "nothing was shortened";

    FlatButton* button = shown->play_button();
    EXPECT_EQ(button->text(), QStringLiteral("Jogar agora"));
    EXPECT_EQ(button->background(), c.online ? theme::PURPLE : OFFLINE_BUTTON);
    EXPECT_EQ(button->foreground(), theme::WHITE);
    EXPECT_EQ(button->isEnabled(), c.online);
    // Cards far from the viewport can be hidden, as the long-list test shows, so the card is
    // scrolled into view before its button's visibility is checked.
    launcher.canvas()->ensureWidgetVisible(shown);
    EXPECT_TRUE(button->isVisible());
}

// Joins the parts of the details line and, in tooltips, the name and the badge. A record without
// an address keeps its empty first part, so its details begin with this separator.
const QString SEP = QStringLiteral("   \u2022   ");

// The rows fix how loosely typed values are read. The texts "sim" and "false" and the number 1
// count as true; 0, an empty array and a missing member count as false. Sponsored wins over
// duskpine for the badge. The "Destaque" part depends on sponsored alone: it shows 0 days when the
// number is missing, and is left out for an unsponsored record that sends 9. Player counts keep
// the form they were sent in, so 12.0 stays "12.0".
INSTANTIATE_TEST_SUITE_P(
    Records, CardShows,
    ::testing::Values(
        CardCase{"NoMembersAtAll", "{}", 1, QStringLiteral("#1"), TOP_TEN,
                 QStringLiteral("Servidor DuskPine"), QStringLiteral("CADASTRADO"), theme::MUTED,
                 theme::WHITE,
                 SEP + QStringLiteral("Mapa: indisponível") + SEP +
                     QStringLiteral("Jogadores: 0/0"),
                 false},
        // Sent empty, not left out: nothing stands in for them.
        CardCase{"EmptyNameAndMapAsSent", R"({"name": "", "map": ""})", 2, QStringLiteral("#2"),
                 TOP_TEN, QString(), QStringLiteral("CADASTRADO"), theme::MUTED, theme::WHITE,
                 SEP + QStringLiteral("Mapa: ") + SEP + QStringLiteral("Jogadores: 0/0"), false},
        CardCase{"SponsoredAndDuskpineOnline",
                 R"({"name": "Alfa", "address": "127.0.0.1:27015", "map": "de_dust2",
                     "players": 12, "max_players": 32, "online": true, "sponsored": true,
                     "duskpine": true, "days_remaining": 3})",
                 1, QStringLiteral("#1"), TOP_TEN, QStringLiteral("Alfa"),
                 QStringLiteral("PATROCINADO"), SPONSORED, theme::WHITE,
                 QStringLiteral("127.0.0.1:27015") + SEP + QStringLiteral("Mapa: de_dust2") + SEP +
                     QStringLiteral("Jogadores: 12/32") + SEP +
                     QStringLiteral("Destaque: 3 dia(s)"),
                 true},
        CardCase{
            "DuskpineOnlyOnlineAsText", R"({"name": "Beta", "duskpine": 1, "online": "false"})", 2,
            QStringLiteral("#2"), TOP_TEN, QStringLiteral("Beta"), QStringLiteral("DUSKPINE"),
            theme::GREEN, DUSKPINE_INK,
            SEP + QStringLiteral("Mapa: indisponível") + SEP + QStringLiteral("Jogadores: 0/0"),
            true},
        CardCase{"SponsoredWithoutDays", R"({"sponsored": "sim", "online": 0})", 3,
                 QStringLiteral("#3"), TOP_TEN, QStringLiteral("Servidor DuskPine"),
                 QStringLiteral("PATROCINADO"), SPONSORED, theme::WHITE,
                 SEP + QStringLiteral("Mapa: indisponível") + SEP +
                     QStringLiteral("Jogadores: 0/0") + SEP + QStringLiteral("Destaque: 0 dia(s)"),
                 false},
        CardCase{"DaysWithoutSponsor",
                 R"({"name": "Gama", "map": "cs_office", "players": 12.0, "max_players": 20,
                     "days_remaining": 9, "sponsored": false, "duskpine": []})",
                 1, QStringLiteral("#1"), TOP_TEN, QStringLiteral("Gama"),
                 QStringLiteral("CADASTRADO"), theme::MUTED, theme::WHITE,
                 SEP + QStringLiteral("Mapa: cs_office") + SEP +
                     QStringLiteral("Jogadores: 12.0/20"),
                 false},
        CardCase{"PositionTen", R"({"name": "Décimo", "online": true})", 10, QStringLiteral("#10"),
                 TOP_TEN, QStringLiteral("Décimo"), QStringLiteral("CADASTRADO"), theme::MUTED,
                 theme::WHITE,
                 SEP + QStringLiteral("Mapa: indisponível") + SEP +
                     QStringLiteral("Jogadores: 0/0"),
                 true},
        CardCase{"PositionEleven", R"({"name": "Décimo primeiro", "online": true})", 11,
                 QStringLiteral("#11"), theme::MUTED, QStringLiteral("Décimo primeiro"),
                 QStringLiteral("CADASTRADO"), theme::MUTED, theme::WHITE,
                 SEP + QStringLiteral("Mapa: indisponível") + SEP +
                     QStringLiteral("Jogadores: 0/0"),
                 true}),
    duskpine::testing::RowName());

TEST_F(Cards, EveryCardHasTheSameFontsButtonAndCursor) {
    // One online and one offline card, so that a font, padding or cursor that depended on the
    // state would fail for one of them.
    render(R"({"top": [{"online": true}, {"online": false}]})");
    const QString family = duskpine::testing::family_the_rule_chooses();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ServerCard* shown = card(i);
        const ServerCard::View& view = shown->view();
        struct Expected {
            // A reference into the card's View, so these rows are good only while the card lives;
            // nothing in the loop renders again.
            const ServerCard::Part& part;
            int points;
            bool bold;
        };
        for (const Expected& e : {Expected{view.position, 15, true}, Expected{view.name, 15, true},
                                  Expected{view.badge, 8, true}, Expected{view.details, 10, false},
                                  Expected{view.state, 10, true}}) {
            SCOPED_TRACE(e.part.text.toStdString());
            EXPECT_EQ(duskpine::testing::family_drawn(e.part.font), family);
            EXPECT_EQ(e.part.font.pointSize(), e.points);
            EXPECT_EQ(e.part.font.bold(), e.bold);
        }
        FlatButton* button = shown->play_button();
        EXPECT_EQ(duskpine::testing::family_drawn(button->font()), family);
        EXPECT_EQ(button->font().pointSize(), 10);
        EXPECT_TRUE(button->font().bold());
        EXPECT_EQ(button->horizontal_padding(), 20);
        EXPECT_EQ(button->vertical_padding(), 8);
        // The layout must neither stretch nor squeeze the button, whatever the height of the text
        // column beside it.
        EXPECT_EQ(button->size(), button->sizeHint());
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
        // The toolkit's own pressed and disabled looks apply.
        EXPECT_FALSE(button->active_background().has_value());
        EXPECT_FALSE(button->active_foreground().has_value());
    }
}

TEST_F(Cards, HoveringADisabledPlayButtonShowsThePointingHand) {
    render(R"({"top": [{"online": false}]})");
    FlatButton* button = card(0)->play_button();
    ASSERT_FALSE(button->isEnabled());
    QTest::mouseMove(button, button->rect().center());
    QApplication::processEvents();
    // The pointer the user sees is the one set on the top-level window's handle. Asking the button
    // for its cursor() would only repeat what was assigned to it, not what applies while it is
    // disabled.
    ASSERT_NE(launcher.windowHandle(), nullptr);
    EXPECT_EQ(launcher.windowHandle()->cursor().shape(), Qt::PointingHandCursor);
    // A spot in the left column, away from the button. The hand must go again here, which shows
    // that it came from the button and not from the card or the window.
    QTest::mouseMove(card(0), QPoint(30, 30));
    QApplication::processEvents();
    EXPECT_NE(launcher.windowHandle()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(Cards, FrameColumnsAndMargins) {
    render(R"({"top": [{"name": "Alfa", "online": true}, {"name": "Beta"}]})");
    ServerCard* first = card(0);
    ServerCard* second = card(1);
    EXPECT_EQ(first->geometry().top(), 7);
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below it.
    // Each card has 7 px above and 7 px below, hence 14 between two. A first card 80 px high spans
    // 7 to 86 and puts the next one at 101.
    EXPECT_EQ(second->geometry().top(), first->geometry().bottom() + 1 + 14);
    EXPECT_EQ(first->width(), list().width());
    EXPECT_EQ(list().width(), launcher.canvas()->viewport()->width());
    EXPECT_EQ(list().height(), second->geometry().bottom() + 1 + 7);

    const ServerCard::View& view = first->view();
    const QRect button = first->play_button()->geometry();
    // Left column: title row at the top padding, details 7 px below it.
    EXPECT_EQ(view.position.rect.left(), 20);
    EXPECT_EQ(view.name.rect.left(), view.position.rect.right() + 1 + 12);
    EXPECT_EQ(view.badge.rect.left(), view.name.rect.right() + 1 + 10);
    const int row_bottom =
        std::max({view.position.rect.bottom(), view.name.rect.bottom(), view.badge.rect.bottom()});
    // The three parts differ in height, so the top padding is measured from whichever reaches
    // highest; row_bottom likewise takes the lowest.
    EXPECT_EQ(std::min({view.position.rect.top(), view.name.rect.top(), view.badge.rect.top()}),
              16);
    EXPECT_EQ(view.details.rect.top(), row_bottom + 1 + 7);
    EXPECT_EQ(view.details.rect.left(), 20);
    // Badge: its text with 7 x 2 px of padding.
    const QFontMetrics badge(view.badge.font);
    EXPECT_EQ(view.badge.rect.size(),
              QSize(badge.horizontalAdvance(view.badge.text) + 14, badge.height() + 4));
    // Right column: state above the button with 7 px between, against the right padding and
    // centred in the card's height.
    EXPECT_EQ(button.top(), view.state.rect.bottom() + 1 + 7);
    // The wider of the state text and the button touches the 20 px right padding, and the narrower
    // one is centred on it. Which of the two is wider depends on the font, so the check takes the
    // maximum.
    EXPECT_EQ(std::max(button.right(), view.state.rect.right()), first->width() - 1 - 20);
    // Space above the state text against space below the button. An odd remainder cannot be
    // halved: 45 px splits into 22 and 23, hence the tolerance of 1.
    EXPECT_NEAR(view.state.rect.top(), first->height() - 1 - button.bottom(), 1);
    EXPECT_NEAR(view.state.rect.center().x(), button.center().x(), 1);
    // The taller column decides the card's height, with 16 px of padding under it.
    EXPECT_EQ(std::max(view.details.rect.bottom(), button.bottom()), first->height() - 1 - 16);
}

// --- The empty-list message -----------------------------------------------------------------

TEST_F(Cards, EmptyListShowsOnlyTheMessage) {
    // A missing list, an empty one and a null one must all lead to the same message.
    for (const char* json : {"{}", R"({"top": []})", R"({"top": null})"}) {
        SCOPED_TRACE(json);
        render(list_of(3)); // a list first, which the empty one replaces
        render(json);
        // The message counts as one item, so count() is 1 here although there is no card; card(0)
        // gives null for it while item(0) returns the label.
        ASSERT_EQ(list().count(), 1);
        EXPECT_EQ(list().card(0), nullptr);
        auto* message = qobject_cast<QLabel*>(list().item(0));
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(), QStringLiteral("Nenhum servidor disponível no momento."));
        EXPECT_EQ(message->font().pointSize(), 14);
        EXPECT_FALSE(message->font().bold());
        EXPECT_EQ(message->palette().color(QPalette::Window), theme::CARD);
        EXPECT_EQ(message->palette().color(QPalette::WindowText), theme::TEXT);
        EXPECT_EQ(message->alignment(), Qt::AlignCenter);
        EXPECT_EQ(message->margin(), 30);
        // The 30 px margin applies above and below the single line of text, which makes the 60.
        EXPECT_NEAR(message->height(), QFontMetrics(message->font()).height() + 60, 1);
        EXPECT_EQ(message->geometry(), QRect(0, 0, list().width(), list().height()));
    }
}

// --- The place in the list ------------------------------------------------------------------

TEST_F(Cards, RefreshKeepsThePlaceInTheList) {
    render(list_of(40));
    // setValue() clamps to the maximum, so with a shorter range the bar would stop before 1500 and
    // the checks below would fail for the wrong reason.
    ASSERT_GT(scroll().maximum(), 1500);
    scroll().setValue(1500);

    render(list_of(40, " (novo)"));
    EXPECT_EQ(scroll().value(), 1500);
    EXPECT_EQ(list().y(), -1500) << "the list itself has moved up as far as before";
    EXPECT_EQ(card(0)->view().name.text, QStringLiteral("Servidor 1 (novo)"));

    // A shorter list keeps as much of the place as it can.
    render(list_of(12));
    // Twelve cards are not tall enough to scroll to 1500, so the place is cut to the new maximum,
    // the end of the shorter list.
    EXPECT_EQ(scroll().value(), scroll().maximum());
    EXPECT_LT(scroll().value(), 1500);
    EXPECT_EQ(list().height(), card(11)->geometry().bottom() + 1 + 7);
}

TEST_F(Cards, ALongListMakesTheCardsTheUserScrollsTo) {
    render(list_of(2000));
    ASSERT_EQ(list().count(), 2000);
    // The distance between two neighbouring tops is one card's height plus its 14 px of margins.
    // As the first card has 7 px above it and the last 7 px below, the whole list is exactly count
    // times this: a pitch of 94 gives 188000 for 2000 cards.
    const int pitch = card(1)->y() - card(0)->y();
    EXPECT_EQ(list().height(), 2000 * pitch);
    // The list reports its full count and height while only a small number of card widgets exist.
    // Creating one per record would make this limit fail.
    EXPECT_LT(list().findChildren<ServerCard*>().size(), 60);

    // Card 1500 has 1500 others ahead of it, so this puts its slot at the top of the viewport,
    // with the card itself 7 px lower.
    scroll().setValue(1500 * pitch);
    ServerCard* there = card(1500);
    EXPECT_TRUE(there->isVisible());
    EXPECT_TRUE(launcher.canvas()->viewport()->rect().intersects(in_viewport(there)));
    EXPECT_EQ(there->view().name.text, QStringLiteral("Servidor 1501"));
    // isVisible() stays true for a widget that is merely scrolled out of sight, so false means the
    // far card has really been hidden.
    EXPECT_FALSE(card(0)->isVisible());
}

TEST_F(Cards, AWholeListBetweenOtherItemsKeepsEveryPlaceAndEveryCardMade) {
    const auto whole = duskpine::server_list::share(document(list_of(300)));
    ServerListDocument one = document(R"({"top": [{"name": "Depois", "online": true}]})");
    {
        // Held for the whole rebuild. The inner braces end it before any position or height is
        // measured.
        const CardList::Batch batch(list());
        list().clear();
        list().add_message(QStringLiteral("Antes"), 14);
        list().add_cards(whole);
    }
    ASSERT_EQ(list().count(), 301);
    const int message_height = list().item(0)->height();
    const auto top_in_list = [this](int index) {
        // Mapped up to the list rather than read from y(), which is relative to the direct parent
        // and would be wrong for an item placed inside another widget.
        return list().item(index)->mapTo(&list(), QPoint(0, 0)).y();
    };
    // Items 1 and 2 are the first two cards, because item 0 is the message.
    const int pitch = top_in_list(2) - top_in_list(1);
    ASSERT_GT(pitch, 0);
    EXPECT_EQ(top_in_list(1), message_height + 7);
    // A QPointer turns null if its card is deleted, so the later comparison with card(150) shows
    // that this very widget was kept, not an equal one made in its place.
    QPointer<ServerCard> middle = card(150);
    // Item 150 is the 150th card, with the message and 149 cards before it. With a message of 50
    // px and a pitch of 94 its top is 50 + 14006 + 7 = 14063.
    EXPECT_EQ(top_in_list(150), message_height + 149 * pitch + 7);
    EXPECT_EQ(middle->view().position.text, QStringLiteral("#150"));
    EXPECT_EQ(list().height(), message_height + 300 * pitch);

    // An item after the whole list: its cards become items of their own, the ones made kept.
    list().add_card(one.top.front(), 301);
    // One message, 300 cards from the whole list and the one added after it.
    ASSERT_EQ(list().count(), 302);
    EXPECT_EQ(card(150), middle.data());
    EXPECT_EQ(top_in_list(301), message_height + 300 * pitch + 7);
    EXPECT_EQ(card(301)->view().name.text, QStringLiteral("Depois"));
    EXPECT_EQ(card(300)->view().name.text, QStringLiteral("Servidor 300"));
    EXPECT_EQ(list().height(), message_height + 301 * pitch);

    scroll().setValue(top_in_list(200));
    EXPECT_TRUE(card(200)->isVisible());
    EXPECT_TRUE(launcher.canvas()->viewport()->rect().intersects(in_viewport(card(200))));
    EXPECT_FALSE(card(1)->isVisible());
}

// --- Narrow cards ---------------------------------------------------------------------------

TEST_F(Cards, NarrowCardsKeepStateAndButtonWholeAndShortenTheTexts) {
    const QString name = QStringLiteral("Servidor com um nome muito comprido ") +
                         QString(QStringLiteral("que não cabe ")).repeated(6);
    const QString address = QStringLiteral("127.0.0.1:27015");
    // The long tail after the address makes the details too wide for a narrow card, while the
    // start stays recognisable once they are shortened.
    render(R"({"top": [{"name": ")" + name.toStdString() + R"(", "address": ")" +
           address.toStdString() + "/" + std::string(120, 'x') +
           R"(", "sponsored": true, "online": true}]})");
    launcher.resize(760, 650);
    // Lets the resize reach the cards, so that the View read below is the narrow one.
    QApplication::processEvents();

    ServerCard* shown = card(0);
    const ServerCard::View& view = shown->view();
    FlatButton* button = shown->play_button();
    EXPECT_EQ(button->size(), button->sizeHint());
    EXPECT_TRUE(shown->rect().contains(button->geometry()));
    EXPECT_TRUE(shown->rect().contains(view.state.rect));
    EXPECT_EQ(view.state.text, QStringLiteral("ONLINE"));

    EXPECT_FALSE(view.badge.shown);
    EXPECT_TRUE(view.name.elided);
    EXPECT_TRUE(view.name.text.endsWith(ELLIPSIS));
    // Without its ellipsis, the shown text must be an unchanged beginning of the full name.
    EXPECT_TRUE(name.startsWith(view.name.text.chopped(1)));
    EXPECT_TRUE(view.details.elided);
    EXPECT_TRUE(view.details.text.startsWith(address));
    EXPECT_TRUE(view.details.text.endsWith(ELLIPSIS));
    const int right_column = std::min(view.state.rect.left(), button->geometry().left());
    // right() + 1 is the first free column, and at least 15 px must lie between it and the right
    // column. If that column starts at 600, the text may end at 584 at the latest.
    EXPECT_LE(view.name.rect.right() + 1 + 15, right_column);
    EXPECT_LE(view.details.rect.right() + 1 + 15, right_column);

    // The first line restores the name and the badge that was dropped, the second the full
    // details.
    EXPECT_EQ(shown_tooltip(shown), view.name.full_text + SEP + QStringLiteral("PATROCINADO") +
                                        QStringLiteral("\n") + view.details.full_text);
}

TEST_F(Cards, TheBadgeGivesWayBeforeTheName) {
    // A name that, at the start-up width, leaves less room to spare than the window can give
    // up, badge included.
    QString name = QStringLiteral("Servidor");
    // Room left on the title row beyond the badge and a further 10 px, for the longest name
    // accepted so far.
    int spare = 0;
    // Text widths depend on the font in use, so the name is found by trial: it grows a word at a
    // time until the badge disappears, and the last name that still showed it is kept.
    for (const char* word : {" Competitivo", " Brasileiro", " de", " Mix", " Oficial", " 5x5",
                             " Nacional", " 24h", " Público", " Clássico", " Retrô"}) {
        const QString longer = name + QString::fromUtf8(word);
        render(R"({"top": [{"name": ")" + longer.toStdString() + R"(", "duskpine": 1}]})");
        const ServerCard::View& view = card(0)->view();
        if (!view.badge.shown)
            break;
        const int right_column =
            std::min(view.state.rect.left(),
                     card(0)->play_button()->mapTo(card(0), QPoint(0, 0)).x()) -
            15;
        name = longer;
        // With the right column's limit at 825 after its 15 px gap and the badge ending at 799,
        // spare is 825 - 810 = 15.
        spare = right_column - (view.badge.rect.right() + 1 + 10);
    }
    // The loop may have ended on a name that was one word too long, so the accepted one is
    // rendered again.
    render(R"({"top": [{"name": ")" + name.toStdString() + R"(", "duskpine": 1}]})");
    ServerCard* shown = card(0);
    const ServerCard::View& wide = shown->view();
    ASSERT_TRUE(wide.badge.shown);
    ASSERT_FALSE(wide.name.elided);
    // Narrow the window until the badge no longer fits but the name alone still does.
    const int narrower = launcher.width() - spare - 10;
    ASSERT_GE(narrower, launcher.minimumWidth());
    // The window must lose less than the badge's width; then dropping the badge frees enough room
    // for the name to stay whole.
    ASSERT_LT(launcher.width() - narrower, wide.badge.rect.width());
    const int card_width = shown->width();
    launcher.resize(narrower, launcher.height());
    QApplication::processEvents();
    ASSERT_EQ(launcher.width(), narrower);
    // 980 is the width the window starts with. Cards follow the window pixel for pixel, so the
    // room worked out above is exactly what they lose.
    ASSERT_EQ(card(0)->width(), card_width - (980 - narrower));

    const ServerCard::View& narrow = card(0)->view();
    EXPECT_FALSE(narrow.badge.shown);
    EXPECT_FALSE(narrow.name.elided);
    EXPECT_EQ(narrow.name.text, name);
    EXPECT_FALSE(narrow.details.elided);
    // Only what the card no longer shows calls for a tooltip. The details still fit, so there is
    // no second line.
    EXPECT_EQ(shown_tooltip(card(0)), narrow.name.text + SEP + QStringLiteral("DUSKPINE"));

    // Back at the first width the badge must return and the tooltip go, so the shortening leaves
    // nothing behind.
    launcher.resize(980, 650);
    QApplication::processEvents();
    EXPECT_TRUE(card(0)->view().badge.shown);
    EXPECT_TRUE(card(0)->toolTip().isEmpty());
}

// --- Keyboard and screen readers ------------------------------------------------------------

TEST_F(Cards, ScreenReadersHearTheCardAndWhatItsButtonJoins) {
    render(R"({"top": [{"name": "Alfa", "address": "127.0.0.1:27015", "online": true,
                        "sponsored": true}]})");
    QAccessibleInterface* about_card = QAccessible::queryAccessibleInterface(card(0));
    ASSERT_NE(about_card, nullptr);
    EXPECT_EQ(about_card->text(QAccessible::Name), QStringLiteral("Alfa"));
    const QString description = about_card->text(QAccessible::Description);
    // Each part is looked for on its own, which leaves the order and the wording between them
    // free.
    for (const QString& part : {QStringLiteral("#1"), QStringLiteral("PATROCINADO"),
                                QStringLiteral("127.0.0.1:27015"), QStringLiteral("ONLINE")})
        EXPECT_TRUE(description.contains(part)) << description.toStdString();

    QAccessibleInterface* about_button =
        QAccessible::queryAccessibleInterface(card(0)->play_button());
    ASSERT_NE(about_button, nullptr);
    EXPECT_EQ(about_button->role(), QAccessible::Button);
    EXPECT_EQ(about_button->text(QAccessible::Name), QStringLiteral("Jogar agora"));
    // The button's name is the same on each card, so the description is what tells a listener
    // which server it joins.
    EXPECT_EQ(about_button->text(QAccessible::Description),
              QStringLiteral("Entrar no servidor Alfa"));
}

TEST_F(Cards, TabWalksThePlayButtonsAndBringsThemIntoView) {
    render(list_of(40)); // every third server is offline, so its button is skipped
    card(0)->play_button()->setFocus(Qt::TabFocusReason);
    std::vector<int> reached;
    // Of the 40 servers 13 are offline, leaving 27 buttons that take focus. Starting on the first,
    // 26 remain ahead, so 25 steps stay inside the list.
    for (int step = 0; step < 25; ++step) {
        // The key goes to whatever holds the focus now, so each step continues from where the last
        // one landed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (int i = 0; i < list().count(); ++i) {
            if (card(i)->play_button()->hasFocus())
                reached.push_back(i);
        }
    }
    // One entry per step: had the focus landed on something other than a play button, the count
    // would be lower.
    ASSERT_EQ(reached.size(), 25u);
    // Index 1 is server 2, which is offline, so the first stop is index 2. Index 4, server 5, is
    // skipped in the same way between 3 and 5.
    EXPECT_EQ(reached[0], 2);
    EXPECT_EQ(reached[1], 3);
    EXPECT_EQ(reached[2], 5);
    ServerCard* last = card(reached.back());
    EXPECT_GT(scroll().value(), 0);
    // contains() asks for the whole card to be in view, where intersects() would accept a visible
    // edge.
    EXPECT_TRUE(launcher.canvas()->viewport()->rect().contains(in_viewport(last)));
}

TEST_F(Cards, EnterAndSpaceJoinTheFocusedServer) {
    render(R"({"top": [{"name": "Alfa", "address": "127.0.0.1:27015", "online": true}]})");
    FlatButton* button = card(0)->play_button();
    button->setFocus(Qt::TabFocusReason);
    QSignalSpy ended(&launcher.game(), &duskpine::GameActions::join_finished);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        // Emptied for each key, so the single box expected below belongs to this press.
        desktop.boxes.clear();
        QTest::keyClick(button, key);
        // The target is read after the press. That works because a press only queues its request,
        // as the last test shows, so this key's join cannot have been counted yet.
        ASSERT_TRUE(joins_ended(ended, ended.count() + 1));
        ASSERT_EQ(desktop.boxes.size(), 1u);
        EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("Endereço copiado"));
    }
}

TEST_F(Cards, AnOfflineServersButtonCannotBePressed) {
    render(R"({"top": [{"name": "Alfa", "address": "127.0.0.1:27015", "online": false}]})");
    FlatButton* button = card(0)->play_button();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Return);
    // A press delivers its request through the event loop, so the queue is run before concluding
    // that none was sent.
    QApplication::processEvents();
    // No join was started: none is under way, so none can show its box later.
    EXPECT_FALSE(launcher.game().joining());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(Cards, KeyboardFocusStaysOnTheSamePlaceAcrossARefresh) {
    render(list_of(10));
    card(3)->play_button()->setFocus(Qt::TabFocusReason);
    render(list_of(10, " (novo)"));
    // The refresh makes new cards, so card(3) is fetched again: the focus must have moved to the
    // new button at the same index. That server is online in both lists, so its button can hold
    // the focus.
    EXPECT_EQ(QApplication::focusWidget(), card(3)->play_button());
}

// --- A card destroyed under its own click ---------------------------------------------------

TEST_F(Cards, ARenderWhileJoiningDestroysTheCardSafely) {
    render(R"({"top": [{"name": "Alfa", "address": "127.0.0.1:27015", "online": true}]})");
    QPointer<ServerCard> clicked = card(0);
    // Runs while the join's information box is open, so the list is replaced in the middle of the
    // join that the clicked card started.
    desktop.while_open = [this] { render(list_of(5, " (novo)")); };

    QSignalSpy ended(&launcher.game(), &duskpine::GameActions::join_finished);
    QTest::mouseClick(clicked->play_button(), Qt::LeftButton);
    ASSERT_TRUE(joins_ended(ended, 1));
    // Delivers deletions that are still queued by deleteLater(), so the null check below does not
    // depend on which event loop the render ran in.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, QStringLiteral("Endereço copiado"));
    // The record outlived its card.
    EXPECT_EQ(desktop.clipboard, QStringLiteral("127.0.0.1:27015"));
    EXPECT_TRUE(clicked.isNull());
    ASSERT_EQ(list().count(), 5);
    EXPECT_EQ(card(0)->view().name.text, QStringLiteral("Servidor 1 (novo)"));
}

TEST_F(Cards, AnActionThatRebuildsTheListUnderItsOwnClickIsSafe) {
    enum class Press { mouse, space, enter };
    for (const Press press : {Press::mouse, Press::space, Press::enter}) {
        // A scoped enum cannot be streamed, so the trace shows its number: 0 for the mouse, 1 for
        // Space, 2 for Enter.
        SCOPED_TRACE(static_cast<int>(press));
        list().clear();
        int runs = 0;
        std::string joined;
        ServerRecord record;
        record.name = "Alfa";
        record.address = "127.0.0.1:27015";
        record.online = true;
        // The receiver renders a new list at once, destroying the card that asked.
        list().add_card(record, 1);
        // The lambda holds references to runs and joined, which end with this round of the loop,
        // so the connection must be cut before the round is over.
        const QMetaObject::Connection rebuild = QObject::connect(
            &list(), &CardList::play_requested, &list(), [&](const ServerRecord& chosen) {
                ++runs;
                render(list_of(3, " (novo)"));
                joined = chosen.address; // still readable: the record is the receiver's own
            });
        QPointer<ServerCard> clicked = card(0);
        FlatButton* button = clicked->play_button();
        button->setFocus(Qt::TabFocusReason);
        if (press == Press::mouse)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(button, press == Press::space ? Qt::Key_Space : Qt::Key_Enter);
        // Nothing runs inside the press itself: the request arrives from the event loop.
        EXPECT_EQ(runs, 0);
        // Runs the queued request and, through it, the render that replaces the clicked card.
        QApplication::processEvents();
        QObject::disconnect(rebuild);

        EXPECT_EQ(runs, 1);
        EXPECT_EQ(joined, "127.0.0.1:27015");
        EXPECT_TRUE(clicked.isNull());
        // Three cards come from the receiver's own render, so the list it built while handling the
        // request is the one left standing.
        ASSERT_EQ(list().count(), 3);
        EXPECT_EQ(card(2)->view().name.text, QStringLiteral("Servidor 3 (novo)"));
    }
}

} // namespace
