// The table of the player's files: each one's name, bound and default, files as the launcher has
// always written them, and what a file that can't be read gives.

#include "core/settings/kept_settings.h"
#include "core/settings/player_files.h"
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using duskpine::FailureKind;
using duskpine::server_list::Order;
using duskpine::server_list::ViewChoices;
using namespace duskpine::settings;

// A folder of the test's own, removed at its end.
std::filesystem::path own_root() {
    // The count tells apart two calls in one process that read the same clock value, and the clock
    // value makes a clash with another process unlikely. Only the path is made up here: nothing
    // exists on disk until a test creates it.
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::filesystem::temp_directory_path() /
           ("duskpine-settings-" + std::to_string(stamp) + "-" + std::to_string(++serial));
}

// Googletest builds a new fixture for each test, so the tests share no root. The launcher's folder
// starts out absent, and some tests rely on that, so a test that needs it has to create it.
class KeptSettings : public ::testing::Test {
protected:
    void TearDown() override {
        // A test that wrote nothing leaves no root to remove, which remove_all doesn't count as an
        // error. Taking an error_code keeps a real failure from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path path(const char* name) const {
        return std::filesystem::path(folder) / name;
    }
    void write_raw(const char* name, const std::string& bytes) const {
        std::filesystem::create_directories(folder);
        // Binary mode keeps line ends as given; in text mode Windows would write \r\n and
        // comparisons by byte would break. The stream is a temporary, so it is flushed and closed
        // at the end of this statement, before a test reads the file.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read_raw(const char* name) const {
        // A file that can't be opened gives an empty string, since the iterator over a failed
        // stream equals the end iterator at once.
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Members are initialised in the order they are declared: folder needs root, and kept needs
    // files and folder, so these lines can't be reordered. The folder lies one level below root,
    // which lets a test make root and then put a plain file where the folder belongs.
    std::filesystem::path root = own_root();
    std::string folder = (root / "DuskPine Launcher").string();
    duskpine::platform::Files& files = duskpine::platform::system_platform("test").files;
    KeptFiles kept{files, folder};
};

// Renaming a file or lowering its bound would lose what players have kept.
TEST(KeptSettingsTable, EachFileKeepsItsNameBoundAndDefault) {
    // The expected names and sizes are written out as literals, apart from the table's constants,
    // so a change to a constant fails here. For example, 16u << 10 is 16384 bytes.
    struct Row {
        const char* label;
        const char* file_name;
        std::size_t max_bytes;
        const char* expected_name;
        std::size_t expected_bytes;
        bool default_is_empty;
    };
    const Row rows[] = {
        {"config", CONFIG_FILE.file_name, CONFIG_FILE.max_bytes, "config.json", 16u << 20,
         CONFIG_FILE.fallback().empty()},
        {"window", WINDOW_FILE.file_name, WINDOW_FILE.max_bytes, "window.ini", 16u << 10,
         WINDOW_FILE.fallback().empty()},
        {"favourites", FAVOURITES_FILE.file_name, FAVOURITES_FILE.max_bytes, "favourites.json",
         256u << 10, FAVOURITES_FILE.fallback().size() == 0},
        {"recent", RECENT_FILE.file_name, RECENT_FILE.max_bytes, "recent.json", 64u << 10,
         RECENT_FILE.fallback().entries().empty()},
        {"view", VIEW_FILE.file_name, VIEW_FILE.max_bytes, "view.json", 16u << 10,
         VIEW_FILE.fallback().text().empty()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Both sides are const char*, so EXPECT_EQ would compare pointers rather than the
        // characters.
        EXPECT_STREQ(row.file_name, row.expected_name);
        EXPECT_EQ(row.max_bytes, row.expected_bytes);
        EXPECT_TRUE(row.default_is_empty);
    }
}

// Files as the launcher wrote them before the table: each reads, and writing what was read
// gives the same bytes back.
TEST_F(KeptSettings, FilesWrittenBeforeReadTheSame) {
    const std::string config = R"({"hl_exe": "C:\\Jogos\\Jo\u00e3o/hl.exe"})";
    const std::string window = "[steam]\nx=40\ny=-20\nwidth=980\nheight=650\nmaximized=false\n"
                               "\n[nosteam]\nx=0\ny=0\nwidth=1200\nheight=700\nmaximized=true\n";
    const std::string favourites = "{\n \"favourites\": [\n  \"10.0.0.1:27015\",\n"
                                   "  \"[2001:db8::1]:27016\"\n ]\n}\n";
    // The address has no port, and the entry read below still has none: it is kept as written, not
    // turned into the canonical key with 27015.
    const std::string recent = "{\n \"recent\": [\n  {\n   \"address\": \"10.0.0.2\",\n"
                               "   \"name\": \"S\\u00e3o Paulo #1\",\n   \"time\": 1766300000\n"
                               "  }\n ]\n}\n";
    // The keys are in alphabetical order at both levels, nosteam before steam, and the indent is
    // one space a level. The encoder has to reproduce that layout for the byte comparison to hold.
    const std::string view = "{\n \"nosteam\": {\n  \"favourites_only\": false,\n"
                             "  \"hide_empty\": true,\n  \"hide_full\": false,\n"
                             "  \"order\": \"ping\",\n  \"recent_only\": false,\n"
                             "  \"search\": \"s\\u00e3o\"\n },\n \"steam\": {\n"
                             "  \"favourites_only\": true,\n  \"hide_empty\": false,\n"
                             "  \"hide_full\": true,\n  \"order\": \"players\",\n"
                             "  \"recent_only\": false,\n  \"search\": \"\"\n }\n}\n";
    write_raw("config.json", config);
    write_raw("window.ini", window);
    write_raw("favourites.json", favourites);
    write_raw("recent.json", recent);
    write_raw("view.json", view);

    const auto hl_exe = read_setting(kept, CONFIG_FILE);
    // ASSERT rather than EXPECT, because the lines below dereference the result; on failure the
    // test ends here and prints the reason.
    ASSERT_TRUE(hl_exe) << hl_exe.error();
    EXPECT_EQ(*hl_exe, "C:\\Jogos\\Jo\xC3\xA3o/hl.exe");
    EXPECT_EQ(CONFIG_FILE.encode(*hl_exe), config);

    const auto ini = read_setting(kept, WINDOW_FILE);
    ASSERT_TRUE(ini) << ini.error();
    EXPECT_EQ(ini_value(*ini, "steam", "y"), "-20");
    EXPECT_EQ(ini_value(*ini, "nosteam", "maximized"), "true");
    EXPECT_EQ(WINDOW_FILE.encode(*ini), window);

    const auto starred = read_setting(kept, FAVOURITES_FILE);
    ASSERT_TRUE(starred) << starred.error();
    EXPECT_EQ(starred->keys(), (std::vector<std::string>{"10.0.0.1:27015", "[2001:db8::1]:27016"}));
    EXPECT_EQ(FAVOURITES_FILE.encode(*starred), favourites);

    const auto joined = read_setting(kept, RECENT_FILE);
    ASSERT_TRUE(joined) << joined.error();
    EXPECT_EQ(joined->entries(),
              (std::vector<RecentServer>{{"10.0.0.2", "S\xC3\xA3o Paulo #1", 1766300000}}));
    EXPECT_EQ(RECENT_FILE.encode(*joined), recent);

    const auto views = read_setting(kept, VIEW_FILE);
    ASSERT_TRUE(views) << views.error();
    const auto steam = views->choices("steam");
    ASSERT_TRUE(steam);
    EXPECT_TRUE(steam->favourites_only);
    EXPECT_EQ(steam->order, Order::players);
    const auto nosteam = views->choices("nosteam");
    ASSERT_TRUE(nosteam);
    EXPECT_EQ(nosteam->search, "s\xC3\xA3o");
    EXPECT_EQ(VIEW_FILE.encode(*views), view);
}

// A file just at its bound reads; one byte more, or a folder in its place, gives the default
// and says why; a missing one says so without making the folder.
template <typename T>
void expect_bounded(const KeptFiles& kept, const std::string& folder, const KeptSetting<T>& setting,
                    const std::string& content, const std::function<bool(const T&)>& is_default) {
    // Five calls share these lines, so the trace names the file that failed. A failed ASSERT
    // leaves only this helper, not the calling test, and skips the clean-up at its end, so the
    // next call would then also find the folder already there.
    SCOPED_TRACE(setting.file_name);
    const auto file = std::filesystem::path(folder) / setting.file_name;
    const auto missing = read_setting(kept, setting);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.kind(), FailureKind::not_found);
    EXPECT_FALSE(std::filesystem::exists(folder));

    std::filesystem::create_directories(folder);
    // Spaces after the content change nothing in its meaning but bring the file to exactly the
    // bound: the 12 bytes given for window.ini get 16372 spaces to make 16384. The content must
    // not be longer than the bound, or the unsigned subtraction would wrap.
    std::string padded = content + std::string(setting.max_bytes - content.size(), ' ');
    std::ofstream(file, std::ios::binary) << padded;
    const auto at_bound = read_setting(kept, setting);
    ASSERT_TRUE(at_bound) << at_bound.error();
    // The content passed in must differ from the default, otherwise this couldn't tell a file that
    // was read from one that was given up.
    EXPECT_FALSE(is_default(*at_bound));

    // Opening the file again truncates it, so it now holds the padded text and one space more,
    // 16385 bytes for window.ini. The content is still well formed, so size alone is the reason
    // for the refusal.
    std::ofstream(file, std::ios::binary) << padded << ' ';
    const auto over = read_setting(kept, setting);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.kind(), FailureKind::too_large);
    EXPECT_TRUE(is_default(read_or_default(kept, setting)));

