// The real POSIX services: Steam's registry file in a temporary home, files, the game's
// process, and the URI openers replaced through PATH by small scripts.

#include "platform/posix/posix_platform.h"
#include "platform/posix/test_helpers.h"
#include "support/table.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace duskpine::platform::posix {
namespace {

using testing::posix::eventually;
using testing::posix::FileSizeLimit;
using testing::posix::make_folder;
using testing::posix::read_file;
using testing::posix::read_game_record;
using testing::posix::ScopedVariable;
using testing::posix::TempDir;
using testing::posix::write_file;
using testing::posix::write_script;
using testing::posix::zombie_children;

// The key is spelled as on Windows, with "Apps", and the tests ask for "Installed", while the file
// text below has "apps" and "installed". The lookup therefore has to ignore case as well as turn
// backslashes into nested blocks.
const char* const KEY = "Software\\Valve\\Steam\\Apps\\10";

std::string registry_text(const std::string& installed) {
    return "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n"
           "\t\t\t\t\"Steam\"\n\t\t\t\t{\n\t\t\t\t\t\"apps\"\n\t\t\t\t\t{\n"
           "\t\t\t\t\t\t\"10\"\n\t\t\t\t\t\t{\n\t\t\t\t\t\t\t\"installed\"\t\t\"" +
           installed + "\"\n\t\t\t\t\t\t}\n\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
}

// ---- Environment and registry ---------------------------------------------------------

TEST(PosixEnvironment, TellsAbsentFromEmpty) {
    PosixEnvironment environment("/usr/games/duskpine-launcher-nosteam");
    ScopedVariable empty("DUSKPINE_TEST_EMPTY", std::string());
    ScopedVariable absent("DUSKPINE_TEST_ABSENT", std::nullopt);
    EXPECT_EQ(environment.variable("DUSKPINE_TEST_EMPTY"), std::string());
    EXPECT_EQ(environment.variable("DUSKPINE_TEST_ABSENT"), std::nullopt);
    // The name is what follows the last slash; a path without one is returned whole.
    EXPECT_EQ(environment.executable_name(), "duskpine-launcher-nosteam");
    EXPECT_EQ(PosixEnvironment("duskpine-launcher").executable_name(), "duskpine-launcher");
}

TEST(PosixEnvironment, HomeFromHomeElseTheUserDatabase) {
    PosixEnvironment environment("x");
    {
        // The inner scope ends this override before HOME is removed, so the two cases don't
        // overlap.
        ScopedVariable home("HOME", std::string("/tmp/some home"));
        EXPECT_EQ(environment.home_folder(), "/tmp/some home");
    }
    ScopedVariable home("HOME", std::nullopt);
    EXPECT_FALSE(environment.home_folder().empty());
}

// An absent `native` or `flatpak` means that the file is not written at all. An absent `found`
// means that the registry has no answer.
struct RegistryCase {
    const char* name;
    std::optional<std::string> native;  // ~/.steam/registry.vdf
    std::optional<std::string> flatpak; // the Flatpak Steam's
    std::optional<RegistryValue> found;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(RegistryCase)

class VdfRegistryInHome : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(VdfRegistryInHome, ReadsSteamsOwnFile) {
    const RegistryCase& c = GetParam();
    TempDir home;
    ScopedVariable variable("HOME", home.path());
    // Both sets of folders are made for every row, parents first, so a row without a file tests a
    // missing file and not a missing folder.
    make_folder(home / ".steam");
    for (const char* folder : {"/.var", "/.var/app", "/.var/app/com.valvesoftware.Steam",
                               "/.var/app/com.valvesoftware.Steam/.steam"})
        make_folder(home.path() + folder);
    if (c.native)
        write_file(home / ".steam/registry.vdf", *c.native);
    if (c.flatpak)
        write_file(home / ".var/app/com.valvesoftware.Steam/.steam/registry.vdf", *c.flatpak);

