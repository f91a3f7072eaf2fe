// Text from the server list, the network and the system is shown as the literal text it is,
// through the real window: the status line, the cards, their tooltips and accessible texts, and
// the message boxes. Markup is never read, the status line stays one line tall, and long texts
// are cut before anything measures them.

#include "core/server_list/document.h"
#include "gui/cards/card_list.h"
#include "gui/cards/server_card.h"
#include "gui/desktop/desktop.h"
#include "gui/game/game_actions.h"
#include "gui/infrastructure/plain_text.h"
#include "gui/widgets/flat_button.h"
#include "support/fakes.h"
#include "support/local_service.h"
#include "support/table.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace duskpine {
namespace {

using server_list::ServerCard;
using server_list::ServerListDocument;
using server_list::ServerRecord;

// Counts copies of the piece, not bytes: the 15 characters of one table opening taken 3000 times
// make 45000. Zero times gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct Hostile {
    // Becomes part of a test's name, where the test framework accepts letters and digits but no
    // spaces or punctuation.
    const char* name;
    std::string text;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Hostile)

// What froze, crashed or restyled the window when it was read as markup.
const std::vector<Hostile>& hostile_texts() {
    // Built on the first call, so the rows are ready when the suites below ask for them during
    // start-up. The message-box test takes the first row by its index, so that row has to stay
    // first.
    static const std::vector<Hostile> rows = {
        {"BigRedText", "<b><font color=red size=7>CONTA BLOQUEADA</font>"},
        {"LocalImage", "<img src=\"file:///etc/passwd\">"},
        {"Tables", repeated("<table><tr><td>", 3000)},
        {"Entities", "&lt;b&gt; &amp; &#60;i&#62; &nbsp;"},
    };
    return rows;
}

// A tooltip's text as the toolkit shows it: markup is read when the tooltip looks like markup.
QString shown_tooltip(const QString& tip) {
    // A widget may set its tooltip plain or as escaped markup, and both have to read the same to
    // the user. A tip such as <p>&lt;b&gt;</p> is parsed and comes back as <b>, while a tip that
    // does not look like markup is returned unchanged. The tests can thus compare with the literal
    // text in either case.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Shows `widget`'s tooltip the way hovering does and paints it, then hides it again.
void hover(QWidget* widget) {
    const QPoint inside = widget->rect().center();
    // Sending the help event directly avoids waiting for the hover delay, and the tip is up when
    // sendEvent() returns.
    QHelpEvent event(QEvent::ToolTip, inside, widget->mapToGlobal(inside));
    QApplication::sendEvent(widget, &event);
    // Fails for a widget without a tooltip, so callers whose tooltip may be empty test for that
    // first. A failed ASSERT leaves this helper but not the calling test, which goes on.
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), widget->toolTip());
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The toolkit's tip widget has no public class, so it is found by its class name among the
        // top-level windows. Grabbing it forces the layout and painting to happen here, where a
        // tip too costly to draw would show.
        if (top->inherits("QTipLabel") && top->isVisible())
            (void)top->grab();
    }
    QToolTip::hideText();
}

