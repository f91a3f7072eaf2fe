// The game logic's pure rules: Steam's answers, and what reaches the game or Steam when joining
// a server.

#include "core/game/join.h"
#include "core/game/steam.h"
#include "support/table.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace duskpine::game {
namespace {

// The registry value holds either a number or a text, and both forms have to come out as exactly
// one to count.
struct InstalledCase {
    const char* name;
    platform::RegistryValue value;
    bool installed;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(InstalledCase)

class CountsAsInstalled : public ::testing::TestWithParam<InstalledCase> {};

TEST_P(CountsAsInstalled, OnlyOneCounts) {
    EXPECT_EQ(counts_as_installed(GetParam().value), GetParam().installed);
}

// Two rows guard against wrapping. 0x100000001 is 2^32 + 1 and would become 1 if cut to 32 bits;
// 18446744073709551617 is 2^64 + 1 and would become 1 if the text were read into 64 bits without
// an overflow check. Text may carry white space around it, a plus sign and leading zeros, but no
// space between sign and digit.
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
    duskpine::testing::RowName());

struct UriCase {
    const char* name;
    std::string connect_uri;
    std::string address;
    std::string uri;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(UriCase)

class SteamConnectUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(SteamConnectUri, UsesOnlyASteamUriFromTheList) {
    EXPECT_EQ(steam_connect_uri(GetParam().connect_uri, GetParam().address), GetParam().uri);
}

// The scheme matches in any case and keeps its spelling, while connect has to be in lower case.
// After it comes one address, then at most one slash with a password that isn't empty. The
// accepted password shows letters, digits, hyphen, underscore and dot; a space, a plus, a second
// slash or a byte outside ASCII refuses the URI. The port counts too: 99999 and 0 both lead to the
// fallback. The NUL row gives its length, 31, because the string would otherwise end after the 25
// characters before the NUL.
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
    duskpine::testing::RowName());

// The address is judged alone here, without a scheme or password, so a slash that would begin a
// password in a Steam URI is refused.
struct SafeCase {
    const char* name;
    std::string address;
    bool safe;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(SafeCase)

class AddressIsSafe : public ::testing::TestWithParam<SafeCase> {};

// A server address ends up beside +connect on the game's command line, where a space, plus or
// semicolon could begin another command. The rule therefore asks for the shape of a host and port
// rather than listing bad characters.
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
    duskpine::testing::RowName());

TEST(LaunchPlan, ConnectsFromTheGamesFolder) {
    struct Row {
        std::string hl_exe;
        std::string address;
        std::string folder;
    };
    // The folder is the path up to the last separator, without it: /opt/cs16/hl.exe gives
    // /opt/cs16. At the root the slash stays, since dropping it would leave an empty folder, which
    // is the result for a bare hl.exe.
    std::vector<Row> table = {
        {"/opt/cs16/hl.exe", "203.0.113.7:9000", "/opt/cs16"},
        {"/opt/cs16/hl.exe", "", "/opt/cs16"},
        {"/hl.exe", "a:1", "/"},
        {"hl.exe", "a:1", ""},
    };
#ifdef _WIN32
    // Backslashes separate folders only on Windows; elsewhere they are ordinary characters in a
    // file name, so these rows would expect the wrong folder there.
    table.push_back({"D:\\Games\\CS16\\hl.exe", "a:1", "D:\\Games\\CS16"});
    table.push_back({"D:/Games/CS16/hl.exe", "a:1", "D:/Games/CS16"});
    // The backslash after the drive stays, because D: alone means the current folder of that
    // drive, not its root.
    table.push_back({"D:\\hl.exe", "a:1", "D:\\"});
#endif
    for (const Row& row : table) {
        // The address is part of the trace because the first two rows share one program path.
        SCOPED_TRACE(row.hl_exe + " " + row.address);
        const LaunchPlan plan = launch_plan(row.hl_exe, row.address);
        EXPECT_EQ(plan.program, row.hl_exe);
        // There are four arguments even when the address is empty; the last one is then an empty
        // string after +connect. The address stays one argument of its own, not joined to
        // +connect.
        EXPECT_EQ(plan.arguments,
                  (std::vector<std::string>{"-game", "cstrike", "+connect", row.address}));
        EXPECT_EQ(plan.working_folder, row.folder);
    }
}

} // namespace
} // namespace duskpine::game
