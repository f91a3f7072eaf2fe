// The game logic's pure rules: the settings file's bytes and place, Steam's answers, and what
// reaches the game or Steam when joining a server.

#include "core/game/join.h"
#include "core/game/settings.h"
#include "core/game/steam.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace duskpine::game {
namespace {

struct EncodeCase {
    const char* name;
    std::string path;
    std::string bytes;
};

// Named in test output by its row name.
void PrintTo(const EncodeCase& row, std::ostream* out) {
    *out << row.name;
}

class EncodeSettings : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeSettings, WritesTheExactBytes) {
    EXPECT_EQ(encode_settings(GetParam().path), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodeSettings,
    ::testing::Values(EncodeCase{"WindowsPath", "D:\\Games\\CS16\\hl.exe",
                                 R"({"hl_exe": "D:\\Games\\CS16\\hl.exe"})"},
                      EncodeCase{"SlashesLeftAlone", "C:/Jogos/cs 1.6/hl.exe",
                                 R"({"hl_exe": "C:/Jogos/cs 1.6/hl.exe"})"},
                      EncodeCase{"AccentsAsLowerCaseEscapes", "C:\\Usuários\\João\\hl.exe",
                                 R"({"hl_exe": "C:\\Usu\u00e1rios\\Jo\u00e3o\\hl.exe"})"},
                      EncodeCase{"BmpAboveLatin", "/jogos/\xE2\x82\xAC\xEF\xBF\xBD",
                                 R"({"hl_exe": "/jogos/\u20ac\ufffd"})"},
                      EncodeCase{"SurrogatePairBeyondBmp", "/cs/\xF0\x9F\x8E\xAE.exe",
                                 R"({"hl_exe": "/cs/\ud83c\udfae.exe"})"},
                      EncodeCase{"QuoteAndControls",
                                 std::string("a\"b\tc\nd\x01"
                                             "e\x7f",
                                             10),
                                 "{\"hl_exe\": \"a\\\"b\\tc\\nd\\u0001e\x7f\"}"},
                      EncodeCase{"NulEscaped", std::string("a\0b", 3), R"({"hl_exe": "a\u0000b"})"},
                      EncodeCase{"InvalidUtf8AsReplacement", "x\xC3(y\xED\xA0\x80",
                                 R"({"hl_exe": "x\ufffd(y\ufffd\ufffd\ufffd"})"},
                      EncodeCase{"Empty", "", R"({"hl_exe": ""})"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EncodeSettings, ReadsBackToTheSamePath) {
    for (const std::string path : {"C:\\Usuários\\João\\Área de Trabalho\\hl.exe",
                                   "/home/zé/\xF0\x9F\x8E\xAE/hl.exe", "a\"b\\c/d\te"}) {
        SCOPED_TRACE(path);
        const std::string bytes = encode_settings(path);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        EXPECT_EQ(decode_settings(bytes), path);
    }
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::optional<std::string> hl_exe;
};

// Named in test output by its row name.
void PrintTo(const DecodeCase& row, std::ostream* out) {
    *out << row.name;
}

class DecodeSettings : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeSettings, ReadsOnlyAnObjectWithAStringHlExe) {
    EXPECT_EQ(decode_settings(GetParam().bytes), GetParam().hl_exe);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeSettings,
    ::testing::Values(DecodeCase{"OwnFormat", R"({"hl_exe": "C:\\cs\\hl.exe"})", "C:\\cs\\hl.exe"},
                      DecodeCase{"OtherMembersAndWhiteSpace",
                                 "{\n  \"x\": [1, 2],\n  \"hl_exe\": \"/a\"\n}\n", "/a"},
                      DecodeCase{"RawUtf8", "{\"hl_exe\": \"/jo\xC3\xA3o\"}", "/jo\xC3\xA3o"},
                      DecodeCase{"NoHlExe", R"({"other": "/a"})", ""},
                      DecodeCase{"ByteOrderMark", "\xEF\xBB\xBF{\"hl_exe\": \"/a\"}", std::nullopt},
                      DecodeCase{"InvalidUtf8InString", "{\"hl_exe\": \"/jo\xE3o\"}", std::nullopt},
                      DecodeCase{"Latin1Outside", "{\"hl_exe\": \"/a\"}\xE9", std::nullopt},
                      DecodeCase{"Array", R"(["/a"])", std::nullopt},
                      DecodeCase{"Number", R"({"hl_exe": 12})", std::nullopt},
                      DecodeCase{"Null", R"({"hl_exe": null})", std::nullopt},
                      DecodeCase{"NotJson", "hl_exe=/a", std::nullopt},
                      DecodeCase{"TrailingText", R"({"hl_exe": "/a"} x)", std::nullopt},
                      DecodeCase{"Empty", "", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

class Environment final : public platform::Environment {
public:
    std::map<std::string, std::string> variables;
    std::string home;
    std::optional<std::string> variable(const std::string& name) const override {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::string home_folder() const override { return home; }
    std::string executable_name() const override { return "duskpine-launcher"; }
};

struct FolderCase {
    const char* name;
    SettingsHome kind;
    std::map<std::string, std::string> variables;
    std::string home;
    std::optional<std::string> folder;
};

// Named in test output by its row name.
void PrintTo(const FolderCase& row, std::ostream* out) {
    *out << row.name;
}

class SettingsFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SettingsFolder, FollowsAppdataThenTheSystemsPlace) {
    Environment environment;
    environment.variables = GetParam().variables;
    environment.home = GetParam().home;
    auto folder = settings_folder(environment, GetParam().kind);
    // Written with '/' here; Windows joins with its own separator.
    if (folder)
        std::replace(folder->begin(), folder->end(), '\\', '/');
    EXPECT_EQ(folder, GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFolder,
    ::testing::Values(FolderCase{"AppdataFirst",
                                 SettingsHome::xdg,
                                 {{"APPDATA", "/tmp/ad"}, {"XDG_CONFIG_HOME", "/x"}},
                                 "/home/p",
                                 "/tmp/ad/DuskPine Launcher"},
                      FolderCase{"EmptyAppdataIsAbsent",
                                 SettingsHome::xdg,
                                 {{"APPDATA", ""}},
                                 "/home/p",
                                 "/home/p/.config/DuskPine Launcher"},
                      FolderCase{"XdgConfigHome",
                                 SettingsHome::xdg,
                                 {{"XDG_CONFIG_HOME", "/x/cfg"}},
                                 "/home/p",
                                 "/x/cfg/DuskPine Launcher"},
                      FolderCase{"RelativeXdgIgnored",
                                 SettingsHome::xdg,
                                 {{"XDG_CONFIG_HOME", "cfg"}},
                                 "/home/p",
                                 "/home/p/.config/DuskPine Launcher"},
                      FolderCase{"EmptyXdgIgnored",
                                 SettingsHome::xdg,
                                 {{"XDG_CONFIG_HOME", ""}},
                                 "/home/p",
                                 "/home/p/.config/DuskPine Launcher"},
                      FolderCase{"WindowsHomeWithoutAppdata",
                                 SettingsHome::windows,
                                 {{"XDG_CONFIG_HOME", "/x"}},
                                 "/home/p",
                                 "/home/p/DuskPine Launcher"},
                      FolderCase{"WindowsEmptyAppdata",
                                 SettingsHome::windows,
                                 {{"APPDATA", ""}},
                                 "/home/p",
                                 "/home/p/DuskPine Launcher"},
                      FolderCase{"MacOs",
                                 SettingsHome::macos,
                                 {},
                                 "/Users/p",
                                 "/Users/p/Library/Application Support/DuskPine Launcher"},
                      FolderCase{"NoHomeAtAll", SettingsHome::xdg, {}, "", std::nullopt},
                      FolderCase{"AppdataWithoutHome",
                                 SettingsHome::windows,
                                 {{"APPDATA", "/ad"}},
                                 "",
                                 "/ad/DuskPine Launcher"}),
    [](const auto& row) { return std::string(row.param.name); });

struct InstalledCase {
    const char* name;
    platform::RegistryValue value;
    bool installed;
};

// Named in test output by its row name.
void PrintTo(const InstalledCase& row, std::ostream* out) {
    *out << row.name;
}

class CountsAsInstalled : public ::testing::TestWithParam<InstalledCase> {};

TEST_P(CountsAsInstalled, OnlyOneCounts) {
    EXPECT_EQ(counts_as_installed(GetParam().value), GetParam().installed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountsAsInstalled,
    ::testing::Values(InstalledCase{"NumberOne", std::uint64_t{1}, true},
                      InstalledCase{"NumberZero", std::uint64_t{0}, false},
                      InstalledCase{"NumberTwo", std::uint64_t{2}, false},
                      InstalledCase{"NumberWrapsNotToOne", std::uint64_t{0x100000001}, false},
                      InstalledCase{"TextOne", std::string("1"), true},
                      InstalledCase{"TextWithSpaceAndSign", std::string(" \t+1\r\n"), true},
                      InstalledCase{"LeadingZeros", std::string("0001"), true},
                      InstalledCase{"MinusOne", std::string("-1"), false},
                      InstalledCase{"TextTwo", std::string("2"), false},
                      InstalledCase{"Fraction", std::string("1.0"), false},
                      InstalledCase{"SignAlone", std::string("+"), false},
                      InstalledCase{"SpaceInside", std::string("+ 1"), false},
                      InstalledCase{"Hex", std::string("0x1"), false},
                      InstalledCase{"HugeEndingInOne", std::string("18446744073709551617"), false},
                      InstalledCase{"Empty", std::string(""), false}),
    [](const auto& row) { return std::string(row.param.name); });

struct UriCase {
    const char* name;
    std::string connect_uri;
    std::string address;
    std::string uri;
};

// Named in test output by its row name.
void PrintTo(const UriCase& row, std::ostream* out) {
    *out << row.name;
}

class SteamConnectUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(SteamConnectUri, UsesOnlyASteamUriFromTheList) {
    EXPECT_EQ(steam_connect_uri(GetParam().connect_uri, GetParam().address), GetParam().uri);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SteamConnectUri,
    ::testing::Values(
        UriCase{"AddressOnly", "", "203.0.113.7:9000", "steam://connect/203.0.113.7:9000"},
        UriCase{"NeitherGiven", "", "", "steam://connect/"},
        UriCase{"ServersOwnUri", "steam://connect/198.51.100.2:27015", "203.0.113.7:9000",
                "steam://connect/198.51.100.2:27015"},
        UriCase{"SchemeInAnyCase", "STEAM://connect/198.51.100.2:27015", "a",
                "STEAM://connect/198.51.100.2:27015"},
        UriCase{"Ipv6Address", "steam://connect/[2001:db8::1]:27015", "a:1",
                "steam://connect/[2001:db8::1]:27015"},
        UriCase{"WithPassword", "steam://connect/198.51.100.2:27015/Senha-1_a.b", "a:1",
                "steam://connect/198.51.100.2:27015/Senha-1_a.b"},
        UriCase{"WebAddressIgnored", "https://example.invalid/join", "a:1", "steam://connect/a:1"},
        UriCase{"FilePathIgnored", "C:\\steam.exe", "a:1", "steam://connect/a:1"},
        UriCase{"SteamPrefixWithoutColon", "steamy://x", "a:1", "steam://connect/a:1"},
        UriCase{"SchemeAlone", "steam:", "a:1", "steam://connect/a:1"},
        UriCase{"OtherSteamCommand", "steam://run/10//-dev +exec evil.cfg +connect 1.2.3.4", "a:1",
                "steam://connect/a:1"},
        UriCase{"InstallCommand", "steam://install/10", "a:1", "steam://connect/a:1"},
        UriCase{"ConnectInOtherCase", "steam://CONNECT/1.2.3.4:1", "a:1", "steam://connect/a:1"},
        UriCase{"ConnectWithoutAddress", "steam://connect/", "a:1", "steam://connect/a:1"},
        UriCase{"CommandsAfterAddress", "steam://connect/1.2.3.4:1 +exec evil.cfg", "a:1",
                "steam://connect/a:1"},
        UriCase{"SemicolonInAddress", "steam://connect/1.2.3.4:1;quit", "a:1",
                "steam://connect/a:1"},
        UriCase{"EncodedSpaceInAddress", "steam://connect/1.2.3.4%20+exec", "a:1",
                "steam://connect/a:1"},
        UriCase{"SwitchAsAddress", "steam://connect/-dev", "a:1", "steam://connect/a:1"},
        UriCase{"EmptyPassword", "steam://connect/1.2.3.4:1/", "a:1", "steam://connect/a:1"},
        UriCase{"PasswordWithCommands", "steam://connect/1.2.3.4:1/x +quit", "a:1",
                "steam://connect/a:1"},
        UriCase{"SecondSlashInPassword", "steam://connect/1.2.3.4:1/pw/+quit", "a:1",
                "steam://connect/a:1"},
        UriCase{"QueryAfterAddress", "steam://connect/1.2.3.4:1?x=1", "a:1", "steam://connect/a:1"},
        UriCase{"LineBreakInAddress", "steam://connect/1.2.3.4:1\n+quit", "a:1",
                "steam://connect/a:1"},
        UriCase{"NulInAddress", std::string("steam://connect/1.2.3.4:1\0+quit", 31), "a:1",
                "steam://connect/a:1"},
        UriCase{"NonAsciiInPassword", "steam://connect/1.2.3.4:1/s\xC3\xA3o", "a:1",
                "steam://connect/a:1"},
        UriCase{"LeadingSpace", " steam://connect/1.2.3.4:1", "a:1", "steam://connect/a:1"},
        UriCase{"BracketsTheWrongWay", "steam://connect/x]:[y", "a:1", "steam://connect/a:1"},
        UriCase{"DotsAndColon", "steam://connect/..:..", "a:1", "steam://connect/a:1"},
        UriCase{"ColonsOnly", "steam://connect/:::::", "a:1", "steam://connect/a:1"},
        UriCase{"PortTooHigh", "steam://connect/a_b-c.d:99999", "a:1", "steam://connect/a:1"},
        UriCase{"PortZeroWithPassword", "steam://connect/1.2.3.4:0/pw", "a:1",
                "steam://connect/a:1"}),
    [](const auto& row) { return std::string(row.param.name); });

struct SafeCase {
    const char* name;
    std::string address;
    bool safe;
};

// Named in test output by its row name.
void PrintTo(const SafeCase& row, std::ostream* out) {
    *out << row.name;
}

class AddressIsSafe : public ::testing::TestWithParam<SafeCase> {};

TEST_P(AddressIsSafe, LetsThroughOnlyServerAddresses) {
    EXPECT_EQ(address_is_safe(GetParam().address), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressIsSafe,
    ::testing::Values(
        SafeCase{"Ipv4WithPort", "203.0.113.7:27015", true},
        SafeCase{"NameWithPort", "cs.example-host1.net:27016", true},
        SafeCase{"Ipv6InBrackets", "[2001:db8::1]:27015", true},
        SafeCase{"HostWithoutPort", "203.0.113.7", true},
        SafeCase{"HighestPort", "203.0.113.7:65535", true}, SafeCase{"Empty", "", true},
        SafeCase{"Semicolon", "1.2.3.4;quit", false},
        SafeCase{"SpaceAndCommand", "1.2.3.4 +exec evil.cfg", false},
        SafeCase{"Plus", "1.2.3.4+rcon", false}, SafeCase{"Quotes", "\"1.2.3.4\"", false},
        SafeCase{"Switch", "-dev", false}, SafeCase{"LineBreak", "1.2.3.4\n", false},
        SafeCase{"Nul", std::string("1.2.3.4\0x", 9), false},
        SafeCase{"Slash", "servidor.com.br/", false}, SafeCase{"NonAscii", "s\xC3\xA3o.br", false},
        SafeCase{"BracketsTheWrongWay", "x]:[y", false}, SafeCase{"DotsAndColon", "..:..", false},
        SafeCase{"ColonsOnly", ":::::", false},
        SafeCase{"UnderscoreAndPortTooHigh", "a_b-c.d:99999", false},
        SafeCase{"Underscore", "a_b.example:27015", false},
        SafeCase{"PortTooHigh", "203.0.113.7:65536", false},
        SafeCase{"PortZero", "203.0.113.7:0", false}, SafeCase{"EmptyPort", "203.0.113.7:", false},
        SafeCase{"Ipv4PartTooHigh", "203.0.113.256:27015", false},
        SafeCase{"HyphenStartsLabel", "-a.example:27015", false},
        SafeCase{"UnclosedBracket", "[2001:db8::1:27015", false},
        SafeCase{"ZoneIndex", "[fe80::1%eth0]:27015", false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LaunchPlan, ConnectsFromTheGamesFolder) {
    struct Row {
        std::string hl_exe;
        std::string address;
        std::string folder;
    };
    std::vector<Row> table = {
        {"/opt/cs16/hl.exe", "203.0.113.7:9000", "/opt/cs16"},
        {"/opt/cs16/hl.exe", "", "/opt/cs16"},
        {"/hl.exe", "a:1", "/"},
        {"hl.exe", "a:1", ""},
    };
#ifdef _WIN32
    table.push_back({"D:\\Games\\CS16\\hl.exe", "a:1", "D:\\Games\\CS16"});
    table.push_back({"D:/Games/CS16/hl.exe", "a:1", "D:/Games/CS16"});
    table.push_back({"D:\\hl.exe", "a:1", "D:\\"});
#endif
    for (const Row& row : table) {
        SCOPED_TRACE(row.hl_exe + " " + row.address);
        const LaunchPlan plan = launch_plan(row.hl_exe, row.address);
        EXPECT_EQ(plan.program, row.hl_exe);
        EXPECT_EQ(plan.arguments,
                  (std::vector<std::string>{"-game", "cstrike", "+connect", row.address}));
        EXPECT_EQ(plan.working_folder, row.folder);
    }
}

} // namespace
} // namespace duskpine::game