// The real window on the offscreen platform, its first (failing) fetch already answered, with
// Steam and the desktop standing in.
class UntrustedText : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so the services and the desktop exist
    // before the launcher receives them.
    UntrustedText() : launcher(Edition::steam, closed_port(), services, desktop) {
        QSignalSpy shown(&launcher, &Launcher::outcome_shown);
        launcher.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&launcher));
        // The outcome may already have arrived while the window was being exposed. wait() counts
        // later signals alone, so calling it then would run into the time limit. EXPECT is used
        // because an ASSERT cannot return from a constructor.
        if (shown.isEmpty()) {
            EXPECT_TRUE(shown.wait(duskpine::testing::EVENT_WAIT_MS));
        }
        // Taken after the first outcome, with a short text at the opening size. Later checks
        // compare with these heights to show that a long text has not made the line taller or
        // squeezed the card area.
        one_line_height = launcher.status()->height();
        canvas_height = launcher.canvas()->height();
    }

    static Endpoint closed_port() {
        Endpoint endpoint;
        endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
        return endpoint;
    }

    // The parameters run in another order than the sentence, where the online count comes first.
    // With the default counts, summary("20") begins with 0 online and 0 registered and ends with
    // 20 seconds. Most callers here render a document without servers, which is why both default
    // to 0.
    static QString summary(const QString& refresh, int count = 0, int online = 0) {
        return QString::number(online) + QStringLiteral(" servidor(es) online \u00b7 ") +
               QString::number(count) +
               QStringLiteral(" cadastrado(s) \u00b7 atualização automática a cada ") + refresh +
               QStringLiteral(" segundos");
    }

    // The status line's tooltip: the whole text, then the last failure's reason on its own line
    // (the start-up fetch failed).
    QString status_tooltip(const QString& whole) {
        // Taken from the status line itself, since the wording depends on how the connection
        // failed. An empty reason would make the expected tooltip meaningless, so it is checked
        // first.
        const QString reason = launcher.status()->reason();
        EXPECT_FALSE(reason.isEmpty());
        return whole + QLatin1Char('\n') + reason;
    }

    // The status line shows `whole`, or as much of it as fits followed by "…".
    void expect_status_shows(const QString& whole) {
        StatusLine* status = launcher.status();
        EXPECT_EQ(status->textFormat(), Qt::PlainText);
        EXPECT_EQ(status->whole_text(), whole);
        EXPECT_EQ(status->accessibleName(), whole);
        // text() is what is drawn at the present width, while whole_text() keeps the text before
        // it is shortened to fit. The accessible name has to carry the latter, so a narrow window
        // hides nothing from a screen reader.
        const QString shown = status->text();
        if (shown != whole) {
            ASSERT_TRUE(shown.endsWith(ELLIPSIS)) << shown.toStdString();
            // Taking off the ellipsis, one character, has to leave an exact beginning of the whole
            // text, so nothing was altered or dropped from the middle.
            EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
        }
        // contentsRect() leaves out the margins, so the text has to fit between them and not
        // merely inside the widget.
        EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width());
        EXPECT_EQ(status->height(), one_line_height);
        // Holds while the window keeps its opening height. A test that changes the height cannot
        // use this helper afterwards.
        EXPECT_EQ(launcher.canvas()->height(), canvas_height);
    }

    // The system's own services in a temporary folder, on Windows as on Linux; Steam is a
    // stand-in.
    testing::TestPlatform os;
    // This reference and the next one point into os, which therefore has to be declared above
    // them.
    testing::FakeShell& shell = os.shell;
    platform::Platform& services = os.services;
    testing::FakeDesktop desktop;
    // Declared after everything it was built with, so it is destroyed before the desktop and the
    // services.
    Launcher launcher;
    int one_line_height = 0;
    int canvas_height = 0;
};

class UntrustedInterval : public UntrustedText, public ::testing::WithParamInterface<Hostile> {};

TEST_P(UntrustedInterval, StatusLineShowsItAsText) {
    ServerListDocument document;
    // No servers are added, so the two counts in the expected sentence are 0 and the interval is
    // the one untrusted part.
    document.refresh_shown = GetParam().text;
    launcher.render(document);
    // Longer texts are cut before anything measures them, the tooltip's included.
    const QString whole =
        cut_text(summary(QString::fromStdString(GetParam().text)), StatusLine::MAX_CHARACTERS);
    expect_status_shows(whole);
    EXPECT_EQ(shown_tooltip(launcher.status()->toolTip()), status_tooltip(whole));
    (void)launcher.grab();
    // Painting the window and then the tooltip covers the cost of drawing as well as the text's
    // content.
    hover(launcher.status());
}

INSTANTIATE_TEST_SUITE_P(Markup, UntrustedInterval, ::testing::ValuesIn(hostile_texts()),
                         duskpine::testing::RowName());

TEST_F(UntrustedText, ShortMarkupInTheStatusLineIsShownWhole) {
    ServerListDocument document;
    document.refresh_shown = "<b><font color=red size=7>CONTA BLOQUEADA</font>";
    launcher.render(document);
    // Checks the drawn text and not just the whole one, so this markup has to fit at the opening
    // width without an ellipsis.
    EXPECT_EQ(launcher.status()->text(),
              summary(QStringLiteral("<b><font color=red size=7>CONTA BLOQUEADA</font>")));
}