    PosixEnvironment environment("x");
    VdfRegistry registry(environment);
    EXPECT_EQ(registry.read_current_user(KEY, "Installed"), c.found);
}

// The native file is asked first, and any value it holds is final: "0" there wins over "1" in the
// Flatpak file. The second file is used only when the first gives no value, whether it is missing
// or lacks the game.
INSTANTIATE_TEST_SUITE_P(
    Table, VdfRegistryInHome,
    ::testing::Values(
        RegistryCase{"Native", registry_text("1"), std::nullopt, RegistryValue("1")},
        RegistryCase{"NativeFirst", registry_text("0"), registry_text("1"), RegistryValue("0")},
        RegistryCase{"FlatpakWhenNoNative", std::nullopt, registry_text("1"), RegistryValue("1")},
        RegistryCase{"FlatpakWhenNativeLacksTheGame", std::string("\"Registry\" { }"),
                     registry_text("1"), RegistryValue("1")},
        RegistryCase{"DamagedNative", std::string("\"Registry\" { \"HKCU\" {"), std::nullopt,
                     std::nullopt},
        RegistryCase{"NoFile", std::nullopt, std::nullopt, std::nullopt}),
    duskpine::testing::RowName());

TEST(VdfRegistry, UnreadableFileIsNotInstalled) {
    TempDir home;
    ScopedVariable variable("HOME", home.path());
    make_folder(home / ".steam");
    make_folder(home / ".steam/registry.vdf"); // a folder where the file should be
    PosixEnvironment environment("x");
    EXPECT_EQ(VdfRegistry(environment).read_current_user(KEY, "Installed"), std::nullopt);
}

TEST(VdfRegistry, OversizedFileIsDamagedAndTheNextOneAnswers) {
    TempDir home;
    ScopedVariable variable("HOME", home.path());
    make_folder(home / ".steam");
    const std::string flatpak = "/.var/app/com.valvesoftware.Steam/.steam";
    for (const char* folder : {"/.var", "/.var/app", "/.var/app/com.valvesoftware.Steam"})
        make_folder(home.path() + folder);
    make_folder(home.path() + flatpak);
    // A valid file made longer than the bound with trailing space (a sparse tail: no bytes
    // are written for it).
    write_file(home / ".steam/registry.vdf", registry_text("1"));
    // truncate() lengthens the file to one byte over the limit. The tail reads as zero bytes and
    // takes almost no disk space.
    ASSERT_EQ(::truncate((home / ".steam/registry.vdf").c_str(),
                         static_cast<off_t>(Files::MAX_READ_BYTES) + 1),
              0);
    PosixEnvironment environment("x");
    // The text at the front still says "1", so an absent value shows that the oversized file was
    // refused whole. The second file then says "0", a different value, which proves which of the
    // two answered.
    EXPECT_EQ(VdfRegistry(environment).read_current_user(KEY, "Installed"), std::nullopt);
    write_file(home.path() + flatpak + "/registry.vdf", registry_text("0"));
    EXPECT_EQ(VdfRegistry(environment).read_current_user(KEY, "Installed"), RegistryValue("0"));
}

// ---- Files ---------------------------------------------------------------------------

TEST(PosixFiles, CreatesFoldersLikeMkdirP) {
    TempDir dir;
    PosixFiles files;
    EXPECT_TRUE(files.create_folders(dir / "a/b c/ção"));
    struct stat info {};
    EXPECT_EQ(::stat((dir / "a/b c/ção").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(files.create_folders(dir / "a/b c/ção")) << "an existing folder is fine";
    EXPECT_TRUE(files.create_folders(dir / "a/"));

    write_file(dir / "file", "x");
    // Here a parent is a regular file, so the system's own text for that error must come through.
    // The last check covers the other case, where the final component itself exists but is no
    // folder.
    const Outcome blocked = files.create_folders(dir / "file/sub");
    EXPECT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Not a directory");
    EXPECT_FALSE(files.create_folders(dir / "file"));
}

TEST(PosixFiles, TellsRegularFiles) {
    TempDir dir;
    PosixFiles files;
    write_file(dir / "hl.exe", "MZ");
    make_folder(dir / "folder");
    ::symlink((dir / "hl.exe").c_str(), (dir / "link").c_str());
    ::symlink((dir / "gone").c_str(), (dir / "dangling").c_str());
    // Links are followed, so a link to a file counts and a dangling one doesn't. The last path has
    // a NUL after "hl.exe": passed on as a C string it would be cut there and match the real file,
    // so it must be refused.
    const std::vector<std::pair<std::string, bool>> table = {
        {dir / "hl.exe", true},
        {dir / "link", true},
        {dir / "folder", false},
        {dir / "missing", false},
        {dir / "dangling", false},
        {"", false},
        {std::string(dir / "hl.exe") + std::string("\0x", 2), false},
    };
    for (const auto& [path, regular] : table) {
        SCOPED_TRACE(path);
        EXPECT_EQ(files.is_regular_file(path), regular);
    }
}

TEST(PosixFiles, ReadsOnlyRegularFiles) {
    TempDir dir;
    PosixFiles files;
    // The length is given because the NUL would otherwise end the literal after one byte. The same
    // bytes must come back, including one that is not valid UTF-8.
    write_file(dir / "bytes", std::string("a\0\xff\n", 4));
    make_folder(dir / "folder");
    ::mkfifo((dir / "fifo").c_str(), 0644);
    EXPECT_EQ(files.read(dir / "bytes"), std::string("a\0\xff\n", 4));
    EXPECT_EQ(files.read(dir / "missing"), std::nullopt);
    EXPECT_EQ(files.read(dir / "folder"), std::nullopt);
    // Nobody writes to the FIFO: a blocking open would never return. The wait is bounded here,
    // so that such a read fails in seconds; a writer's open and close then lets it end.
    auto fifo = std::async(std::launch::async, [&] { return files.read(dir / "fifo"); });
    // A stuck reader has to be released before get(). Even without get(), the destructor of a
    // future from std::async waits for its thread, so the whole test program would hang.
    if (fifo.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a FIFO blocked";
        ::close(::open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK));
    }
    EXPECT_EQ(fifo.get(), std::nullopt);
}

TEST(PosixFiles, TellsWhyAFileWasntRead) {
    TempDir dir;
    PosixFiles files;
    write_file(dir / "ten", "0123456789");
    make_folder(dir / "folder");
    ::mkfifo((dir / "fifo").c_str(), 0644);
    // "ten/below" puts a regular file in the place of a folder. The system reports that
    // differently from an absent name, but both must count as missing.
    const struct {
        std::string path;
        ReadError error;
    } table[] = {
        {dir / "missing", ReadError::missing},   {dir / "missing/below", ReadError::missing},
        {dir / "ten/below", ReadError::missing}, {dir / "folder", ReadError::not_a_file},
        {dir / "fifo", ReadError::not_a_file},   {dir / "ten", ReadError::too_large},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.path);
        // The bound of 9 matters only for "ten", which holds 10 bytes. The other rows fail for
        // their own reason before any size is compared.
        const FileRead read = files.read(row.path, 9);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), row.error);
    }
}

