/*
 * Checks what the launcher keeps about a player between runs: favourite servers, recently joined
 * servers and the view choices of each edition. Most tests stay in memory, passing a value through
 * its encode function and back through its decode function, or handing decode a hand-written text
 * to see what is refused whole and what loses only its bad entries. The KeptFolder tests go on to
 * the disk, where read_kept and write_kept move the encoded text under a size limit without
 * knowing its format. Decoders and read_kept answer with an empty result on failure, so tests
 * assert that there is a value before looking inside it.
 */
#include "core/settings/favourites.h"
#include "core/settings/kept_file.h"
#include "core/settings/recent_servers.h"
#include "core/settings/view_choices.h"
#include "platform/platform.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using duskpine::server_list::Order;
using duskpine::server_list::ViewChoices;
using duskpine::settings::decode_favourites;
using duskpine::settings::decode_recent;
using duskpine::settings::decode_view_choices;
using duskpine::settings::encode_favourites;
using duskpine::settings::encode_recent;
using duskpine::settings::encode_view_choices;
using duskpine::settings::Favourites;
using duskpine::settings::MAX_FAVOURITES;
using duskpine::settings::MAX_RECENT;
using duskpine::settings::RecentServer;
using duskpine::settings::RecentServers;

// A folder of the test's own, removed at its end.
class KeptFolder : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> serial{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        // The clock's stamp keeps runs apart and the counter keeps fixtures of one process apart,
        // even if two read the same tick.
        root = std::filesystem::temp_directory_path() /
               ("duskpine-kept-" + std::to_string(stamp) + "-" + std::to_string(++serial));
        // Only the path is made here, not the folder: a test relies on it being absent until
        // something is written. The name has a space in it, so paths with spaces are covered too.
        folder = (root / "DuskPine Launcher").string();
    }
    void TearDown() override {
        // The overload with an error code doesn't throw, so a folder that can't be removed doesn't
        // fail a test that has already passed.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // Puts bytes in place without write_kept, for content it wouldn't be asked to write. Binary
    // mode keeps the length exact, and the temporary stream closes at the end of its statement, so
    // the file is complete on return.
    void write_raw(const char* name, const std::string& bytes) const {
        std::filesystem::create_directories(folder);
        std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << bytes;
    }

    std::filesystem::path root;
    std::string folder;
    duskpine::platform::Files& files = duskpine::platform::system_platform("test").files;
};

TEST(Favourites, AreKeptByCanonicalAddress) {
    Favourites favourites;
    // A missing port counts as 27015, which is why the next spelling is a duplicate. Adding a
    // duplicate returns false and changes nothing.
    EXPECT_TRUE(favourites.add("127.0.0.1"));
    // The same server however it is written.
    EXPECT_FALSE(favourites.add("127.0.0.1:27015"));
    EXPECT_TRUE(favourites.contains("127.0.0.1:27015"));
    EXPECT_TRUE(favourites.add("Play.Example.ORG:27016"));
    EXPECT_TRUE(favourites.contains("play.example.org:27016"));
    // A host name typed in another case, the list's spaces, an IPv4-mapped form.
    EXPECT_FALSE(favourites.add("play.example.org:27016"));
    EXPECT_FALSE(favourites.add(" 127.0.0.1:27015 "));
    EXPECT_FALSE(favourites.add("[::ffff:127.0.0.1]:27015"));
    EXPECT_TRUE(favourites.remove("127.0.0.1:27015"));
    // The bare form names the entry just removed, so there is nothing left to take away and the
    // answer is false.
    EXPECT_FALSE(favourites.remove("127.0.0.1"));
    EXPECT_EQ(favourites.keys(), std::vector<std::string>({"play.example.org:27016"}));
}

TEST(Favourites, RefuseWhatIsNoAddress) {
    // The ports 0 and 65536 lie just outside the valid range of 1 to 65535. The other rows include
    // an empty text, a link, a scoped IPv6 address and a port that isn't a number.
    const char* const rows[] = {
        "",
        "10.0.0.1:0",
        "10.0.0.1:65536",
        "a b:27015",
        "steam://connect/1.2.3.4",
        "[::1%eth0]:27015",
        "host:port",
        "..:..",
        "a_b-c.d:99999",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        // A new set for each row, so the size shows what that row alone did.
        Favourites favourites;
        EXPECT_FALSE(favourites.add(row));
        EXPECT_EQ(favourites.size(), 0u);
    }
}

TEST(Favourites, AreBoundedAndSurviveTheirFile) {
    Favourites favourites;
    // Five more than fit, all different, so it is the bound and not the duplicate check that stops
    // them. For example, i = 300 gives 10.0.1.44.
    for (std::size_t i = 0; i < MAX_FAVOURITES + 5; ++i)
        favourites.add("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    EXPECT_EQ(favourites.size(), MAX_FAVOURITES);
    // A full set refuses a newcomer; it doesn't push out an older favourite to make room.
    EXPECT_FALSE(favourites.add("192.168.0.1"));

    const auto read = decode_favourites(encode_favourites(favourites));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->keys(), favourites.keys());
}