TEST_F(UntrustedText, LineBreaksDoNotGrowTheStatusLine) {
    // The third entry is U+2028, the line separator, and the last one mixes vertical tab, form
    // feed and escape.
    for (const std::string& breaks : {repeated("\n", 2000), repeated("\r\n", 50),
                                      repeated("\xE2\x80\xA8", 50), repeated("\v\f\x1b", 50)}) {
        ServerListDocument document;
        document.refresh_shown = "1" + breaks + "2";
        launcher.render(document);
        const QString shown = launcher.status()->whole_text();
        // Equal lengths mean that each break was replaced by one character, neither removed nor
        // merged with its neighbours. With 50 line separators the interval stays 52 characters
        // long, although each separator takes three bytes in UTF-8. The equality also means that
        // 2000 breaks do not reach the cut.
        EXPECT_EQ(shown.size(), summary(QString::fromStdString(document.refresh_shown)).size());
        // The line separator needs its own test because it lies far above the control characters
        // below 0x20.
        EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](QChar c) {
            return c.unicode() < 0x20 || c == QChar::LineSeparator;
        }));
        EXPECT_EQ(launcher.status()->height(), one_line_height);
        EXPECT_EQ(launcher.canvas()->height(), canvas_height);
        (void)launcher.grab();
    }
}

TEST_F(UntrustedText, StatusLineIsElidedAtTheWindowsWidth) {
    ServerListDocument document;
    // Wide enough to overflow the opening width, yet short enough that the whole text is kept
    // without a cut. The ellipsis seen below thus comes from the window's width.
    document.refresh_shown = repeated("9", 400);
    launcher.render(document);
    const QString whole = summary(QString::fromStdString(document.refresh_shown));
    expect_status_shows(whole);
    const QString at_start_up = launcher.status()->text();
    EXPECT_TRUE(at_start_up.endsWith(ELLIPSIS));
    EXPECT_EQ(shown_tooltip(launcher.status()->toolTip()), status_tooltip(whole));

    // The text follows the window's width both ways, and never holds the window wide.
    launcher.resize(1400, 650);
    QApplication::processEvents();
    // More width has to bring back characters hidden before, which works because the line is
    // shortened from the whole text and not from what was last drawn.
    EXPECT_GT(launcher.status()->text().size(), at_start_up.size());
    // The full check is still valid here, as the height has stayed at 650.
    expect_status_shows(whole);
    launcher.resize(760, 500);
    QApplication::processEvents();
    // Reaching 760 shows that the long text adds nothing to the window's minimum width. The canvas
    // is shorter at this height, so the lines below compare the status line's height alone.
    EXPECT_EQ(launcher.width(), 760);
    EXPECT_LT(launcher.status()->text().size(), at_start_up.size());
    EXPECT_EQ(launcher.status()->height(), one_line_height);
}

TEST_F(UntrustedText, TheWholeTextIsBoundedBeforeAnythingMeasuresIt) {
    ServerListDocument document;
    document.refresh_shown = repeated("<table><tr><td>\n", 200000); // 3.2 MB
    launcher.render(document);
    const QString whole = launcher.status()->whole_text();
    // The one extra character is the ellipsis that marks the cut.
    EXPECT_LE(whole.size(), StatusLine::MAX_CHARACTERS + 1);
    EXPECT_TRUE(whole.endsWith(ELLIPSIS));
    // The first 20 characters come before the interval in the sentence, so they show that the
    // beginning is kept and the end is cut.
    EXPECT_TRUE(summary(QString()).startsWith(whole.left(20)));
    EXPECT_EQ(launcher.status()->height(), one_line_height);
    hover(launcher.status());
}

TEST_F(UntrustedText, TheFailureReasonFollowsTheWholeTextInTheTooltip) {
    // The reason carries a line break of its own. The status line has to stay free of it, while
    // the tooltip keeps it as written.
    const QString reason = QStringLiteral("<b>HTTP 503</b>\n<img src=\"file:///etc/passwd\">");
    launcher.show_error(reason);
    const QString failed =
        QStringLiteral("Não foi possível atualizar. Nova tentativa em 20 segundos.");
    EXPECT_EQ(launcher.status()->text(), failed);
    EXPECT_EQ(shown_tooltip(launcher.status()->toolTip()), failed + QLatin1Char('\n') + reason);

    // Kept until the next failure: a list shown meanwhile comes before it.
    ServerListDocument document;
    // Sets no interval, so the sentence expected below shows the document's default of 20 seconds.
    launcher.render(document);
    EXPECT_EQ(shown_tooltip(launcher.status()->toolTip()),
              summary(QStringLiteral("20")) + QLatin1Char('\n') + reason);
    hover(launcher.status());
}

// --- The cards ---------------------------------------------------------------------------------