TEST(PosixFiles, ReadsNothingOfAFileLongerThanTheBound) {
    TempDir dir;
    PosixFiles files;
    write_file(dir / "ten", "0123456789");
    // The bound is inclusive: 10 bytes pass with 10 and fail with 9. A bound of 0 still accepts an
    // empty file, and the result is then an empty string, not an absent value.
    EXPECT_EQ(files.read(dir / "ten", 10), std::string("0123456789"));
    EXPECT_EQ(files.read(dir / "ten", 9), std::nullopt);
    EXPECT_EQ(files.read(dir / "ten", 0), std::nullopt);
    write_file(dir / "empty", "");
    EXPECT_EQ(files.read(dir / "empty", 0), std::string());

    // The default bound is 16 MiB: a file of that length is read, one byte more is not.
    write_file(dir / "large", "");
    ASSERT_EQ(::truncate((dir / "large").c_str(), static_cast<off_t>(Files::MAX_READ_BYTES)), 0);
    const auto large = files.read(dir / "large");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), Files::MAX_READ_BYTES);
    ASSERT_EQ(::truncate((dir / "large").c_str(), static_cast<off_t>(Files::MAX_READ_BYTES) + 1),
              0);
    EXPECT_EQ(files.read(dir / "large"), std::nullopt);
}

// Returns the names in the order readdir() gives them, without "." and "..", so it suits
// comparison with a single name. A folder that can't be opened gives an empty list.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

TEST(PosixFiles, ReplacesTheWholeFileAndLeavesNothingBeside) {
    TempDir dir;
    PosixFiles files;
    // The earlier text is longer than the new one, so overwriting in place without truncating
    // would leave its tail and fail the comparison.
    write_file(dir / "config.json", "{\"hl_exe\": \"/a/much/longer/earlier/path/hl.exe\"}");
    EXPECT_TRUE(files.replace(dir / "config.json", "{\"hl_exe\": \"/b\"}"));
    EXPECT_EQ(read_file(dir / "config.json"), "{\"hl_exe\": \"/b\"}");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
    EXPECT_TRUE(files.replace(dir / "new.json", ""));
    EXPECT_EQ(read_file(dir / "new.json"), "");
}