    // Far below the bound, so the size check passes and the failure has to come from decoding.
    std::ofstream(file, std::ios::binary) << "\x01 not ours";
    const auto damaged = read_setting(kept, setting);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.kind(), FailureKind::malformed);
    EXPECT_TRUE(is_default(read_or_default(kept, setting)));

    // The file has to go first: a directory can't be created at a path that a regular file holds.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file);
    const auto folder_instead = read_setting(kept, setting);
    ASSERT_FALSE(folder_instead);
    EXPECT_EQ(folder_instead.kind(), FailureKind::not_a_file);
    EXPECT_TRUE(is_default(read_or_default(kept, setting)));
    // The next call begins by checking that reading a missing file didn't create the folder, so it
    // has to be gone again.
    std::filesystem::remove_all(folder);
}

TEST_F(KeptSettings, AFileThatCantBeReadGivesTheDefaultAndWhy) {
    // The type is named outright because T can't be deduced from a lambda passed as a
    // std::function. The lambda says what the default looks like for that type, here an empty
    // path.
    expect_bounded<std::string>(kept, folder, CONFIG_FILE, R"({"hl_exe": "hl.exe"})",
                                [](const std::string& hl_exe) { return hl_exe.empty(); });
    expect_bounded<IniFile>(kept, folder, WINDOW_FILE, "[steam]\nx=1\n",
                            [](const IniFile& ini) { return ini.empty(); });
    expect_bounded<Favourites>(kept, folder, FAVOURITES_FILE, R"({"favourites": ["10.0.0.1"]})",
                               [](const Favourites& starred) { return starred.size() == 0; });
    expect_bounded<RecentServers>(
        kept, folder, RECENT_FILE,
        R"({"recent": [{"address": "10.0.0.1", "name": "a", "time": 1}]})",
        [](const RecentServers& joined) { return joined.entries().empty(); });
    expect_bounded<ViewFile>(kept, folder, VIEW_FILE,
                             R"({"steam": {"search": "", "hide_full": true, "hide_empty": false,
            "favourites_only": false, "recent_only": false, "order": "ping"}})",
                             [](const ViewFile& views) { return !views.choices("steam"); });
}