struct FieldCase {
    const char* name;
    // A pointer to member lets one test body put the text into whichever string field the case
    // names.
    std::string ServerRecord::*field;
};

class UntrustedCardText : public UntrustedText,
                          public ::testing::WithParamInterface<std::tuple<FieldCase, Hostile>> {};

// Runs for each pairing of four fields with four texts, 16 tests in all. The other fields hold
// ordinary values, so a failure points to the field under test.
TEST_P(UntrustedCardText, IsShownAsTextCutAt200Characters) {
    const auto& [field, hostile] = GetParam();
    ServerRecord record;
    record.name = "Alfa";
    record.address = "203.0.113.7:27015";
    record.map = "de_dust2";
    record.online = true;
    // The dot binds tighter than .*, so this reads the pointer from the case first and then
    // assigns through it to the record.
    record.*field.field = hostile.text;
    ServerListDocument document;
    document.top = {record};
    launcher.render(document);
    ServerCard* card = launcher.cards()->card(0);
    ASSERT_NE(card, nullptr);

    const QString cut = cut_text(QString::fromStdString(hostile.text), 200);
    // 200 characters and the ellipsis. The texts are ASCII, so size() counts characters here:
    // 45000 become 201, and a text under the limit stays as it is.
    EXPECT_LE(cut.size(), 201);
    const ServerCard::View& view = card->view();
    // The name has a line of its own and also labels the card and its button. The other three
    // fields are joined into the details line, so they are looked for inside it and not compared
    // with the whole.
    if (field.field == &ServerRecord::name) {
        EXPECT_EQ(view.name.full_text, cut);
        EXPECT_EQ(card->accessibleName(), cut);
        EXPECT_TRUE(card->play_button()->accessibleDescription().endsWith(cut));
    } else {
        EXPECT_TRUE(view.details.full_text.contains(cut));
        EXPECT_TRUE(card->accessibleDescription().contains(cut));
    }
    // Details join several fields with labels and separators, which is why their limit is wider
    // than the 201 of a single name.
    EXPECT_TRUE(view.name.text.size() <= 201 && view.details.text.size() <= 1000);

    // Whatever had to give way is in the tooltip, as the same literal text.
    if (!card->toolTip().isEmpty()) {
        const QString tip = shown_tooltip(card->toolTip());
        // The name opens the tooltip, whereas a field of the details line can stand further in.
        if (field.field == &ServerRecord::name) {
            EXPECT_TRUE(tip.startsWith(cut)) << tip.toStdString();
        } else {
            EXPECT_TRUE(tip.contains(cut)) << tip.toStdString();
        }
        hover(card);
    }
    (void)launcher.grab();
}

INSTANTIATE_TEST_SUITE_P(
    Markup, UntrustedCardText,
    ::testing::Combine(::testing::Values(FieldCase{"Name", &ServerRecord::name},
                                         FieldCase{"Map", &ServerRecord::map},
                                         FieldCase{"Address", &ServerRecord::address},
                                         FieldCase{"Players", &ServerRecord::players}),
                       ::testing::ValuesIn(hostile_texts())),
    [](const auto& row) {
        // Joins the two names, as in NameBigRedText, which keeps the 16 test names distinct.
        return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).name;
    });

TEST_F(UntrustedText, CutsCountCharactersNotBytes) {
    struct Row {
        const char* name;
        std::string text;
        QString shown;
    };
    // 200 characters but 400 bytes, so a limit that counted bytes would cut a text that has to be
    // shown whole.
    const std::string accents = repeated("\xC3\xA7", 200);       // "ç": 2 bytes each
    // 201 characters are 402 UTF-16 units. Dropping the last 4 bytes for the expected text leaves
    // 200 characters, or 400 units. A limit that counted units would keep just 100 of them and
    // could split a pair elsewhere.
    const std::string emoji = repeated("\xF0\x9F\x8E\xAE", 201); // U+1F3AE: 4 bytes, 2 units
    const std::vector<Row> table = {
        {"Exactly200", repeated("a", 200), QString(200, QLatin1Char('a'))},
        {"OneMore", repeated("a", 201), QString(200, QLatin1Char('a')) + ELLIPSIS},
        {"Accents200", accents, QString::fromStdString(accents)},
        {"Emoji201", emoji, QString::fromStdString(emoji.substr(0, emoji.size() - 4)) + ELLIPSIS},
        {"TenMegabytes", repeated("x", 10 << 20), QString(200, QLatin1Char('x')) + ELLIPSIS},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        ServerRecord record;
        record.name = row.text;
        ServerListDocument document;
        document.top = {record};
        launcher.render(document);
        EXPECT_EQ(launcher.cards()->card(0)->view().name.full_text, row.shown);
        // The card and shown_name() have to agree, so both are held to the same expected text.
        EXPECT_EQ(server_list::shown_name(record), row.shown);
    }
}