// The new file is made beside the old one: a launcher started from a folder where nothing can
// be made (here one already removed, which holds even for root) still saves.
TEST(PosixFiles, ReplacesWhateverTheCurrentFolder) {
    TempDir dir;
    PosixFiles files;
    make_folder(dir / "gone");
    // getcwd() fills the buffer with a C string, and the resize below trims it to that length. It
    // must run before chdir(), because the removed folder has no path to return to.
    std::string earlier(4096, '\0');
    ASSERT_NE(::getcwd(earlier.data(), earlier.size()), nullptr);
    earlier.resize(std::char_traits<char>::length(earlier.c_str()));
    ASSERT_EQ(::chdir((dir / "gone").c_str()), 0);
    ASSERT_EQ(::rmdir((dir / "gone").c_str()), 0);
    // The result is only stored here and is checked after the return to the earlier folder. A
    // failed assertion at this point would leave the process in a removed folder for the tests
    // that follow.
    const Outcome stored = files.replace(dir / "config.json", "{}");
    ASSERT_EQ(::chdir(earlier.c_str()), 0);
    EXPECT_TRUE(stored) << stored.error();
    EXPECT_EQ(read_file(dir / "config.json"), "{}");
}

TEST(PosixFiles, FolderWhereTheFileMustGoIsAnError) {
    TempDir dir;
    PosixFiles files;
    // A folder can't be replaced by a file, so the attempt fails at a late step. The listing then
    // shows that the new file made beside it was removed again.
    make_folder(dir / "config.json");
    const Outcome outcome = files.replace(dir / "config.json", "{}");
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "Is a directory");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

TEST(PosixFiles, AFailedWriteKeepsTheEarlierFile) {
    TempDir dir;
    PosixFiles files;
    const std::string earlier = "{\"hl_exe\": \"/a\"}";
    write_file(dir / "config.json", earlier);
    Outcome outcome;
    {
        // The new text is 50 bytes long, so the write breaks off partway at 24. The inner scope
        // limits only replace(), and the checks after it run without the limit.
        FileSizeLimit limit(24);
        outcome = files.replace(dir / "config.json",
                                "{\"hl_exe\": \"/a/path/longer/than/the/limit/hl.exe\"}");
    }
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "File too large");
    EXPECT_EQ(read_file(dir / "config.json"), earlier);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"config.json"});
}

// ---- Starting the game ----------------------------------------------------------------

class GameProcess : public ::testing::Test {
protected:
    // Each member uses the one before it: the record lies in the folder, and the variable names
    // the record. The game inherits that variable from this process, which is how it learns where
    // to write.
    TempDir dir;
    std::string record_path = dir / "record";
    ScopedVariable out{"DUSKPINE_FAKE_GAME_OUT", record_path};
    PosixProcesses processes;
};

TEST_F(GameProcess, GetsExactlyItsArgumentsInItsFolder) {
    // The rows hold what a shell or a joined command line would change: spaces, tabs, quotes, a
    // trailing backslash and empty arguments. Each must arrive as one unchanged argument.
    const std::vector<std::vector<std::string>> table = {
        {"-game", "cstrike", "+connect", "203.0.113.7:27015"},
        {"-game", "cstrike", "+connect", ""},
        {"with space", "tab\there", "quote\"d", "back\\slash\\", "ção", ""},
    };
    make_folder(dir / "Counter Strike");
    for (const auto& arguments : table) {
        SCOPED_TRACE(arguments.back());
        ::unlink(record_path.c_str());
        ASSERT_TRUE(processes.start(DUSKPINE_FAKE_GAME, arguments, dir / "Counter Strike"));
        // start() returns before the game has written anything, so the record is polled for. The
        // previous row's record was removed first, or it would be taken for this one.
        ASSERT_TRUE(eventually([&] { return read_game_record(record_path).has_value(); }));
        const auto record = read_game_record(record_path);
        EXPECT_EQ(record->arguments, arguments);
        EXPECT_EQ(record->working_folder, dir / "Counter Strike");
        EXPECT_TRUE(record->session_leader);
    }
}

TEST_F(GameProcess, IsNotWaitedForAndLeavesNoZombie) {
    ScopedVariable wait_for("DUSKPINE_FAKE_GAME_WAIT_FOR", dir / "go");
    // The game can't end before "go" exists, so start() returning shows it didn't wait.
    ASSERT_TRUE(processes.start(DUSKPINE_FAKE_GAME, {"+connect", "a:1"}, dir.path()));
    // The record is written only after the wait, so its absence here shows that the game is still
    // held back.
    EXPECT_FALSE(read_game_record(record_path).has_value());
    write_file(dir / "go", "");
    ASSERT_TRUE(eventually([&] { return read_game_record(record_path).has_value(); }));
    // The record appears slightly before the game exits, so the check for zombies has to be
    // repeated too, not made once.
    EXPECT_TRUE(eventually([] { return zombie_children().empty(); }));
}

