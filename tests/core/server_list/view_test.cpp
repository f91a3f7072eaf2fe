#include "core/server_list/view.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using duskpine::query::Measurement;
using duskpine::server_list::address_key;
using duskpine::server_list::Arrangement;
using duskpine::server_list::fold_for_search;
using duskpine::server_list::Order;
using duskpine::server_list::ServerRecord;
using duskpine::server_list::ServerView;
using duskpine::server_list::ViewChoices;
using duskpine::server_list::ViewItem;
using duskpine::settings::RecentServer;

// The player figures are text, as the list gives them, so that a test can also use a count that is
// no number, such as "many".
ServerRecord record(const std::string& name, const std::string& address, const std::string& map,
                    const std::string& players, const std::string& max_players,
                    bool online = true) {
    ServerRecord made;
    made.name = name;
    made.address = address;
    made.map = map;
    made.players = players;
    made.max_players = max_players;
    made.online = online;
    return made;
}

// An answer carries its counts as numbers, unlike a record. A Measurement left as it is
// constructed stands for a server that was asked and stayed silent, so answered has to be set
// here.
Measurement answer(int round_trip_ms, const std::string& map, int players, int max_players) {
    Measurement made;
    made.answered = true;
    made.round_trip_ms = round_trip_ms;
    made.info.map = map;
    made.info.players = players;
    made.info.max_players = max_players;
    return made;
}

// The positions of the cards shown, in order; 0 for a recent server that isn't listed.
std::vector<int> positions(const std::vector<ViewItem>& items) {
    std::vector<int> out;
    out.reserve(items.size());
    for (const ViewItem& item : items)
        out.push_back(item.position);
    return out;
}

TEST(SearchFolding, DropsCaseAndTheAccentsOfLatinLetters) {
    struct Row {
        const char* name;
        std::string text;
        std::string folded;
    };
    const Row rows[] = {
        {"tilde and capital", "São Paulo", "sao paulo"},
        {"tilde at the end", "Clã", "cla"},
        {"every Portuguese vowel with its mark, and the cedilla", "á à â ã é ê í ó ô õ ú ü ç",
         "a a a a e e i o o o u u c"},
        {"capitals with marks", "ÁÉÍÓÚ ÇÑ", "aeiou cn"},
        {"ligatures and sharp s", "Æsir Œuvre Straße", "aesir oeuvre strasse"},
        {"Latin Extended-A", "Łódź Čćę Ħ Ĳ ſ", "lodz cce h ij s"},
        {"thorn and eth", "Þór Ðó", "thor do"},
        {"combining marks as typed on some systems", "Sa\u0303o", "sao"},
        {"multiplication sign is no letter", "2×2", "2×2"},
        {"other scripts stay", "Сервер", "Сервер"},
        {"bytes that aren't UTF-8 are dropped", "a\xff\xc3z", "az"},
        {"ASCII punctuation stays", "[BR] #1 de_dust2", "[br] #1 de_dust2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fold_for_search(row.text), row.folded);
    }
    EXPECT_EQ(fold_for_search("ÃÃÃÃ", 2), "aa");
}

TEST(AddressKey, IsTheCanonicalFormOrNothing) {
    EXPECT_EQ(address_key("127.0.0.1"), "127.0.0.1:27015");
    EXPECT_EQ(address_key("Play.Example.Org:27016"), "play.example.org:27016");
    EXPECT_EQ(address_key("PLAY.EXAMPLE.ORG:27016"), address_key("play.example.org:27016"));
    EXPECT_EQ(address_key("[::1]:27016"), "[::1]:27016");
    EXPECT_EQ(address_key(""), "");
    EXPECT_EQ(address_key("steam://connect/1.2.3.4"), "");
}

class ViewTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The table has two records with the map de_dust2 and two with 10 players, for ties and
        // shared matches, and it covers the odd counts: a maximum of 0, more players than the
        // maximum, and a count that is no number. The expected positions in the tests below are
        // places in this table counted from 1, so a new record belongs at the end.
        records = {
            record("São Paulo Pro", "10.0.0.1:27015", "de_dust2", "10", "20"),     // #1
            record("Clã dos Amigos", "10.0.0.2:27015", "de_inferno", "0", "20"),   // #2
            record("Full House", "10.0.0.3:27015", "cs_office", "20", "20"),       // #3
            record("Unknown Max", "10.0.0.4:27015", "de_nuke", "5", "0"),          // #4
            record("Overfull", "10.0.0.5:27015", "de_train", "21", "20"),          // #5
            record("Offline One", "10.0.0.6:27015", "de_aztec", "0", "32", false), // #6
            record("Ties A", "10.0.0.7:27015", "de_dust2", "10", "32"),            // #7
            record("Not a number", "10.0.0.8:27015", "fy_iceworld", "many", "32"), // #8
        };
        view.set_list(records);
    }

    std::vector<int> shown(const ViewChoices& choices) const {
        return positions(view.arrange(choices));
    }

    std::vector<ServerRecord> records;
    ServerView view;
};