TEST(Favourites, FromAFileDropEntriesThatAreNoAddressesAndThoseTooMany) {
    // The array is left open for the loop to append to, each item bringing its own leading comma.
    // Two of these five entries are addresses.
    std::string body = R"({"favourites": ["10.0.0.1", 7, "no address", "[::1]:27016", null)";
    for (int i = 0; i < 600; ++i)
        body += ",\"10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\"";
    body += "]}";
    const auto read = decode_favourites(body);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), MAX_FAVOURITES);
    EXPECT_EQ(read->keys()[0], "10.0.0.1:27015");
    // Fourth in the file but second in the set: the number and the text before it are skipped
    // without leaving a gap, and file order is kept.
    EXPECT_EQ(read->keys()[1], "[::1]:27016");
}

TEST(DamagedFiles, AreIgnored) {
    const std::string too_long(duskpine::settings::MAX_FAVOURITES_BYTES + 1, ' ');
    struct Row {
        const char* name;
        std::string bytes;
    };
    // Each row must fail in all three decoders, hence the rows that carry both keys. In the row
    // that isn't UTF-8 both lists have the right type, so one bad byte costs the whole file, not
    // just its entry. The nested row must come back as a refusal, not exhaust the stack.
    const Row rows[] = {
        {"empty", ""},
        {"cut short", R"({"favourites": ["10.0.0.1")"},
        {"not JSON", "favourites=10.0.0.1"},
        {"an array", R"(["10.0.0.1"])"},
        {"no list", R"({"other": []})"},
        {"a list of the wrong type", R"({"favourites": "10.0.0.1", "recent": {}})"},
        {"not UTF-8", "{\"favourites\": [\"\xff\"], \"recent\": []}"},
        {"too long", too_long},
        {"deeply nested", std::string(100000, '[')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(decode_favourites(row.bytes));
        EXPECT_FALSE(decode_recent(row.bytes));
        EXPECT_FALSE(decode_view_choices(row.bytes, "steam"));
    }
}

TEST(RecentServers, KeepTheLastTenJoinedMostRecentFirst) {
    RecentServers recent;
    // The number serves as address, name and time at once. After twelve joins, 1 and 2 have
    // dropped off the end and 12 down to 3 remain.
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(recent.add("10.0.0." + std::to_string(i), "Servidor " + std::to_string(i), i));
    ASSERT_EQ(recent.entries().size(), MAX_RECENT);
    EXPECT_EQ(recent.entries().front(), (RecentServer{"10.0.0.12", "Servidor 12", 12}));
    EXPECT_EQ(recent.entries().back(), (RecentServer{"10.0.0.3", "Servidor 3", 3}));

    // Joining one again moves it to the front with its name of now, once.
    EXPECT_TRUE(recent.add("10.0.0.5:27015", "Servidor 5 (novo nome)", 20));
    ASSERT_EQ(recent.entries().size(), MAX_RECENT);
    EXPECT_EQ(recent.entries().front(),
              (RecentServer{"10.0.0.5:27015", "Servidor 5 (novo nome)", 20}));
    EXPECT_EQ(recent.entries()[1].address, "10.0.0.12");
    // The order is now 5, 12, 11 and so on down to 3. Moving an entry frees its old place, so the
    // oldest one isn't pushed out.
    EXPECT_EQ(recent.entries().back().address, "10.0.0.3");

    // A host name typed in another case is the same server.
    EXPECT_TRUE(recent.add("Arena.Example.COM", "Arena", 21));
    EXPECT_TRUE(recent.add("arena.example.com:27015", "Arena", 22));
    EXPECT_EQ(recent.entries()[0].address, "arena.example.com:27015");
    EXPECT_NE(recent.entries()[1].address, "Arena.Example.COM");

    EXPECT_FALSE(recent.add("no address", "x", 30));
    // The refused join had time 30; the front still shows 22, so it left no trace.
    EXPECT_EQ(recent.entries().front().time, 22);
}

TEST(RecentServers, KeepANameAsACardShowsIt) {
    RecentServers recent;
    recent.add("10.0.0.1", std::string(std::size_t{10} * 1024 * 1024, 'n'), 1);
    // The limit counts the characters kept, and the ellipsis comes on top of it.
    EXPECT_EQ(recent.entries().front().name,
              std::string(duskpine::settings::MAX_RECENT_NAME_CHARACTERS, 'n') + "\u2026");
}

TEST(RecentServers, FromAFileKeepTheirOrderAndDropBadEntries) {
    const std::string body = R"({"recent": [
        {"address": "10.0.0.1", "name": "Primeiro", "time": 300},
        {"address": "not an address", "name": "x", "time": 1},
        {"address": "10.0.0.2", "name": 5, "time": 1},
        {"address": "10.0.0.3", "name": "Sem hora"},
        "10.0.0.4",
        {"address": "10.0.0.1:27015", "name": "Mais antigo", "time": 100},
        {"address": "10.0.0.5", "name": "São Paulo", "time": 200}
    ]})";
    const auto read = decode_recent(body);
    ASSERT_TRUE(read);
    // Two of seven survive. The second to fifth lack a usable address, name, time or object, and
    // the sixth is the first server again with its port written out, so the earlier entry wins.
    EXPECT_EQ(read->entries(), (std::vector<RecentServer>{{"10.0.0.1", "Primeiro", 300},
                                                          {"10.0.0.5", "São Paulo", 200}}));
    const auto again = decode_recent(encode_recent(*read));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->entries(), read->entries());
}