TEST_F(GameProcess, RefusalsCarryTheSystemsDescription) {
    // This file may be executed but has no format the system can run, so the failure comes from
    // the contents. The next one is a valid script without an execute bit, which is refused even
    // for root.
    write_file(dir / "hl.exe", std::string("MZ\x90\0\x03\0\0\0", 8), 0755);
    write_file(dir / "not-executable", "#!/bin/sh\nexit 0\n", 0644);
    struct Row {
        std::string program;
        std::string folder;
        const char* error;
    };
    // The last row has a good program and a missing folder: a failure to enter the folder must
    // also reach the caller as an error, not as a game started elsewhere.
    const std::vector<Row> table = {
        {dir / "hl.exe", dir.path(), "Exec format error"},
        {dir / "not-executable", dir.path(), "Permission denied"},
        {dir / "missing.exe", dir.path(), "No such file or directory"},
        {DUSKPINE_FAKE_GAME, dir / "no-such-folder", "No such file or directory"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.program);
        const Outcome outcome = processes.start(row.program, {"-game", "cstrike"}, row.folder);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), row.error);
    }
    EXPECT_FALSE(read_game_record(record_path).has_value());
    // This is checked once, without polling, so start() must already have reaped the failed child
    // when it returns.
    EXPECT_TRUE(zombie_children().empty());
}

TEST_F(GameProcess, NeverLooksTheProgramUpOnPath) {
    // PATH is set to the very folder that holds the fake game, so a lookup there would find it.
    // The bare name must still fail, as the working folder doesn't contain it.
    ScopedVariable path(
        "PATH",
        std::string(DUSKPINE_FAKE_GAME).substr(0, std::string(DUSKPINE_FAKE_GAME).rfind('/')));
    const std::string name =
        std::string(DUSKPINE_FAKE_GAME).substr(std::string(DUSKPINE_FAKE_GAME).rfind('/') + 1);
    EXPECT_FALSE(processes.start(name, {}, dir.path()));
}

// ---- Shell and browser ----------------------------------------------------------------

class Openers : public ::testing::Test {
protected:
    // PATH holds only this folder, so no real opener or browser of the machine can be started, and
    // BROWSER is unset so that the user's choice has no effect. `log` and `path` are built from
    // `bin`, which must stay declared first.
    TempDir bin;
    std::string log = bin / "log";
    ScopedVariable path{"PATH", bin.path()};
    ScopedVariable browser{"BROWSER", std::nullopt};
    PosixEnvironment environment{"x"};
    // The normal bound: each wait ends as soon as the opener exits.
    PosixShell shell{environment};

    // A command on PATH that logs its name and arguments and exits with `status`.
    void command(const std::string& name, int status) {
        // All commands append to one log, so it shows the order in which they ran as well as their
        // arguments.
        write_script(bin / name,
                     "echo " + name + " \"$@\" >> '" + log + "'\nexit " + std::to_string(status));
    }
    // An absent log reads as empty, which means that no command ran.
    std::string logged() { return read_file(log).value_or(""); }
};

TEST_F(Openers, ShellSucceedsWhenXdgOpenDoes) {
    command("xdg-open", 0);
    EXPECT_TRUE(shell.open_uri("steam://install/10"));
    EXPECT_EQ(logged(), "xdg-open steam://install/10\n");
}

TEST_F(Openers, ShellFailsWhenNoHandlerOrNoXdgOpen) {
    // No script has been written yet, so PATH leads to an empty folder. After that, xdg-open
    // exists but exits with 4, and both cases must be failures.
    EXPECT_FALSE(shell.open_uri("steam://install/10")) << "no xdg-open at all";
    command("xdg-open", 4); // xdg-open's "no handler" status
    const Outcome outcome = shell.open_uri("steam://install/10");
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(outcome.error().empty());
}