TEST_F(UntrustedText, JoiningAndTheClipboardUseTheRecordsOwnAddress) {
    // A long address that passes the address check: shown cut, joined and copied whole.
    ServerRecord record;
    record.name = repeated("N", 300);
    // Four labels of 60 letters and a dot make 244 characters, and the ending adds 13, for 257 in
    // all. That is over the display limit of 200, while each label stays under the 63 that host
    // names allow.
    record.address = repeated(repeated("a", 60) + ".", 4) + "example:27015";
    record.online = true;
    ServerListDocument document;
    document.top = {record};
    launcher.render(document);
    ServerCard* card = launcher.cards()->card(0);
    // Confirms that the card really shows a cut address. Without that, the checks below could not
    // tell the shown text from the record's own.
    ASSERT_TRUE(card->view().details.full_text.startsWith(
        QString::fromStdString(record.address.substr(0, 200)) + ELLIPSIS));

    // With both ways of opening refused, the join ends by putting the address on the clipboard, so
    // one click exercises both uses of the address.
    shell.shell_works = false;
    shell.browser_works = false;
    // Watches before the click, so the end of the join cannot be missed.
    QSignalSpy ended(&launcher.game(), &GameActions::join_finished);
    QTest::mouseClick(card->play_button(), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(duskpine::testing::EVENT_WAIT_MS));
    EXPECT_EQ(shell.opened, std::vector<std::string>{"steam://connect/" + record.address});
    EXPECT_EQ(desktop.clipboard, QString::fromStdString(record.address));
}

// --- Direction --------------------------------------------------------------------------------

const QString FSI = QStringLiteral("\u2068");
// In Unicode, U+2068 opens an isolate that takes its direction from its first strong character,
// and U+2069 closes it. Text in between cannot reorder what surrounds it.
const QString PDI = QStringLiteral("\u2069");

TEST(Isolated, RemovesDirectionControlsAndIsolatesRightToLeftText) {
    struct Row {
        const char* name;
        QString text;
        QString shown;
    };
    // Three letters, which the last check relies on: doubled to six and cut at 3, the text is this
    // word again, followed by the ellipsis.
    const QString hebrew = QStringLiteral("\u05e9\u05e8\u05ea");
    const QString arabic = QStringLiteral("\u062e\u0627\u062f\u0645");
    // Controls are removed first, and what is left is wrapped if it holds right-to-left text. The
    // Arabic row brings its own isolate, which is replaced and not nested. Digits of the Arabic
    // script are wrapped even without a letter, while Latin and empty texts gain nothing.
    const std::vector<Row> table = {
        {"PlainLatin", QStringLiteral("de_dust2"), QStringLiteral("de_dust2")},
        {"RightToLeftOverride", QStringLiteral("de_\u202etsud"), QStringLiteral("de_tsud")},
        {"EveryControl",
         QStringLiteral("a\u202ab\u202bc\u202cd\u202de\u202ef\u2066g\u2067h\u2068i\u2069j"
                        "\u200ek\u200fl\u061cm"),
         QStringLiteral("abcdefghijklm")},
        {"Hebrew", hebrew + QStringLiteral(" 1"), FSI + hebrew + QStringLiteral(" 1") + PDI},
        {"ArabicWithItsOwnIsolate", QStringLiteral("\u2067") + arabic + PDI, FSI + arabic + PDI},
        {"ArabicIndicDigits", QStringLiteral("\u0661\u0662"),
         FSI + QStringLiteral("\u0661\u0662") + PDI},
        {"UnpairedIsolateEnd", QStringLiteral("x\u2069"), QStringLiteral("x")},
        {"Empty", QString(), QString()},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isolated(row.text), row.shown);
    }
    // Cut first, so the ellipsis stays inside the isolate.
    EXPECT_EQ(shown_text(QString(hebrew + hebrew).toStdString(), 3), FSI + hebrew + ELLIPSIS + PDI);
}

// Looks at single UTF-16 units, which is enough because the controls in the table above take one
// unit each. Empty text gives false.
bool has_direction_control(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return is_direction_control(c.unicode()); });
}

