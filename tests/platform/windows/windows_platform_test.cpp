// The Win32 services on the real system calls; under Wine in the cross build. Each test works in
// a temporary folder of its own (inside the Wine prefix there) and leaves nothing behind.
#include "core/game/join.h"
#include "core/game/steam.h"
#include "platform/platform.h"
#include "platform/windows/wide.h"
#include "support/table.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;
using duskpine::platform::Outcome;
using duskpine::platform::Platform;
using duskpine::platform::RegistryValue;
using duskpine::platform::windows::system_message;
using duskpine::platform::windows::to_utf8;
using duskpine::platform::windows::to_wide;

// Hands back a reference, so the tests call the services that system_platform owns rather than
// copies of them.
Platform& os() {
    return duskpine::platform::system_platform(nullptr);
}

// A null module handle means the running program. GetModuleFileNameW returns the count of
// characters written without the terminator, so the resize cuts the 32768-character buffer down to
// the path; on failure the count is 0 and the result is empty.
std::wstring own_path() {
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return buffer;
}

// The probe is looked for beside the test program, so the current folder of the run doesn't
// matter.
std::string probe_path() {
    return to_utf8(fs::path(own_path()).parent_path().wstring() + L"\\duskpine_probe.exe");
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    // The process ID keeps apart two runs at the same time, the counter two folders in one run:
    // the second folder of process 4120 is duskpine-test-4120-2.
    TemporaryFolder() {
        static int counter = 0;
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        path_ = fs::path(base) / (L"duskpine-test-" + std::to_wstring(GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(++counter));
        fs::create_directories(path_);
    }
    ~TemporaryFolder() {
        // With an error_code, remove_all reports a failure instead of throwing, which from a
        // destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // `name` (UTF-8) inside the folder, as a UTF-8 path.
    std::string operator/(const std::string& name) const {
        // Widened before it joins the path: on Windows a path built from a narrow string is read
        // in the system's code page, not as UTF-8.
        return to_utf8((path_ / to_wide(name)).wstring());
    }
    std::string utf8() const { return to_utf8(path_.wstring()); }

private:
    fs::path path_;
};

// The members stand in the order in which the probe writes its fields; run_probe fills them by
// position, so the two must change together.
struct ProbeRecord {
    std::string folder;
    std::string executable;
    std::string edition;
    std::vector<std::string> arguments;
};

// Starts `program` (a copy of the probe) through the launcher's process start and waits for
// the record it writes. The wait only bounds a hang; it measures nothing.
std::optional<ProbeRecord> run_probe(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::string& folder, const std::string& record_path) {
    // Set in this process before the start, because the probe inherits it and exits with code 2
    // when it is absent.
    SetEnvironmentVariableW(L"DUSKPINE_PROBE_OUT", to_wide(record_path).c_str());
    // Null removes the variable, so a value set by whoever runs the tests can't reach the probe,
    // and the edition has only the file name to go by.
    SetEnvironmentVariableW(L"DUSKPINE_EDITION", nullptr);
    const Outcome started = os().processes.start(program, arguments, folder);
    EXPECT_TRUE(started.ok()) << started.error();
    if (!started)
        return std::nullopt;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The file's existence is enough as a signal because the probe renames a finished record into
    // place. It also means that record_path must not exist beforehand, or an old record would be
    // taken for the new one; callers pass a path in a fresh temporary folder.
    while (!os().files.is_regular_file(record_path)) {
        if (std::chrono::steady_clock::now() > give_up) {
            ADD_FAILURE() << "the started program wrote nothing";
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto bytes = os().files.read(record_path);
    if (!bytes)
        return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = 0;
    // A field ends at its NUL, so empty ones survive and bytes after the last NUL are dropped.
    // "C:\t", "probe.exe", "steam" and "", each with its NUL, give four fields, the last being one
    // empty argument; splitting on separators alone would add a fifth.
    for (std::size_t end; (end = bytes->find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(bytes->substr(start, end - start));
    // The three fixed fields must be there before begin() + 3 is formed below. Exactly three is
    // valid and means no arguments.
    if (fields.size() < 3)
        return std::nullopt;
    return ProbeRecord{fields[0], fields[1], fields[2], {fields.begin() + 3, fields.end()}};
}

// --- Environment -------------------------------------------------------------------------

TEST(WindowsEnvironment, TellsAnAbsentVariableFromAnEmptyOne) {
    // Null removes the variable while L"" stores an empty one. GetEnvironmentVariableW can return
    // 0 for both, and only the last error tells them apart, hence the two expectations.
    SetEnvironmentVariableW(L"DUSKPINE_TEST_ABSENT", nullptr);
    SetEnvironmentVariableW(L"DUSKPINE_TEST_EMPTY", L"");
    EXPECT_EQ(os().environment.variable("DUSKPINE_TEST_ABSENT"), std::nullopt);
    EXPECT_EQ(os().environment.variable("DUSKPINE_TEST_EMPTY"), std::optional<std::string>(""));
}

TEST(WindowsEnvironment, ReadsLongAndNonAsciiValuesWhole) {
    // The value is 511 UTF-16 units but 519 bytes in UTF-8, the emoji being a surrogate pair that
    // becomes four bytes. A buffer sized by the wrong count, or a short fixed one, would cut it.
    const std::wstring value = L"A\u00e7\u00e3o \u65e5\u672c \U0001F600 " + std::wstring(500, L'x');
    SetEnvironmentVariableW(L"DUSKPINE_TEST_TEXT", value.c_str());
    EXPECT_EQ(os().environment.variable("DUSKPINE_TEST_TEXT"), to_utf8(value));
}

TEST(WindowsEnvironment, HomeIsTheUserProfileEvenWithoutTheVariable) {
    // Read before the variable is removed, since it is the expected value for both checks.
    const auto profile = os().environment.variable("USERPROFILE");
    ASSERT_TRUE(profile && !profile->empty());
    EXPECT_EQ(os().environment.home_folder(), *profile);
    SetEnvironmentVariableW(L"USERPROFILE", nullptr);
    EXPECT_EQ(os().environment.home_folder(), *profile);
}

// The expected name is that of this test program itself, so renaming the build target means
// changing it here too.
TEST(WindowsEnvironment, ExecutableNameIsTheLastComponentOnly) {
    EXPECT_EQ(os().environment.executable_name(), "test_platform_windows.exe");
}

// --- Registry ----------------------------------------------------------------------------

struct RegistryCase {
    const char* label;
    DWORD type; // REG_NONE: the value is left out; -1: the key too
    // Raw bytes as the registry stores them, so a row can hold data that a well-behaved writer
    // would not produce, such as text without its terminator.
    std::vector<BYTE> data;
    std::optional<RegistryValue> read;
    // The verdict after reading; false too where nothing could be read.
    bool installed;
};

// The copy keeps the machine's byte order, which on Windows is the little-endian order of
// REG_DWORD: 1 becomes 01 00 00 00.
std::vector<BYTE> dword(std::uint32_t n) {
    std::vector<BYTE> bytes(4);
    std::memcpy(bytes.data(), &n, 4);
    return bytes;
}
std::vector<BYTE> qword(std::uint64_t n) {
    std::vector<BYTE> bytes(8);
    std::memcpy(bytes.data(), &n, 8);
    return bytes;
}
// The size counts the terminator, as REG_SZ data should: L" 1 " is three characters, so (3 + 1) *
// 2 = 8 bytes.
std::vector<BYTE> text(const std::wstring& s) {
    std::vector<BYTE> bytes((s.size() + 1) * sizeof(wchar_t));
    std::memcpy(bytes.data(), s.c_str(), bytes.size());
    return bytes;
}

constexpr DWORD NO_KEY = static_cast<DWORD>(-1);

// Steam's key in the tests' own Wine prefix, removed on the way in (a run that died may have
// left it) and on the way out, whatever the test's end.
class SteamKey {
public:
    // path_ has its value by now, since member initializers run before the constructor's body.
    // Deleting a key that isn't there only returns an error code, which is ignored.
    SteamKey() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    ~SteamKey() { RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str()); }
    SteamKey(const SteamKey&) = delete;
    SteamKey& operator=(const SteamKey&) = delete;
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_ = to_wide(duskpine::game::STEAM_APP_KEY);
};

// Steam's own key, written for real: one test walks the table so that no two writers meet.
TEST(WindowsRegistry, ReadsSteamsInstalledValueAsTheGameExpects) {
    // Declared before the loop so that its destructor also runs when an ASSERT leaves the test
    // midway.
    const SteamKey steam;
    const std::wstring& key = steam.path();
    const std::wstring name = to_wide(duskpine::game::STEAM_INSTALLED_VALUE);
    // Numbers and plain text are handed on, other types read as nothing. Only the value 1 counts
    // as installed, so 2 doesn't, while the texts " 1 " and "+1" do. In TextWithoutTerminator the
    // bytes '1', 0 are a single UTF-16 character, and the reader must find its end from the data's
    // size.
    const std::vector<RegistryCase> cases = {
        {"Dword1", REG_DWORD, dword(1), RegistryValue{std::uint64_t{1}}, true},
        {"Dword0", REG_DWORD, dword(0), RegistryValue{std::uint64_t{0}}, false},
        {"Dword2", REG_DWORD, dword(2), RegistryValue{std::uint64_t{2}}, false},
        {"Qword1", REG_QWORD, qword(1), RegistryValue{std::uint64_t{1}}, true},
        {"TextWithSpaces", REG_SZ, text(L" 1 "), RegistryValue{std::string(" 1 ")}, true},
        {"TextWithSign", REG_SZ, text(L"+1"), RegistryValue{std::string("+1")}, true},
        {"TextNotANumber", REG_SZ, text(L"x"), RegistryValue{std::string("x")}, false},
        {"TextWithoutTerminator", REG_SZ, {'1', 0}, RegistryValue{std::string("1")}, true},
        {"ExpandableText", REG_EXPAND_SZ, text(L"1"), std::nullopt, false},
        {"Binary", REG_BINARY, dword(1), std::nullopt, false},
        {"MissingValue", REG_NONE, {}, std::nullopt, false},
        {"MissingKey", NO_KEY, {}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts without the key, so no row can read what the one before it wrote.
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        if (c.type != NO_KEY) {
            HKEY created = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE,
                                      nullptr, &created, nullptr),
                      ERROR_SUCCESS);
            if (c.type != REG_NONE) {
                // An EXPECT, because an ASSERT would return from the test here and leave the key's
                // handle open.
                EXPECT_EQ(RegSetValueExW(created, name.c_str(), 0, c.type, c.data.data(),
                                         static_cast<DWORD>(c.data.size())),
                          ERROR_SUCCESS);
            }
            RegCloseKey(created);
        }
        const auto read = os().registry.read_current_user(duskpine::game::STEAM_APP_KEY,
                                                          duskpine::game::STEAM_INSTALLED_VALUE);
        EXPECT_EQ(read, c.read);
        // The optional is tested first; an absent value must not be dereferenced and simply counts
        // as not installed.
        EXPECT_EQ(read && duskpine::game::counts_as_installed(*read), c.installed);
    }
}

// --- Process start -----------------------------------------------------------------------

struct ArgumentsCase {
    const char* label;
    std::vector<std::string> arguments;
};
DUSKPINE_ROW_PRINTS_ITS_NAME(ArgumentsCase)

class WindowsProcessStart : public ::testing::TestWithParam<ArgumentsCase> {};

// A full round trip: Windows passes a program one command line, so the start must quote the list
// in such a way that the probe's C runtime splits it back into equal elements.
TEST_P(WindowsProcessStart, ProgramReceivesExactlyTheArgumentsInItsFolder) {
    TemporaryFolder folder;
    const auto record =
        run_probe(probe_path(), GetParam().arguments, folder.utf8(), folder / "record.bin");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->arguments, GetParam().arguments);
    EXPECT_EQ(record->folder, folder.utf8());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsProcessStart,
    ::testing::Values(
        ArgumentsCase{"GameLine", {"-game", "cstrike", "+connect", "203.0.113.7:27015"}},
        ArgumentsCase{"EmptyElements", {"", "middle", ""}},
        ArgumentsCase{"OnlyAnEmptyElement", {""}},
        ArgumentsCase{"Spaces", {"a b", " leading", "trailing ", "  "}},
        ArgumentsCase{"Tabs", {"a\tb", "\t"}},
        ArgumentsCase{"DoubleQuotes", {"\"", "a\"b", "say \"hi\"", "\"\""}},
        ArgumentsCase{"BackslashesBeforeQuotes", {"a\\\"b", "a\\\\\"b c", "\\\"", "x \\\\\" y"}},
        ArgumentsCase{"BackslashesAtTheEnd", {"C:\\Games\\", "C:\\My Games\\", "\\\\", "a b\\\\"}},
        ArgumentsCase{"InnerBackslashes", {"C:\\Program Files\\CS 1.6\\hl.exe", "\\\\server\\x"}},
        ArgumentsCase{"NonAscii",
                      {"A\xc3\xa7\xc3\xa3o", "\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e",
                       "\xf0\x9f\x98\x80", "S\xc3\xa3o Paulo \"BR\"\\"}}),
    duskpine::testing::RowName());

struct RefusedCase {
    const char* label;
    DWORD expected_error;
};
DUSKPINE_ROW_PRINTS_ITS_NAME(RefusedCase)

class WindowsRefusedStart : public ::testing::TestWithParam<RefusedCase> {};

// Program and folder both start out valid and the label decides which one is spoilt, so the error
// has a single possible cause. A new row needs a branch here, or it is treated as NotAProgram.
TEST_P(WindowsRefusedStart, ReturnsTheSystemsOwnDescription) {
    TemporaryFolder folder;
    std::string program = probe_path();
    std::string working = folder.utf8();
    const std::string label = GetParam().label;
    if (label == "MissingFile") {
        program = folder / "missing.exe";
    } else if (label == "MissingFolder") {
        working = folder / "no such folder";
    } else {
        program = folder / "notes.exe";
        ASSERT_TRUE(os().files.replace(program, "just some text, not a program\r\n"));
    }
    const Outcome started = os().processes.start(program, {"+connect", "x"}, working);
    EXPECT_FALSE(started.ok());
    EXPECT_FALSE(started.error().empty());
    // The expected text is built from the error code and the program's path, so no system wording
    // is fixed here. The path is the program's even when the working folder is at fault.
    EXPECT_EQ(started.error(), system_message(GetParam().expected_error, program));
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsRefusedStart,
                         ::testing::Values(RefusedCase{"MissingFile", ERROR_FILE_NOT_FOUND},
                                           RefusedCase{"MissingFolder", ERROR_DIRECTORY},
                                           RefusedCase{"NotAProgram", ERROR_BAD_EXE_FORMAT}),
                         duskpine::testing::RowName());

TEST(WindowsProcessStart, ArgumentWithANulIsRefusedBeforeTheSystemSeesIt) {
    TemporaryFolder folder;
    // The explicit length carries the string past the NUL; from the bare literal it would stop at
    // 1.2.3.4. A command line ends at its first NUL, so without a refusal the rest would be lost
    // unnoticed.
    const Outcome started = os().processes.start(
        probe_path(), {"+connect", std::string("1.2.3.4\0;quit", 12)}, folder.utf8());
    EXPECT_FALSE(started.ok());
    EXPECT_FALSE(started.error().empty());
}

// --- Edition from the executable's name --------------------------------------------------

struct EditionCase {
    const char* label;
    const char* folder; // under the temporary folder; "" for none
    const char* name;
    const char* edition;
};
DUSKPINE_ROW_PRINTS_ITS_NAME(EditionCase)

class WindowsExecutableName : public ::testing::TestWithParam<EditionCase> {};

// The probe reports the name it runs under, so each row runs a copy of it under the name to be
// tested.
TEST_P(WindowsExecutableName, SelectsTheEditionByTheFileNameOnly) {
    const EditionCase& c = GetParam();
    TemporaryFolder temporary;
    // An empty folder name has the terminator as its first character, which selects the temporary
    // folder itself.
    const std::string folder = *c.folder ? temporary / c.folder : temporary.utf8();
    ASSERT_TRUE(os().files.create_folders(folder));
    const std::string copy = duskpine::platform::join_path(folder, c.name);
    // TRUE makes the copy fail if the target exists, so the program started is surely the one
    // copied here.
    ASSERT_TRUE(CopyFileW(to_wide(probe_path()).c_str(), to_wide(copy).c_str(), TRUE));
    const auto record = run_probe(copy, {}, folder, temporary / "record.bin");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->executable, c.name);
    EXPECT_EQ(record->edition, c.edition);
}

// The match ignores case, and the last row puts a plainly named program in a folder called nosteam
// to show that the path isn't searched.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsExecutableName,
    ::testing::Values(EditionCase{"ReleaseName", "", "DuskPineLauncher.exe", "steam"},
                      EditionCase{"NoSteamCopy", "", "DuskPineLauncher-NoSteam.exe", "nosteam"},
                      EditionCase{"NameInAnyCase", "", "launcher-NOSTEAM.exe", "nosteam"},
                      EditionCase{"NosteamFolderDoesntCount", "nosteam", "DuskPineLauncher.exe",
                                  "steam"}),
    duskpine::testing::RowName());

// --- Shell -------------------------------------------------------------------------------

TEST(WindowsShell, SchemeWithoutAHandlerIsAReportedFailure) {
    const Outcome opened = os().shell.open_uri("duskpine-no-such-scheme://203.0.113.7:27015");
    EXPECT_FALSE(opened.ok());
    EXPECT_FALSE(opened.error().empty());
}

// --- Files and UTF-16 paths --------------------------------------------------------------

const char* const ACCENTED = "Configura\xc3\xa7\xc3\xa3o \xc3\x9c \xe6\x97\xa5\xe6\x9c\xac";

TEST(WindowsFiles, AccentedFoldersWorkEndToEnd) {
    TemporaryFolder temporary;
    // Neither the accented folder nor Jogos exists yet, so create_folders has to make both levels
    // in one call.
    const std::string folder = duskpine::platform::join_path(temporary / ACCENTED, "Jogos");
    ASSERT_TRUE(os().files.create_folders(folder));
    ASSERT_TRUE(os().files.create_folders(folder)) << "an existing folder is no error";
    // The name reached the file system as UTF-16, not through a code page.
    EXPECT_TRUE(fs::is_directory(fs::path(to_wide(folder))));
    EXPECT_TRUE(fs::is_directory(fs::path(to_wide(temporary / ACCENTED))));

    const std::string file = duskpine::platform::join_path(folder, "config.json");
    EXPECT_FALSE(os().files.is_regular_file(file));
    ASSERT_TRUE(os().files.replace(file, "first"));
    // The second write replaces a file that exists. Its content holds a NUL and a byte that is not
    // valid UTF-8, so it comes back whole only if it is handled as bytes with a length.
    ASSERT_TRUE(os().files.replace(file, std::string("second\0\xff", 8)));
    EXPECT_TRUE(os().files.is_regular_file(file));
    EXPECT_FALSE(os().files.is_regular_file(folder));
    EXPECT_EQ(os().files.read(file), std::string("second\0\xff", 8));
    // A folder reads as nothing, not as an empty file.
    EXPECT_EQ(os().files.read(folder), std::nullopt);
    // Nothing is left beside the file from the replacing.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(fs::path(to_wide(folder))), fs::directory_iterator()),
        1);
}