TEST(ViewChoicesFile, KeepsEachEditionsOwn) {
    ViewChoices steam;
    steam.search = "São dust";
    steam.hide_full = true;
    steam.recent_only = true;
    steam.order = Order::ping;
    ViewChoices nosteam;
    nosteam.hide_empty = true;
    nosteam.favourites_only = true;
    nosteam.order = Order::players;

    // The inner call starts from an empty text and writes steam; the outer one takes that text and
    // adds nosteam. Encoding must carry the other edition's entry over, or saving one would erase
    // the other.
    const std::string both =
        encode_view_choices(encode_view_choices("", "steam", steam), "nosteam", nosteam);
    EXPECT_EQ(decode_view_choices(both, "steam"), steam);
    EXPECT_EQ(decode_view_choices(both, "nosteam"), nosteam);
    // An edition without an entry gives no value, not a set of defaults.
    EXPECT_FALSE(decode_view_choices(both, "other"));
    // A damaged file is replaced by a good one rather than left in the way.
    EXPECT_EQ(decode_view_choices(encode_view_choices("{{{", "steam", steam), "steam"), steam);
}

TEST(ViewChoicesFile, AnEditionsDamagedEntryIsIgnoredWhole) {
    // Members without their braces and without an order, so that a row can add a bad order or
    // none.
    const std::string good =
        R"("search": "", "hide_full": true, "hide_empty": false, "favourites_only": false, "recent_only": false)";
    struct Row {
        const char* name;
        std::string entry;
    };
    const Row rows[] = {
        {"unknown order", "{" + good + R"(, "order": "name"})"},
        {"no order", "{" + good + "}"},
        {"a flag as text", R"({"search": "", "hide_full": "true", "hide_empty": false,
            "favourites_only": false, "recent_only": false, "order": "ping"})"},
        {"a flag missing", R"({"search": "", "hide_empty": false, "favourites_only": false,
            "recent_only": false, "order": "ping"})"},
        {"a search that isn't text", R"({"search": 5, "hide_full": true, "hide_empty": false,
            "favourites_only": false, "recent_only": false, "order": "ping"})"},
        {"a search longer than the field takes",
         R"({"search": ")" + std::string(101, 'a') + R"(", "hide_full": true, "hide_empty":
            false, "favourites_only": false, "recent_only": false, "order": "ping"})"},
        {"not an object", "[]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(decode_view_choices(R"({"steam": )" + row.entry + "}", "steam"));
    }
    // The counterpart to the first two rows: the same members with a known order are accepted, so
    // it was the order that made those fail.
    const auto fine =
        decode_view_choices(R"({"steam": {)" + good + R"(, "order": "ping"}})", "steam");
    ASSERT_TRUE(fine);
    EXPECT_TRUE(fine->hide_full);
    EXPECT_EQ(fine->order, Order::ping);
}

TEST_F(KeptFolder, WhatIsKeptSurvivesARestart) {
    // Nothing is made by reading.
    EXPECT_FALSE(duskpine::settings::read_kept(files, folder, "favourites.json", 1024));
    EXPECT_FALSE(std::filesystem::exists(folder));

    Favourites favourites;
    favourites.add("10.0.0.1");
    // The folder was just shown to be absent, so write_kept has to create it.
    ASSERT_TRUE(duskpine::settings::write_kept(files, folder, "favourites.json",
                                               encode_favourites(favourites)));
    const auto bytes = duskpine::settings::read_kept(files, folder, "favourites.json",
                                                     duskpine::settings::MAX_FAVOURITES_BYTES);
    ASSERT_TRUE(bytes);
    const auto read = decode_favourites(*bytes);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->contains("10.0.0.1:27015"));
    // The file is written in one piece: nothing of the writing is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>({"favourites.json"}));
}

TEST_F(KeptFolder, AFileLongerThanItsLimitIsNotRead) {
    write_raw("recent.json", std::string(2048, ' '));
    // The file's 2048 bytes lie between the two limits, so only the limit decides. Too long a file
    // gives nothing at all, not its first 1024 bytes.
    EXPECT_FALSE(duskpine::settings::read_kept(files, folder, "recent.json", 1024));
    EXPECT_TRUE(duskpine::settings::read_kept(files, folder, "recent.json", 4096));
    // A folder in a file's place is no file.
    std::filesystem::create_directories(std::filesystem::path(folder) / "view.json");
    EXPECT_FALSE(duskpine::settings::read_kept(files, folder, "view.json", 4096));
}

} // namespace
