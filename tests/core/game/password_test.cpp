// A typed password: accepted, with the exact URI and command line it gives, or refused before
// anything is built.

#include "core/game/password.h"
#include "support/table.h"

#include <gtest/gtest.h>

namespace duskpine::game {
namespace {

const std::string ADDRESS = "203.0.113.7:27015";
// The working folder expected below is this path without its last part: "/jogos/cs16".
const std::string HL_EXE = "/jogos/cs16/hl.exe";
// Exactly 64 bytes, the greatest length accepted; the row that appends one more "k" makes 65 and
// must give `too_long`.
const std::string LONGEST(64, 'k');

// One typed password and all that must follow from it. A refused row leaves `uri` and `arguments`
// empty, since the test returns before comparing them.
struct PasswordCase {
    const char* name;
    std::string typed;
    std::optional<PasswordFault> fault; // std::nullopt: accepted
    std::string uri;                    // when accepted
    std::vector<std::string> arguments; // when accepted
};

DUSKPINE_ROW_PRINTS_ITS_NAME(PasswordCase)

std::vector<std::string> with_password(const std::string& password) {
    // The comparison is by order too, so `+password` must come before `+connect`. The password is
    // an argument of its own, so punctuation such as `$&*()` is expected unchanged, with no
    // quoting or escaping.
    return {"-game", "cstrike", "+password", password, "+connect", ADDRESS};
}

class Password : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(Password, AcceptedWithItsUriAndArgumentsOrRefused) {
    const PasswordCase& row = GetParam();
    // Compares optionals: an accepted row needs std::nullopt on both sides, a refused one the
    // exact fault and not just any refusal.
    EXPECT_EQ(password_fault(row.typed), row.fault);
    if (row.fault)
        return;
    EXPECT_EQ(steam_join_uri("", ADDRESS, row.typed), row.uri);
    const LaunchPlan plan = launch_plan(HL_EXE, ADDRESS, row.typed);
    EXPECT_EQ(plan.program, HL_EXE);
    EXPECT_EQ(plan.arguments, row.arguments);
    EXPECT_EQ(plan.working_folder, "/jogos/cs16");
}

// Some rows fix which fault is reported when several could fit: a line break or tab counts as
// white space, not as a control character, and `x";quit;"y` is reported for its quote although it
// holds semicolons too. The Nul row passes its length of 3, because a string built from the
// literal alone would end at the zero byte and become a plain "a". The accented row is one letter
// in two UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Password,
    ::testing::Values(
        PasswordCase{"Plain", "segredo1", std::nullopt, "steam://connect/" + ADDRESS + "/segredo1",
                     with_password("segredo1")},
        PasswordCase{"Longest", LONGEST, std::nullopt, "steam://connect/" + ADDRESS + "/" + LONGEST,
                     with_password(LONGEST)},
        PasswordCase{"OneByteTooLong", LONGEST + "k", PasswordFault::too_long, {}, {}},
        PasswordCase{"Punctuation", "a-b_c.d!@$&*()=:,[]{}|~<>^", std::nullopt,
                     "steam://connect/" + ADDRESS + "/a-b_c.d!@$&*()=:,[]{}|~<>^",
                     with_password("a-b_c.d!@$&*()=:,[]{}|~<>^")},
        // Joins as a server without one would: the player may know it needs none.
        PasswordCase{"EmptyJoinsWithout",
                     "",
                     std::nullopt,
                     "steam://connect/" + ADDRESS,
                     {"-game", "cstrike", "+connect", ADDRESS}},
        PasswordCase{"Space", "a b", PasswordFault::white_space, {}, {}},
        PasswordCase{"Tab", "a\tb", PasswordFault::white_space, {}, {}},
        PasswordCase{"LineBreak", "a\nquit", PasswordFault::white_space, {}, {}},
        PasswordCase{"QuotesAndCommands", "x\";quit;\"y", PasswordFault::quote, {}, {}},
        PasswordCase{"SingleQuote", "a'b", PasswordFault::quote, {}, {}},
        PasswordCase{"Semicolon", "a;b", PasswordFault::separator, {}, {}},
        PasswordCase{"PlusStartsACommand", "a+quit", PasswordFault::separator, {}, {}},
        PasswordCase{"Slash", "a/b", PasswordFault::uri_character, {}, {}},
        PasswordCase{"EscapedSlash", "a%2Fb", PasswordFault::uri_character, {}, {}},
        PasswordCase{"Backslash", "a\\", PasswordFault::uri_character, {}, {}},
        PasswordCase{"Fragment", "a#b", PasswordFault::uri_character, {}, {}},
        PasswordCase{"Accented", "\xC3\xA1", PasswordFault::not_ascii, {}, {}},
        PasswordCase{"Nul", std::string("a\0b", 3), PasswordFault::control, {}, {}},
        PasswordCase{"Delete", "a\x7F", PasswordFault::control, {}, {}},
        PasswordCase{"Escape", "a\x1B[2J", PasswordFault::control, {}, {}}),
    testing::RowName());

// What the server's record may offer, its own URI and its address, and the link expected from the
// two; std::nullopt means that no link is given at all.
struct ServerUriCase {
    const char* name;
    std::string connect_uri;
    std::string address;
    std::optional<std::string> uri;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(ServerUriCase)

class ServerUriWithPassword : public ::testing::TestWithParam<ServerUriCase> {};

// The password is the same in every row, so the rows differ only in where the link comes from and
// whether the password may be appended to it.
TEST_P(ServerUriWithPassword, AddedOnlyToThePlainForm) {
    EXPECT_EQ(steam_join_uri(GetParam().connect_uri, GetParam().address, "segredo1"),
              GetParam().uri);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerUriWithPassword,
    ::testing::Values(
        ServerUriCase{"PlainServerUri", "steam://connect/198.51.100.2:27016", ADDRESS,
                      std::string("steam://connect/198.51.100.2:27016/segredo1")},
        ServerUriCase{"SchemeInAnyCase", "STEAM://connect/198.51.100.2:27016", ADDRESS,
                      std::string("STEAM://connect/198.51.100.2:27016/segredo1")},
        ServerUriCase{"ServerUriWithItsOwnPassword", "steam://connect/198.51.100.2:27016/lista",
                      ADDRESS, std::string("steam://connect/198.51.100.2:27016/lista")},
        ServerUriCase{"OtherUriTakesTheDefault", "https://example.com/join", ADDRESS,
                      std::string("steam://connect/" + ADDRESS + "/segredo1")},
        ServerUriCase{"NoAddressNothingToAddTo", "", "", std::string("steam://connect/")},
        ServerUriCase{"UnsafeAddressJoinsNothing", "", "1.2.3.4:1;quit", std::nullopt}),
    testing::RowName());

TEST(ConnectCommand, ThePasswordAfterTheAddress) {
    EXPECT_EQ(connect_command(ADDRESS, ""), "connect " + ADDRESS);
    // The semicolon starts a second command here, which is why a typed password may not hold one.
    // An empty password leaves out the whole second part.
    EXPECT_EQ(connect_command(ADDRESS, "segredo1"), "connect " + ADDRESS + "; password segredo1");
}

TEST(CredentialKey, OneServerOneKeyWhateverTheEdition) {
    // Letter case in the host makes no difference to the key, but the port does, so two servers on
    // one host keep separate keys.
    EXPECT_EQ(credential_key("Example.COM:27015"), credential_key("example.com:27015"));
    EXPECT_NE(credential_key("203.0.113.7:27015"), credential_key("203.0.113.7:27016"));
    // Text that is not an address gives an empty key, not one made from the text.
    EXPECT_EQ(credential_key("not an address"), "");
}

} // namespace
} // namespace duskpine::game