TEST(WindowsFiles, GameStartsFromAnAccentedFolderWithTheGamesCommandLine) {
    TemporaryFolder temporary;
    const std::string folder = temporary / ACCENTED;
    ASSERT_TRUE(os().files.create_folders(folder));
    const std::string hl_exe = duskpine::platform::join_path(folder, "hl.exe");
    ASSERT_TRUE(CopyFileW(to_wide(probe_path()).c_str(), to_wide(hl_exe).c_str(), TRUE));

    // The plan gets only the program's path and the address; the checks below show that the
    // working folder came out as the program's own folder.
    const auto plan = duskpine::game::launch_plan(hl_exe, "203.0.113.7:27015");
    const auto record =
        run_probe(plan.program, plan.arguments, plan.working_folder, temporary / "record.bin");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->folder, folder);
    EXPECT_EQ(record->executable, "hl.exe");
    EXPECT_EQ(record->arguments,
              (std::vector<std::string>{"-game", "cstrike", "+connect", "203.0.113.7:27015"}));
}

TEST(WindowsFiles, FailedReplaceKeepsTheEarlierContentAndSaysWhy) {
    TemporaryFolder temporary;
    const std::string file = temporary / "config.json";
    ASSERT_TRUE(os().files.replace(file, "earlier"));
    // A folder standing where the file must go.
    const std::string blocked = temporary / "blocked.json";
    ASSERT_TRUE(os().files.create_folders(blocked));
    // A file can't be renamed over a folder, and the folder must survive the attempt, as checked
    // below.
    const Outcome refused = os().files.replace(blocked, "later");
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().empty());
    EXPECT_TRUE(fs::is_directory(fs::path(to_wide(blocked))));
    // Into a folder that doesn't exist.
    const Outcome missing = os().files.replace(temporary / "none\\config.json", "later");
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().empty());
    EXPECT_EQ(os().files.read(file), "earlier");
    // The two entries are config.json and blocked.json. A leftover partial file or a newly made
    // "none" folder would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(to_wide(temporary.utf8()))),
                            fs::directory_iterator()),
              2);
}

TEST(WindowsFiles, FolderCantBeMadeWhereAFileStands) {
    TemporaryFolder temporary;
    const std::string file = temporary / "taken";
    ASSERT_TRUE(os().files.replace(file, "x"));
    const Outcome made = os().files.create_folders(file + "\\below");
    EXPECT_FALSE(made.ok());
    EXPECT_FALSE(made.error().empty());
    // A file at the very path is a failure too, unlike an existing folder, so finding that the
    // name exists is not enough for success.
    EXPECT_FALSE(os().files.create_folders(file).ok());
}

} // namespace