TEST_F(Openers, HandlerStillRunningAtTheBoundCountsAsSuccess) {
    // It runs until told to go, or until its folder is gone with the test: PATH is that folder,
    // so the script uses only the shell's own commands.
    const std::string pid_file = bin / "pid";
    // The script writes its process number first and then loops on the shell's built-in tests. Its
    // final status of 9 would be a failure if it came within the bound.
    write_script(bin / "xdg-open", "echo $$ > '" + pid_file + "'\nwhile [ ! -e '" + bin / "go" +
                                       "' ] && [ -e '" + pid_file + "' ]; do :; done\n" + "exit 9");
    // The script can't end by itself, so open_uri() has to give up waiting after 300 ms. The
    // opener must not be killed then: a handler that stays open is a normal success.
    PosixShell short_bound{environment, std::chrono::milliseconds(300)};
    EXPECT_TRUE(short_bound.open_uri("steam://connect/a:1"));
    ASSERT_TRUE(eventually([&] { return !read_file(pid_file).value_or("").empty(); }));
    // stoi() stops at the newline that echo wrote, which leaves a clean number for the path.
    const std::string proc = "/proc/" + std::to_string(std::stoi(*read_file(pid_file)));
    write_file(bin / "go", "");
    // Gone from /proc means it ended and was reaped, not left a zombie.
    EXPECT_TRUE(eventually([&] { return !read_file(proc + "/stat").has_value(); }));
}

// Both commands would succeed if they ran. The empty log shows that the URI was refused before any
// process was started, since a program would read it as an option.
TEST_F(Openers, OptionLikeUriIsRefused) {
    command("xdg-open", 0);
    command("firefox", 0);
    EXPECT_FALSE(shell.open_uri("--help"));
    EXPECT_FALSE(shell.open_in_browser("--help").ok());
    EXPECT_EQ(logged(), "");
}

TEST_F(Openers, BrowsersAreTriedInOrderUntilOneWorks) {
    struct Row {
        const char* name;
        std::optional<std::string> browser_variable;
        std::vector<std::pair<std::string, int>> commands;
        bool opened;
        std::string log;
    };
    const std::string uri = "steam://connect/203.0.113.7:9000";
    // BROWSER holds entries separated by colons, and %s stands for the URI, which is then not
    // appended a second time. "ausente" has no script and is skipped. An empty BROWSER counts as
    // unset, and the fixed order is then x-www-browser, sensible-browser, firefox, chromium. The
    // search stops at the first success.
    const std::vector<Row> table = {
        {"BrowserVariableFirst",
         "meu-navegador",
         {{"meu-navegador", 0}, {"firefox", 0}},
         true,
         "meu-navegador " + uri + "\n"},
        {"BrowserVariableEntriesAndPlaceholder",
         "ausente:meu-navegador --nova %s",
         {{"meu-navegador", 0}},
         true,
         "meu-navegador --nova " + uri + "\n"},
        {"FailingEntryFallsThrough",
         "meu-navegador",
         {{"meu-navegador", 1}, {"x-www-browser", 0}},
         true,
         "meu-navegador " + uri + "\nx-www-browser " + uri + "\n"},
        {"MissingOnesSkipped",
         std::nullopt,
         {{"x-www-browser", 3}, {"firefox", 0}},
         true,
         "x-www-browser " + uri + "\nfirefox " + uri + "\n"},
        {"ChromiumLast",
         std::string(),
         {{"x-www-browser", 1}, {"sensible-browser", 1}, {"firefox", 1}, {"chromium", 0}},
         true,
         "x-www-browser " + uri + "\nsensible-browser " + uri + "\nfirefox " + uri + "\nchromium " +
             uri + "\n"},
        {"NoneWorks",
         std::nullopt,
         {{"sensible-browser", 1}, {"chromium", 2}},
         false,
         "sensible-browser " + uri + "\nchromium " + uri + "\n"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Each row gets its own folder, so scripts of earlier rows can't be found. The shell was
        // built by the fixture beforehand, so it must read PATH and BROWSER at the time of each
        // call.
        TempDir fresh;
        ScopedVariable fresh_path("PATH", fresh.path());
        ScopedVariable variable("BROWSER", row.browser_variable);
        const std::string fresh_log = fresh / "log";
        for (const auto& [name, status] : row.commands) {
            std::string script = "echo " + name;
            script += " \"$@\" >> '" + fresh_log + "'\nexit " + std::to_string(status);
            write_script(fresh / name, script);
        }
        EXPECT_EQ(shell.open_in_browser(uri).ok(), row.opened);
        // Missing commands leave no line, so the log must hold exactly the commands that ran, in
        // order, the last being the one that worked if any did.
        EXPECT_EQ(read_file(fresh_log).value_or(""), row.log);
    }
}

} // namespace
} // namespace duskpine::platform::posix