// A map holding a right-to-left override reversed the rest of the card's tooltip and
// accessible line; now the override is gone and the text around it reads in its own order.
TEST_F(UntrustedText, AServersTextCannotTurnTheCardAround) {
    ServerRecord record;
    // After the override, the letters would be drawn as hello. The expected text keeps them in
    // their stored order.
    record.name = "Servidor \xE2\x80\xAEolleh";
    record.address = "203.0.113.7:27015";
    // Long enough that the details line gives way and its whole text goes to the tooltip.
    record.map = "de_\xE2\x80\xAEtsud_" + repeated("x", 150);
    record.players = "3";
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow.
    // Joined, the 2 and the 0 would become part of the escape.
    record.max_players = "\xE2\x80\xAE"
                         "20";
    record.online = true;
    ServerListDocument document;
    document.top = {record};
    launcher.render(document);
    ServerCard* card = launcher.cards()->card(0);
    ASSERT_NE(card, nullptr);

    // 158 characters, below the limit of 200, so the map is whole in the details and just the
    // card's width makes the line give way.
    const QString map = QStringLiteral("de_tsud_") + QString(150, QLatin1Char('x'));
    const QString details = QStringLiteral("203.0.113.7:27015   \u2022   Mapa: ") + map +
                            QStringLiteral("   \u2022   Jogadores: 3/20");
    const ServerCard::View& view = card->view();
    EXPECT_EQ(view.name.full_text, QStringLiteral("Servidor olleh"));
    EXPECT_EQ(view.details.full_text, details);
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Servidor olleh"));
    EXPECT_TRUE(card->accessibleDescription().contains(details))
        << card->accessibleDescription().toStdString();
    // All the text here reads left to right, so not even an isolate may appear.
    EXPECT_FALSE(has_direction_control(card->accessibleDescription()));
    EXPECT_FALSE(has_direction_control(card->play_button()->accessibleDescription()));
    // The tooltip checks below need a details line that did not fit, so the test stops here if it
    // did.
    ASSERT_TRUE(view.details.elided);
    const QString tip = shown_tooltip(card->toolTip());
    EXPECT_TRUE(tip.contains(details)) << tip.toStdString();
    EXPECT_FALSE(has_direction_control(tip));
    hover(card);

    // What the server says of itself is shown the same way.
    query::Measurement measurement;
    measurement.answered = true;
    measurement.info.map = "de_\xE2\x80\xAEtsud";
    measurement.info.players = 12;
    measurement.info.max_players = 32;
    EXPECT_EQ(server_list::now_playing(measurement),
              QStringLiteral("Agora: de_tsud \u00b7 12/32 jogadores"));
    // Two Hebrew letters in UTF-8. The isolate has to wrap the map alone, so the separator and the
    // player counts after it keep their places.
    measurement.info.map = "\xD7\xA9\xD7\xA8";
    EXPECT_EQ(server_list::now_playing(measurement), QStringLiteral("Agora: ") + FSI +
                                                         QStringLiteral("\u05e9\u05e8") + PDI +
                                                         QStringLiteral(" \u00b7 12/32 jogadores"));
}

// A right-to-left name keeps to its own place: isolated in the card's texts.
TEST_F(UntrustedText, ARightToLeftNameIsIsolated) {
    ServerRecord record;
    record.name = "\xD7\xA9\xD7\xA8\xD7\xAA 1";
    record.online = true;
    ServerListDocument document;
    document.top = {record};
    launcher.render(document);
    ServerCard* card = launcher.cards()->card(0);
    // The isolate takes in the digit as well, so the 1 stays with the name and is not drawn next
    // to the text around it.
    const QString name = FSI + QStringLiteral("\u05e9\u05e8\u05ea 1") + PDI;
    EXPECT_EQ(card->view().name.full_text, name);
    EXPECT_EQ(card->accessibleName(), name);
    // The fixed Portuguese words stay outside the isolate and keep their own direction.
    EXPECT_EQ(card->play_button()->accessibleDescription(),
              QStringLiteral("Entrar no servidor ") + name);
    (void)launcher.grab();
}

