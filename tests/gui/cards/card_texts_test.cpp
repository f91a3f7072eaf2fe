// What a card says, from the record and the server's answer alone: its badge, details line,
// place, latency and its colour band, the server's flags, the accessible description and the
// tooltip, with no card made.

#include "core/query/measurement.h"
#include "core/server_list/document.h"
#include "gui/cards/card_texts.h"
#include "gui/widgets/theme.h"
#include "support/table.h"

#include <QColor>
#include <QString>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>

namespace {

namespace theme = duskpine::theme;
using duskpine::query::Measurement;
using duskpine::server_list::CardFacts;
using duskpine::server_list::GaveWay;
using duskpine::server_list::ServerFlags;
using duskpine::server_list::ServerRecord;
namespace cards = duskpine::server_list;

// Details line expected for the record that listed() makes: address, map and players, parted by a
// bullet with three spaces on each side. Several rows below append to it or wrap it, so a change
// to the values in listed() has to be made here too.
const std::string DETAILS =
    "203.0.113.5:27015   \u2022   Mapa: de_dust2   \u2022   Jogadores: 12/32";
// Opening of each tooltip that isn't empty; the rows add the closing tag themselves. The pre-wrap
// style matters because HTML would otherwise fold the three spaces around each bullet into one.
const std::string TIP = "<p style='white-space:pre-wrap'>";

// The counts are text here, while a Measurement holds them as numbers. Sponsorship, the duskpine
// mark and the days left keep their defaults, so a row that needs one of them sets it on its own
// copy.
ServerRecord listed(bool online = true) {
    ServerRecord record;
    record.name = "Alfa";
    record.address = "203.0.113.5:27015";
    record.map = "de_dust2";
    record.players = "12";
    record.max_players = "32";
    record.online = online;
    return record;
}

// The counts match those of listed(), so a caller that cares only about latency passes the round
// trip alone.
Measurement answered(int round_trip_ms, int players = 12, int max_players = 32) {
    return Measurement{true, round_trip_ms, {"de_dust2", players, max_players}};
}

// True means that this part of the card didn't fit, so its text is expected in the tooltip
// instead. The six arguments are all bool and the compiler can't catch a swap: keep the order
// name, badge, details, latency, lock, vac.
GaveWay gave_way(bool name, bool badge, bool details, bool latency, bool lock, bool vac) {
    GaveWay made;
    made.name = name;
    made.badge = badge;
    made.details = details;
    made.latency = latency;
    made.lock = lock;
    made.vac = vac;
    return made;
}

struct TextRow {
    const char* name;
    // A plain function pointer, so a row's lambda can't capture anything: each one builds its own
    // record and answer. The text under test is then made when the test runs, not when the table
    // is built.
    QString (*made)();
    std::string text;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(TextRow)

class CardTexts : public ::testing::TestWithParam<TextRow> {};

// toStdString() gives UTF-8, so bullets, dashes and accented letters are compared byte by byte
// with the expected literals.
TEST_P(CardTexts, SayWhatTheRecordAndTheAnswerSay) {
    EXPECT_EQ(GetParam().made().toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardTexts,
    ::testing::Values(
        TextRow{"DetailsLine", [] { return cards::details_line(listed()); }, DETAILS},
        TextRow{"DetailsLineOfASponsoredServerSaysTheDaysLeft",
                [] {
                    ServerRecord record = listed();
                    record.sponsored = true;
                    // The days left are text as well, and their part goes at the end, after the
                    // players.
                    record.days_remaining = "5";
                    return cards::details_line(record);
                },
                DETAILS + "   \u2022   Destaque: 5 dia(s)"},
        TextRow{"DetailsLineOfAMapTheListLeftOut",
                [] {
                    // An empty map is replaced by a word and its part stays, so the address and
                    // the counts keep their places.
                    ServerRecord record = listed();
                    record.map.clear();
                    return cards::details_line(record);
                },
                "203.0.113.5:27015   \u2022   Mapa: indispon\u00edvel   \u2022   Jogadores: 12/32"},
        TextRow{"NameTheListLeftOut", [] { return cards::shown_name(ServerRecord()); },
                "Servidor DuskPine"},
        TextRow{"BadgeOfASponsoredServerWinsOverDuskpine",
                [] {
                    // Both marks are set on purpose: with only one of them, the row couldn't show
                    // which badge takes precedence.
                    ServerRecord record = listed();
                    record.sponsored = true;
                    record.duskpine = true;
                    return cards::badge_for(record).text;
                },
                "PATROCINADO"},
        TextRow{"BadgeOfADuskpineServer",
                [] {
                    ServerRecord record = listed();
                    record.duskpine = true;
                    return cards::badge_for(record).text;
                },
                "DUSKPINE"},
        TextRow{"BadgeOfAnyOtherServer", [] { return cards::badge_for(listed()).text; },
                "CADASTRADO"},
        TextRow{"PlaceInTheList", [] { return cards::position_text(7); }, "#7"},
        TextRow{"PlaceOfAServerTheListNoLongerHas", [] { return cards::position_text(0); },
                "\u2013"},
        TextRow{"NowPlaying",
                [] {
                    // The map differs from the one in listed(), which shows that this line is made
                    // from the answer alone.
                    return cards::now_playing(Measurement{true, 5, {"cs_office", 12, 32}});
                },
                "Agora: cs_office \u00b7 12/32 jogadores"},
        TextRow{"NowPlayingWithoutAnAnswerIsEmpty",
                [] { return cards::now_playing(Measurement{}); }, ""},
        TextRow{"DescriptionOfAnOfflineServer",
                [] {
                    // With a null measurement the description stops at the state: no latency and
                    // no "Agora" part follows "OFFLINE".
                    const ServerRecord record = listed(false);
                    return cards::card_description(CardFacts{record, 3, {}, nullptr, false});
                },
                "#3   \u2022   CADASTRADO   \u2022   " + DETAILS + "   \u2022   OFFLINE"},
        TextRow{"DescriptionOfAServerThatDidntAnswer",
                [] {
                    const ServerRecord record = listed();
                    // A default Measurement counts as a query that got no answer. Passing its
                    // address is not the same as passing null: the description then ends in "sem
                    // resposta", but still has no "Agora" part.
                    const Measurement silence;
                    return cards::card_description(
                        CardFacts{record, 1, cards::flags_of(record, &silence), &silence, false});
                },
                "#1   \u2022   CADASTRADO   \u2022   " + DETAILS +
                    "   \u2022   ONLINE   \u2022   sem resposta"},
        TextRow{"DescriptionSaysAllTheCardKnows",
                [] {
                    const ServerRecord record = listed();
                    // After the map come players, maximum, bots, password and VAC. The answer says
                    // 32/32 while the list says 12/32: the details line keeps the list's 12/32,
                    // but "CHEIO" and the "Agora" part follow the answer.
                    const Measurement answer{true, 23, {"de_dust2", 32, 32, 4, true, true}};
                    return cards::card_description(
                        CardFacts{record, 1, cards::flags_of(record, &answer), &answer, true});
                },
                "#1   \u2022   CADASTRADO   \u2022   " + DETAILS +
                    "   \u2022   ONLINE   \u2022   CHEIO   \u2022   23 ms   \u2022   Agora: "
                    "de_dust2 \u00b7 32/32 jogadores   \u2022   Favorito   \u2022   Senha   "
                    "\u2022   VAC   \u2022   Bots: 4"},
        TextRow{"TooltipIsEmptyWhenEverythingFits",
                [] {
                    const ServerRecord record = listed();
                    return cards::card_tooltip(CardFacts{record, 1, {}, nullptr, false}, GaveWay());
                },
                ""},
        TextRow{"TooltipHasTheShortenedTextsWhole",
                [] {
                    // Name and details are marked as not fitting, so each gets its own line, split
                    // by a br tag. The badge did fit and is left out.
                    const ServerRecord record = listed();
                    return cards::card_tooltip(CardFacts{record, 1, {}, nullptr, false},
                                               gave_way(true, false, true, false, false, false));
                },
                TIP + "Alfa<br>" + DETAILS + "</p>"},
        TextRow{"TooltipHasAHiddenBadgeAfterTheName",
                [] {
                    // Only the badge gave way, yet the name comes along with it, so that the badge
                    // isn't shown without the server it belongs to.
                    const ServerRecord record = listed();
                    return cards::card_tooltip(CardFacts{record, 1, {}, nullptr, false},
                                               gave_way(false, true, false, false, false, false));
                },
                TIP + "Alfa   \u2022   CADASTRADO</p>"},
        TextRow{"TooltipHasWhatTheServerSaidTheHiddenFlagsAndTheBots",
                [] {
                    const ServerRecord record = listed();
                    // The answer has both password and VAC, but only the lock gave way, so "Senha"
                    // is expected and "VAC" is not. The bots have no entry in GaveWay and are
                    // listed all the same.
                    const Measurement answer{true, 23, {"de_dust2", 12, 32, 2, true, true}};
                    return cards::card_tooltip(
                        CardFacts{record, 1, cards::flags_of(record, &answer), &answer, false},
                        gave_way(false, false, false, true, true, false));
                },
                TIP + "23 ms   \u2022   Agora: de_dust2 \u00b7 12/32 jogadores   \u2022   Senha   "
                      "\u2022   Bots: 2</p>"},
        TextRow{"TooltipShowsMarkupAsText",
                [] {
                    ServerRecord record = listed();
                    // The name comes from the list and the tooltip is rich text, so its angle
                    // brackets must arrive escaped; otherwise the tags would turn the name bold
                    // instead of being shown.
                    record.name = "<b>Alfa</b>";
                    return cards::card_tooltip(CardFacts{record, 1, {}, nullptr, false},
                                               gave_way(true, false, false, false, false, false));
                },
                TIP + "&lt;b&gt;Alfa&lt;/b&gt;</p>"}),
    duskpine::testing::RowName());

struct BandRow {
    const char* name;
    Measurement measurement;
    const char* text;
    QColor color;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(BandRow)

std::string in_colour(const QString& text, const QColor& color) {
    // Text and colour are joined so that one comparison covers both and a failure prints both.
    // QColor::name() gives #rrggbb without alpha, so a difference in opacity alone would pass.
    return text.toStdString() + " in " + color.name().toStdString();
}

class LatencyTexts : public ::testing::TestWithParam<BandRow> {};

TEST_P(LatencyTexts, FollowTheQualityBands) {
    const BandRow& row = GetParam();
    EXPECT_EQ(
        in_colour(cards::latency_text(row.measurement), cards::latency_color(row.measurement)),
        in_colour(QString::fromUtf8(row.text), row.color));
}

// The rows sit on both sides of each limit: green from 0 to 80 ms, amber from 81 to 150, red from
// 151 up. Without an answer there is no number to grade, so the text is "sem resposta" in the
// muted colour.
INSTANTIATE_TEST_SUITE_P(
    Table, LatencyTexts,
    ::testing::Values(BandRow{"Instant", answered(0), "0 ms", theme::GREEN},
                      BandRow{"GoodToTheEnd", answered(80), "80 ms", theme::GREEN},
                      BandRow{"FairFromOneMore", answered(81), "81 ms", theme::AMBER},
                      BandRow{"FairToTheEnd", answered(150), "150 ms", theme::AMBER},
                      BandRow{"BadFromOneMore", answered(151), "151 ms", theme::RED},
                      BandRow{"BadFarBeyond", answered(2999), "2999 ms", theme::RED},
                      BandRow{"NoAnswer", Measurement{}, "sem resposta", theme::MUTED}),
    duskpine::testing::RowName());

struct FlagRow {
    const char* name;
    std::string players; // the list's counts, as shown values
    std::string max_players;
    bool online;
    // Empty stands for no measurement and reaches flags_of as a null pointer. A Measurement whose
    // answered is false is a separate case with a row of its own.
    std::optional<Measurement> answer;
    ServerFlags flags;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(FlagRow)

ServerFlags flags(bool password, bool vac, int bots, bool full) {
    ServerFlags made;
    made.password = password;
    made.vac = vac;
    made.bots = bots;
    made.full = full;
    return made;
}

// The server's answer: its counts, then bots, password and VAC.
Measurement said(int players, int max_players, bool password = false, bool vac = false,
                 int bots = 0, bool answered = true) {
    // The parameters end with bots, but the aggregate takes bots before password and vac. So
    // said(6, 20, false, false, 5) fills in 6 players, 20 places, 5 bots, no password and no VAC.
    return Measurement{answered, 23, {"de_dust2", players, max_players, bots, password, vac}};
}

// Puts the flags in a tuple, which can be compared with == and printed by the test library. A flag
// added to ServerFlags goes unchecked until it is added here too.
auto fields(const ServerFlags& flags) {
    return std::make_tuple(flags.password, flags.vac, flags.bots, flags.full);
}

class FlagsOf : public ::testing::TestWithParam<FlagRow> {};

TEST_P(FlagsOf, ComeFromTheFreshAnswerElseFromTheList) {
    const FlagRow& row = GetParam();
    ServerRecord record;
    record.players = row.players;
    record.max_players = row.max_players;
    record.online = row.online;
    // The pointer leads into the row itself, which outlives the call. The record has only counts
    // and state set, so nothing else from the list can affect the result.
    const ServerFlags got = cards::flags_of(record, row.answer ? &*row.answer : nullptr);
    EXPECT_EQ(fields(got), fields(row.flags));
}

// Full means players at or above a maximum greater than zero: 20/20 and 21/20 are full, 19/20 and
// 5/0 are not. List counts must be whole numbers, so "20.0" never makes a server full, nor does an
// offline one count as full. An answer overrules the list both ways, even when its maximum is 0:
// said(5, 0) isn't full although the list says 20/20. If answered is false, the password, VAC and
// bots it carries are ignored and the list decides.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagsOf,
    ::testing::Values(
        FlagRow{"ListFull", "20", "20", true, std::nullopt, flags(false, false, 0, true)},
        FlagRow{"ListOverFull", "21", "20", true, std::nullopt, flags(false, false, 0, true)},
        FlagRow{"ListOneSlotLeft", "19", "20", true, std::nullopt, flags(false, false, 0, false)},
        FlagRow{"ListMaxZeroIsUnknown", "5", "0", true, std::nullopt,
                flags(false, false, 0, false)},
        FlagRow{"ListNothingOfNothing", "0", "0", true, std::nullopt,
                flags(false, false, 0, false)},
        FlagRow{"ListCountsNotWhole", "20.0", "20", true, std::nullopt,
                flags(false, false, 0, false)},
        FlagRow{"ListCountsNotNumbers", "cheio", "cheio", true, std::nullopt,
                flags(false, false, 0, false)},
        FlagRow{"OfflineIsNeverFull", "20", "20", false, std::nullopt,
                flags(false, false, 0, false)},
        FlagRow{"AnswerFullOverAListWithRoom", "3", "20", true, said(20, 20),
                flags(false, false, 0, true)},
        FlagRow{"AnswerWithRoomOverAFullList", "20", "20", true, said(19, 20),
                flags(false, false, 0, false)},
        FlagRow{"AnswerMaxZeroIsUnknown", "20", "20", true, said(5, 0),
                flags(false, false, 0, false)},
        FlagRow{"NoAnswerFallsBackToTheList", "20", "20", true, said(0, 32, true, true, 4, false),
                flags(false, false, 0, true)},
        FlagRow{"Password", "1", "20", true, said(1, 20, true), flags(true, false, 0, false)},
        FlagRow{"Vac", "1", "20", true, said(1, 20, false, true), flags(false, true, 0, false)},
        FlagRow{"Bots", "1", "20", true, said(6, 20, false, false, 5),
                flags(false, false, 5, false)},
        FlagRow{"Everything", "1", "20", true, said(32, 32, true, true, 10),
                flags(true, true, 10, true)}),
    duskpine::testing::RowName());

} // namespace