TEST_F(KeptSettings, WithoutAFolderNothingIsReadOrWritten) {
    KeptFiles nowhere(files, std::nullopt);
    const auto read = read_setting(nowhere, FAVOURITES_FILE);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.kind(), FailureKind::not_found);
    const auto written = write_setting(nowhere, CONFIG_FILE, std::string("hl.exe"));
    ASSERT_FALSE(written);
    // Nowhere to keep it, as the window tells the player, rather than a write that failed.
    EXPECT_EQ(written.kind(), FailureKind::not_found);
}

TEST_F(KeptSettings, AWriteThatCantBeDoneSaysSo) {
    // A file where the folder should be: the folder can't be made.
    std::filesystem::create_directories(root);
    // Root has to exist by now, or this stream would fail to open without a word, the path would
    // stay free and the write could go through.
    std::ofstream(folder) << "a file";
    const auto written = write_setting(kept, CONFIG_FILE, std::string("hl.exe"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.kind(), FailureKind::write_failed);
    EXPECT_FALSE(written.error().empty());
}

TEST_F(KeptSettings, PlayerFilesKeepEachChangeAndWhatTheOtherEditionKept) {
    std::vector<std::string> unkept;
    // The callback collects the names of files that couldn't be written. It holds unkept by
    // reference, so unkept is declared before the object that uses it.
    PlayerFiles steam(kept, "steam", [&unkept](const char* name, const std::string&) {
        unkept.emplace_back(name);
    });
    PlayerFiles nosteam(kept, "nosteam", {});
    EXPECT_EQ(steam.read_view_choices(), ViewChoices());

    ViewChoices by_ping;
    by_ping.order = Order::ping;
    steam.keep_view_choices(by_ping);
    ViewChoices searched;
    searched.search = "dust";
    nosteam.keep_view_choices(searched);
    // Both editions keep their choices in one view.json, under a section each. This fails if the
    // second write dropped the section the first had made.
    EXPECT_EQ(steam.read_view_choices(), by_ping);
    EXPECT_EQ(nosteam.read_view_choices(), searched);

    EXPECT_TRUE(steam.toggle_favourite("10.0.0.1"));
    // The other edition's star is read before its own change, and stays.
    EXPECT_TRUE(nosteam.toggle_favourite("10.0.0.2:27016"));
    // Until it reloads, this object doesn't know of the star the other one wrote to the shared
    // file.
    steam.reload_favourites();
    EXPECT_EQ(steam.favourites().keys(),
              (std::vector<std::string>{"10.0.0.1:27015", "10.0.0.2:27016"}));
    EXPECT_TRUE(steam.toggle_favourite("10.0.0.1:27015"));
    EXPECT_FALSE(steam.favourites().contains("10.0.0.1:27015"));
    EXPECT_FALSE(steam.toggle_favourite("not an address"));

    EXPECT_TRUE(steam.remember_joined("10.0.0.3", "Servidor", 1766300000));
    // An empty address is refused, which is why the other edition finds one entry below and not
    // two.
    EXPECT_FALSE(steam.remember_joined("", "Servidor", 1766300001));
    nosteam.reload_recent();
    ASSERT_EQ(nosteam.recent().entries().size(), 1u);
    EXPECT_EQ(nosteam.recent().entries().front().name, "Servidor");

    // A damaged file leaves what is known, and the next change writes it afresh.
    write_raw("favourites.json", "not JSON");
    steam.reload_favourites();
    EXPECT_TRUE(steam.favourites().contains("10.0.0.2:27016"));
    EXPECT_TRUE(steam.toggle_favourite("10.0.0.4"));
    EXPECT_EQ(read_raw("favourites.json"), encode_favourites(steam.favourites()));
    EXPECT_TRUE(unkept.empty());
}

TEST_F(KeptSettings, PlayerFilesSayWhatCouldntBeKeptButNotWithoutAFolder) {
    std::vector<std::string> unkept;
    const auto note = [&unkept](const char* name, const std::string&) {
        unkept.emplace_back(name);
    };
    KeptFiles nowhere(files, std::nullopt);
    PlayerFiles homeless(nowhere, "steam", note);
    EXPECT_TRUE(homeless.toggle_favourite("10.0.0.1"));
    homeless.keep_view_choices(ViewChoices());
    EXPECT_TRUE(unkept.empty());

    std::filesystem::create_directories(root);
    std::ofstream(folder) << "a file";
    PlayerFiles blocked(kept, "steam", note);
    // The result is true even though the write fails: the failure is told through the callback,
    // and the change is taken back in memory, as the last checks show.
    EXPECT_TRUE(blocked.toggle_favourite("10.0.0.1"));
    EXPECT_TRUE(blocked.remember_joined("10.0.0.1", "a", 1));
    blocked.keep_view_choices(ViewChoices());
    EXPECT_EQ(unkept, (std::vector<std::string>{"favourites.json", "recent.json", "view.json"}));
    // What couldn't be kept isn't shown as kept: a restart would find neither.
    EXPECT_FALSE(blocked.favourites().contains("10.0.0.1:27015"));
    EXPECT_TRUE(blocked.recent().entries().empty());
}

// Two launchers changing the favourites at once, each through files of its own over the system's:
// the first stops inside its write until the second has come as far as it can (asked for the
// lock, or read the file), then both go on.
class Meeting {
public:
    void say(const char* what) {
        const std::lock_guard<std::mutex> locked(mutex_);
        // What is said stays in the list, so a thread that starts to listen later still hears it
        // and no signal is lost.
        said_.emplace_back(what);
        changed_.notify_all();
    }
    bool heard(const char* what) {
        std::unique_lock<std::mutex> locked(mutex_);
        // The predicate is checked under the lock before and after waking, so a spurious wake-up
        // does no harm. After 60 seconds the result is false, which turns a hang into a failed
        // test.
        return changed_.wait_for(locked, std::chrono::seconds(60), [&] {
            return std::find(said_.begin(), said_.end(), what) != said_.end();
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> said_;
};

// Passes calls on to the real files and adds the meeting points, with first_ choosing which side's
// apply. It holds references only, so the real files and the meeting must outlive it.
class MeetingFiles final : public duskpine::platform::Files {
public:
    MeetingFiles(duskpine::platform::Files& real, Meeting& meeting, bool first)
        : real_(real), meeting_(meeting), first_(first) {}
    bool is_regular_file(const std::string& path) const override {
        return real_.is_regular_file(path);
    }
    duskpine::Outcome create_folders(const std::string& path) override {
        return real_.create_folders(path);
    }
    using Files::read;
    duskpine::platform::FileRead read(const std::string& path,
                                      std::size_t max_bytes) const override {
        if (!first_)
            meeting_.say("second came");
        return real_.read(path, max_bytes);
    }
    duskpine::Result<std::uint64_t> size(const std::string& path) const override {
        return real_.size(path);
    }
    duskpine::Outcome replace(const std::string& path, const std::string& bytes) override {
        // The new bytes are already worked out at this point but not yet on disk, the moment when
        // a second change based on the old file would be lost. The result of heard is ignored:
        // after its time runs out the write goes on, so the thread can still be joined.
        if (first_) {
            meeting_.say("first writes");
            meeting_.heard("go on");
        }
        return real_.replace(path, bytes);
    }
    std::unique_ptr<duskpine::platform::FileLock> lock(const std::string& path,
                                                       int wait_ms) override {
        // Said before asking for the lock, not after: the first launcher may hold it until it
        // hears "go on", and the test says that only once the second has come.
        if (!first_)
            meeting_.say("second came");
        return real_.lock(path, wait_ms);
    }

private:
    duskpine::platform::Files& real_;
    Meeting& meeting_;
    bool first_;
};

TEST_F(KeptSettings, TwoLaunchersChangingTheFavouritesAtOnceBothKeepTheirChange) {
    struct Row {
        const char* label;
        std::vector<std::string> before;
        const char* first; // toggled by the first launcher
        const char* second;
        std::vector<std::string> after;
    };
    // In AddRemove the file starts with .2, the first adds .1 and the second removes .2, which
    // leaves .1. Had the second worked from the file as it was before the first's write, it would
    // have written an empty list and lost .1.
    const std::vector<Row> table = {
        {"AddAdd", {}, "10.0.0.1:27015", "10.0.0.2:27015", {"10.0.0.1:27015", "10.0.0.2:27015"}},
        {"AddRemove", {"10.0.0.2:27015"}, "10.0.0.1:27015", "10.0.0.2:27015", {"10.0.0.1:27015"}},
        {"RemoveRemove",
         {"10.0.0.1:27015", "10.0.0.2:27015"},
         "10.0.0.1:27015",
         "10.0.0.2:27015",
         {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.label);
        Favourites before;
        for (const std::string& address : row.before)
            ASSERT_TRUE(before.add(address));
        // Replaces what the row before left in the file, also when the new starting list is empty.
        ASSERT_TRUE(write_setting(kept, FAVOURITES_FILE, before));

        // A new meeting for each row, because words stay said: an old "go on" would let the first
        // launcher straight through.
        Meeting meeting;
        MeetingFiles first_files(files, meeting, true);
        MeetingFiles second_files(files, meeting, false);
        KeptFiles first_kept(first_files, folder);
        KeptFiles second_kept(second_files, folder);
        PlayerFiles first(first_kept, "steam", {});
        PlayerFiles second(second_kept, "nosteam", {});

        std::thread first_launcher([&] { first.toggle_favourite(row.first); });
        ASSERT_TRUE(meeting.heard("first writes"));
        std::thread second_launcher([&] { second.toggle_favourite(row.second); });
        // The answer is only stored here and asserted after both joins, since leaving the scope
        // with a joinable std::thread would terminate the program. "go on" is said in either case,
        // so the first launcher isn't left waiting.
        const bool came = meeting.heard("second came");
        meeting.say("go on");
        first_launcher.join();
        second_launcher.join();
        ASSERT_TRUE(came);

        const auto kept_now = read_setting(kept, FAVOURITES_FILE);
        ASSERT_TRUE(kept_now);
        std::vector<std::string> after;
        for (const std::string& address : row.after)
            if (kept_now->contains(duskpine::server_list::address_key(address)))
                after.push_back(address);
        EXPECT_EQ(after, row.after);
        // The loop above only looks for expected addresses, in the row's order, so the size is
        // what shows that nothing else was left. For RemoveRemove, which expects an empty list, it
        // is the check that counts.
        EXPECT_EQ(kept_now->size(), row.after.size());
    }
}

} // namespace