// The whole path from the service: a document whose every shown field is markup.
TEST(UntrustedDocument, FromTheServiceIsShownAsText) {
    const std::string tables = repeated("<table><tr><td>", 3000);
    const std::string big = "<b><font color=red size=7>CONTA BLOQUEADA</font>";
    const std::string image = "<img src=\"file:///etc/passwd\">";
    // Lists of pairs that start with a string become JSON objects, and the two records together
    // become an array. The second record leaves out the online field and counts as offline, hence
    // 1 online of 2 in the status line.
    const nlohmann::json body = {
        {"refresh_seconds", tables},
        {"top",
         {{{"name", big}, {"address", image}, {"map", tables}, {"online", true}},
          {{"name", tables}, {"address", "203.0.113.7:27015"}, {"map", image}}}}};
    // Declared before the launcher, so it is still running when the window is destroyed.
    testing::LocalService service;
    ASSERT_TRUE(service.start(testing::LocalService::document_from(body)));
    Endpoint endpoint;
    endpoint.url = service.url();
    endpoint.extra_ca_file = service.ca_file();
    // The system's own services in a temporary folder, on Windows as on Linux; Steam is a
    // stand-in.
    testing::TestPlatform os;
    platform::Platform& services = os.services;
    testing::FakeDesktop desktop;
    Launcher launcher(Edition::steam, endpoint, services, desktop);
    QSignalSpy shown(&launcher, &Launcher::outcome_shown);
    launcher.show();
    // Two cards mean that the document has been fetched, read and drawn. On a timeout the status
    // text is printed, as it tells how far the launcher got.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.cards()->count() == 2; }, 15000))
        << launcher.status()->text().toStdString();

    EXPECT_EQ(launcher.status()->textFormat(), Qt::PlainText);
    // The interval is 45000 characters long and the line is shortened, so just the beginning can
    // be compared.
    EXPECT_TRUE(launcher.status()->text().startsWith(
        QStringLiteral("1 servidor(es) online \u00b7 2 cadastrado(s) \u00b7 atualização "
                       "automática a cada <table><tr><td>")));
    EXPECT_EQ(launcher.cards()->card(0)->view().name.full_text, QString::fromStdString(big));
    // The details begin with the address, and one that is no usable address is still shown as
    // written.
    EXPECT_TRUE(launcher.cards()->card(0)->view().details.full_text.startsWith(
        QString::fromStdString(image)));
    // The text is ASCII, so the first 200 bytes are also the first 200 characters.
    EXPECT_EQ(launcher.cards()->card(1)->view().name.full_text,
              QString::fromStdString(tables.substr(0, 200)) + ELLIPSIS);
    for (int i = 0; i < 2; ++i) {
        // A card has no tooltip when its texts fit, and hover() would then report a failure.
        const QString tip = launcher.cards()->card(i)->toolTip();
        if (!tip.isEmpty())
            hover(launcher.cards()->card(i));
    }
    hover(launcher.status());
    (void)launcher.grab();
}

// --- The message boxes -------------------------------------------------------------------------

TEST(SystemBoxes, ShowTheirMessageAsPlainText) {
    // Joins markup, a real line break and a path with an accented letter, all of which have to
    // reach the box unchanged.
    const QString message = QString::fromStdString(hostile_texts()[0].text) +
                            QStringLiteral("\n/home/zé/<i>jogos</i>/hl.exe");
    QWidget parent;
    parent.show();
    SystemDesktop desktop;
    for (const bool error : {true, false}) {
        SCOPED_TRACE(error ? "error" : "information");
        // AutoText is the setting that would let the box read markup. Starting from it makes the
        // checks fail if the callback does not run or finds no label.
        Qt::TextFormat format = Qt::AutoText;
        Qt::TextFormat label_format = Qt::AutoText;
        QString text;
        // The calls below block in the box's own event loop, so the callback has to be queued
        // beforehand and runs while the box is open. The captured locals are still alive then,
        // because the blocking call has not returned.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            format = box->textFormat();
            text = box->text();
            // This is the object name that Qt gives the label inside a message box. The label is
            // checked too, since it is what draws the text.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                label_format = label->textFormat();
            (void)box->grab();
            // Closes the box, without which the blocking call would not return.
            box->accept();
        });
        // Both kinds of box have to pass the same checks, each with the message untouched.
        if (error)
            desktop.show_error(&parent, QStringLiteral("Não foi possível abrir o jogo"), message);
        else
            desktop.show_information(&parent, QStringLiteral("Endereço copiado"), message);
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(label_format, Qt::PlainText);
        EXPECT_EQ(text, message);
    }
}

} // namespace
} // namespace duskpine