TEST_F(ViewTable, SearchMatchesNameMapAndAddressIgnoringCaseAndAccents) {
    struct Row {
        const char* name;
        std::string search;
        std::vector<int> positions;
    };
    // The search is folded and split at spaces, and each word must be found within a single field,
    // though different words may come from different fields: "inferno amigos" takes one from the
    // map and one from the name. "prode" would match #1 only if the end of its name, "Pro", ran on
    // into its map, "de_dust2", so the fields have to be kept apart.
    const Row rows[] = {
        {"empty search shows all", "", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"only spaces shows all", "   ", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"sao finds São", "sao", {1}},
        {"cla finds Clã", "cla", {2}},
        {"accented search finds plain text too", "PRÓ", {1}},
        {"capitals in the search", "SÃO", {1}},
        {"the map", "DUST", {1, 7}},
        {"the address", "10.0.0.3", {3}},
        {"the port with the address", "0.5:27015", {5}},
        {"every word must match", "dust ties", {7}},
        {"words in any field", "inferno amigos", {2}},
        {"nothing matches", "zzz", {}},
        {"no match across fields", "pro de_dust", {1}},
        {"no match spanning two fields", "prode", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewChoices choices;
        choices.search = row.search;
        EXPECT_EQ(shown(choices), row.positions);
    }
}

TEST_F(ViewTable, SearchFindsTheMapTheServerAnsweredWith) {
    // A null answer given first must not keep the later one from counting.
    view.set_answer("10.0.0.4:27015", nullptr);
    const Measurement now = answer(30, "de_cbble", 5, 10);
    view.set_answer("10.0.0.4:27015", &now);
    ViewChoices choices;
    choices.search = "cbble";
    EXPECT_EQ(shown(choices), std::vector<int>({4}));
    // The list's own map is still what the card shows, so it is still found too.
    choices.search = "nuke";
    EXPECT_EQ(shown(choices), std::vector<int>({4}));
}

TEST_F(ViewTable, TogglesHideFullAndEmptyServers) {
    struct Row {
        const char* name;
        bool hide_full;
        bool hide_empty;
        std::vector<int> positions;
    };
    const Row rows[] = {
        // #3 is 20/20, #5 21/20; #4's most of 0 is unknown and #8's count isn't a number.
        {"hide full", true, false, {1, 2, 4, 6, 7, 8}},
        // #2 and #6 have 0 players.
        {"hide empty", false, true, {1, 3, 4, 5, 7, 8}},
        {"both", true, true, {1, 4, 7, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewChoices choices;
        choices.hide_full = row.hide_full;
        choices.hide_empty = row.hide_empty;
        EXPECT_EQ(shown(choices), row.positions);
    }
}

TEST_F(ViewTable, TheServersOwnAnswerDecidesFullAndEmpty) {
    const Measurement filled = answer(40, "de_inferno", 20, 20); // #2, 0/20 in the list
    const Measurement freed = answer(40, "cs_office", 19, 20);   // #3, 20/20 in the list
    view.set_answer("10.0.0.2:27015", &filled);
    view.set_answer("10.0.0.3:27015", &freed);
    ViewChoices choices;
    choices.hide_full = true;
    // #2 now counts as full with 20 of 20, and #3 has a free place with 19 of 20. #5 gave no
    // answer, so its 21 of 20 from the list still hides it.
    EXPECT_EQ(shown(choices), std::vector<int>({1, 3, 4, 6, 7, 8}));
    choices.hide_full = false;
    choices.hide_empty = true;
    // #2 is empty in the list but answered with 20 players, so it stays. #6 has no answer and is
    // still hidden for its 0.
    EXPECT_EQ(shown(choices), std::vector<int>({1, 2, 3, 4, 5, 7, 8}));
    // A server that stopped answering falls back on the list's figures.
    const Measurement silent{};
    view.set_answer("10.0.0.2:27015", &silent);
    // #2 goes back to 0 of 20 and is hidden again, while #3 keeps its answer.
    EXPECT_EQ(shown(choices), std::vector<int>({1, 3, 4, 5, 7, 8}));
}

TEST_F(ViewTable, OrdersKeepTheServicesOrderForTies) {
    const Measurement a = answer(80, "de_dust2", 10, 20);  // #1
    const Measurement b = answer(15, "de_inferno", 0, 20); // #2
    const Measurement c = answer(80, "cs_office", 20, 20); // #3
    const Measurement d = answer(15, "de_train", 21, 20);  // #5
    const Measurement silent{};                            // #7: asked, no answer
    view.set_answer("10.0.0.1:27015", &a);
    view.set_answer("10.0.0.2:27015", &b);
    view.set_answer("10.0.0.3:27015", &c);
    view.set_answer("10.0.0.5:27015", &d);
    view.set_answer("10.0.0.7:27015", &silent);

    struct Row {
        const char* name;
        Order order;
        std::vector<int> positions;
    };
    // Servers with an unknown value go last in both sorted orders and keep the list's order among
    // themselves. A silent answer, as for #7, ranks the same as none at all, so by ping #4, #6, #7
    // and #8 follow in list order.
    const Row rows[] = {
        {"ranking is the service's", Order::ranking, {1, 2, 3, 4, 5, 6, 7, 8}},
        // 15 ms ties (#2, #5) and 80 ms ties (#1, #3) keep the list's order; no answer last.
        {"ping, lowest first", Order::ping, {2, 5, 1, 3, 4, 6, 7, 8}},
        // 21, 20, then the 10s (#1 answered 10, #7 lists 10), 5, the 0s; "many" is unknown.
        {"players, most first", Order::players, {5, 3, 1, 7, 4, 2, 6, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewChoices choices;
        choices.order = row.order;
        EXPECT_EQ(shown(choices), row.positions);
    }
}

TEST_F(ViewTable, CardsKeepTheirRankingNumberAndIndex) {
    const Measurement fast = answer(5, "de_dust2", 10, 32);
    view.set_answer("10.0.0.7:27015", &fast);
    ViewChoices choices;
    choices.order = Order::ping;
    choices.search = "dust";
    const std::vector<ViewItem> items = view.arrange(choices);
    ASSERT_EQ(items.size(), 2u);
    // The fields are the index from 0, whether the server is in the list, and the position from 1.
    // #7 comes first for its 5 ms and #1 after it for lack of an answer, but both keep the numbers
    // they have in the full list.
    EXPECT_EQ(items[0], (ViewItem{6, true, 7}));
    EXPECT_EQ(items[1], (ViewItem{0, true, 1}));
}

TEST_F(ViewTable, FavouritesAndRecentServers) {
    const std::vector<RecentServer> recent = {
        {"10.0.0.9:27015", "Gone Server", 300},     // no longer listed
        {"10.0.0.3", "Full House (old name)", 200}, // listed, written without its port
        {"10.0.0.10:27015", "Also Gone", 100},
    };
    view.set_marks({"10.0.0.7:27015", "10.0.0.1:27015", "10.0.0.99:27015"}, recent);
    EXPECT_TRUE(view.favourite("10.0.0.7:27015"));
    // address_key gives an empty key for text that is no address, so an empty key must not pass as
    // a favourite.
    EXPECT_FALSE(view.favourite(""));

    ViewChoices choices;
    choices.favourites_only = true;
    // A favourite the list no longer has is simply not shown.
    EXPECT_EQ(shown(choices), std::vector<int>({1, 7}));

    // Starting again from fresh choices matters, because the toggles add up: favourites_only would
    // otherwise still narrow the recent servers.
    choices = ViewChoices();
    choices.recent_only = true;
    const std::vector<ViewItem> items = view.arrange(choices);
    // The listed one in its place, then the others as the recent list has them.
    EXPECT_EQ(items, (std::vector<ViewItem>{{2, true, 3}, {0, false, 0}, {2, false, 0}}));
    // Takes the index of an item that isn't listed. The record it returns is not online and
    // carries the name and address that were remembered.
    const ServerRecord gone = view.recent_record(0);
    EXPECT_EQ(gone.name, "Gone Server");
    EXPECT_EQ(gone.address, "10.0.0.9:27015");
    EXPECT_FALSE(gone.online);

    // The other choices apply to them too; their player count is unknown, so never "empty".
    choices.search = "gone";
    choices.hide_empty = true;
    choices.hide_full = true;
    EXPECT_EQ(view.arrange(choices), (std::vector<ViewItem>{{0, false, 0}, {2, false, 0}}));
    // Neither of the two servers that are gone is among the favourites, so both toggles together
    // leave nothing.
    choices.favourites_only = true;
    EXPECT_TRUE(view.arrange(choices).empty());
    // Without the toggle, servers that aren't listed never show.
    choices = ViewChoices();
    choices.search = "gone";
    EXPECT_TRUE(view.arrange(choices).empty());
}

// A favourite or a recent server is the server, whichever way the list writes its address: the
// marks hold canonical keys, the list's text is the service's.
TEST(ServerView, MarksFindTheirServerWhicheverWayTheListWritesItsAddress) {
    struct Row {
        const char* name;
        std::string listed; // the list's own text
        std::string key;    // the canonical key the marks hold
    };
    const Row rows[] = {
        {"spaces around", " 127.0.0.1:27015 ", "127.0.0.1:27015"},
        {"IPv4-mapped IPv6", "[::ffff:127.0.0.1]:27015", "127.0.0.1:27015"},
        {"no port", "127.0.0.1", "127.0.0.1:27015"},
        {"a host name in capitals", "Play.Example.ORG:27016", "play.example.org:27016"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ServerView view;
        view.set_list({record("Other", "10.0.0.2:27015", "de_dust2", "1", "10"),
                       record("Marked", row.listed, "de_dust2", "1", "10")});
        // Joined when the list wrote the address the canonical way.
        view.set_marks({row.key}, {{row.key, "Marked", 1}});
        EXPECT_EQ(view.key(1), row.key);
        EXPECT_TRUE(view.favourite(view.key(1)));
        EXPECT_EQ(view.listed_index(row.key), std::optional<std::size_t>(1));
        ViewChoices choices;
        choices.favourites_only = true;
        EXPECT_EQ(positions(view.arrange(choices)), std::vector<int>({2}));
        // Listed, so its card in its place and no offline card of its own besides.
        choices = ViewChoices();
        choices.recent_only = true;
        EXPECT_EQ(view.arrange(choices), (std::vector<ViewItem>{{1, true, 2}}));
    }
}

// Far more ties than a sort leaves to insertion sort (16): each order keeps the service's order
// among equals. Two values alternate, so the answer is the even places, then the odd ones.
TEST(ServerView, ManyTiesKeepTheServicesOrderInEveryOrder) {
    constexpr int count = 100;
    ServerView view;
    std::vector<ServerRecord> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.push_back(record("Servidor " + std::to_string(i + 1),
                              "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1),
                              "de_dust2", i % 2 == 0 ? "5" : "9", "32"));
    view.set_list(list);
    for (int i = 0; i < count; ++i) {
        const Measurement answered =
            answer(i % 2 == 0 ? 80 : 20, "de_dust2", i % 2 == 0 ? 5 : 9, 32);
        view.set_answer(view.key(static_cast<std::size_t>(i)), &answered);
    }
    std::vector<int> in_ranking;
    std::vector<int> even_places_first;
    for (int i = 1; i <= count; ++i)
        in_ranking.push_back(i);
    for (int start : {2, 1}) {
        for (int i = start; i <= count; i += 2)
            even_places_first.push_back(i);
    }
    struct Row {
        const char* name;
        Order order;
        std::vector<int> positions;
    };
    const Row rows[] = {
        {"ranking", Order::ranking, in_ranking},
        // The servers at even places (odd indexes) answer 20 ms, the others 80 ms.
        {"ping", Order::ping, even_places_first},
        // The same ones have 9 players, the others 5.
        {"players", Order::players, even_places_first},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewChoices choices;
        choices.order = row.order;
        // A search every server matches, so that even the ranking is arranged, not shown whole.
        choices.search = "servidor";
        EXPECT_EQ(positions(view.arrange(choices)), row.positions);
    }
    // All equal: the service's order whole.
    for (int i = 0; i < count; ++i) {
        const Measurement same = answer(40, "de_dust2", 7, 32);
        view.set_answer(view.key(static_cast<std::size_t>(i)), &same);
    }
    for (const Order order : {Order::ping, Order::players}) {
        ViewChoices choices;
        choices.order = order;
        EXPECT_EQ(positions(view.arrange(choices)), in_ranking);
    }
}

// What the card shows in place of a missing name or map is what the search finds there; a
// name or map that the list sent empty shows nothing and finds nothing.
TEST(ServerView, AMissingNameOrMapIsSearchedAsTheTextShownInItsPlace) {
    ServerView view;
    view.set_absent_texts("Nameless Place", "Unknown Map");
    // #1 has neither a name nor a map, #2 has a name but no map, and #3 was sent both as empty
    // text.
    std::vector<ServerRecord> list(3);
    list[0].address = "10.0.0.1";
    list[1].name = "Arena";
    // An untouched record counts as having no name, so the flag is what marks the empty name as
    // one the list sent. The same goes for the map on the next line.
    list[2].name_given = true;
    list[2].map_given = true;
    view.set_list(list);
    struct Row {
        const char* name;
        std::string search;
        std::vector<int> positions;
    };
    // "unknown" finds #1 and #2, which both lack a map, but not #3, whose empty map has no text in
    // its place.
    const Row rows[] = {
        {"the missing name", "NAMELESS", {1}},
        {"the missing map", "unknown", {1, 2}},
        {"words from both and the address", "place map 10.0.0.1", {1}},
        {"the list's own name still", "arena", {2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ViewChoices choices;
        choices.search = row.search;
        EXPECT_EQ(positions(view.arrange(choices)), row.positions);
    }
}

TEST(ServerView, ANewListForgetsTheOldAnswers) {
    ServerView view;
    const std::vector<ServerRecord> list = {record("A", "10.0.0.1", "de_dust2", "1", "10"),
                                            record("B", "10.0.0.2", "de_dust2", "1", "10")};
    view.set_list(list);
    const Measurement fast = answer(5, "de_dust2", 1, 10);
    view.set_answer("10.0.0.2:27015", &fast);
    ViewChoices choices;
    choices.order = Order::ping;
    // The answer was given under the address with its port while the record has none; they meet
    // because both lead to the same key.
    EXPECT_EQ(positions(view.arrange(choices)), std::vector<int>({2, 1}));
    view.set_list(list);
    // The records are the same as before, but without the answer nothing is left to sort by, and
    // the list's order returns.
    EXPECT_EQ(positions(view.arrange(choices)), std::vector<int>({1, 2}));
    // An answer for an offline card is an old one and counts for nothing.
    std::vector<ServerRecord> offline = list;
    offline[1].online = false;
    view.set_list(offline);
    view.set_answer("10.0.0.2:27015", &fast);
    EXPECT_EQ(positions(view.arrange(choices)), std::vector<int>({1, 2}));
}

// A list prepared on a worker from a snapshot starts with the answers the view had, and comes
// arranged for the snapshot's choices; answers given after the snapshot still count, and an
// arrangement for other choices or marks is not used.
TEST(ServerView, AListPreparedFromASnapshotKeepsTheAnswersAndItsArrangement) {
    ServerView view;
    const std::vector<ServerRecord> list = {record("A", "10.0.0.1", "de_dust2", "1", "10"),
                                            record("B", "10.0.0.2", "de_dust2", "1", "10"),
                                            record("C", "10.0.0.3", "de_dust2", "1", "10")};
    view.set_list(list);
    const Measurement slow = answer(90, "de_dust2", 1, 10);
    const Measurement fast = answer(5, "de_dust2", 1, 10);
    view.set_answer("10.0.0.2:27015", &fast);
    view.set_answer("10.0.0.3:27015", &slow);
    ViewChoices choices;
    choices.order = Order::ping;
    // prepare is static and gets only the list and the snapshot, so it can run on a worker without
    // touching the view. The snapshot holds the answers of B and C at this point, and the ping
    // order that was asked for.
    ServerView::Prepared prepared = ServerView::prepare(list, view.snapshot(choices));
    // Comes while the worker prepares: A is now the fastest.
    const Measurement fastest = answer(1, "de_dust2", 1, 10);
    view.set_answer("10.0.0.1:27015", &fastest);
    // Tells the caller that the arrangement in preparation may already be out of date, as it is
    // here.
    EXPECT_TRUE(view.answers_since_snapshot());

    view.set_list(prepared);
    const Arrangement* arranged = view.arranged(prepared, choices);
    // A null pointer would mean that the arrangement can't be used, so this must stop the test
    // before the lines below read through it.
    ASSERT_NE(arranged, nullptr);
    EXPECT_FALSE(arranged->everything);
    // Made from the snapshot: B with 5 ms, C with 90 ms, then A, which had no answer yet. The
    // arrange call that follows also counts A's 1 ms and puts it first.
    EXPECT_EQ(positions(arranged->items), std::vector<int>({2, 3, 1}));
    EXPECT_EQ(positions(view.arrange(choices)), std::vector<int>({1, 2, 3}));

    ViewChoices other = choices;
    other.order = Order::players;
    EXPECT_EQ(view.arranged(prepared, other), nullptr);
    view.set_marks({"10.0.0.1:27015"}, {});
    // The choices are the same as those prepared for, but the marks have changed since the
    // snapshot, and that alone makes the arrangement unusable.
    EXPECT_EQ(view.arranged(prepared, choices), nullptr);

    // The service's own order needs no item per server.
    ServerView::Prepared plain = ServerView::prepare(list, view.snapshot(ViewChoices()));
    view.set_list(plain);
    ASSERT_NE(view.arranged(plain, ViewChoices()), nullptr);
    // This flag stands for the whole list in its own order, so a caller has to look at it before
    // the items. The snapshot was taken after the marks had changed, so this arrangement is
    // accepted.
    EXPECT_TRUE(view.arranged(plain, ViewChoices())->everything);
    EXPECT_EQ(positions(view.arrange(choices)), std::vector<int>({1, 2, 3}));
}

} // namespace
