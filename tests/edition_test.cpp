/*
 * Checks how the edition is chosen from an optional variable and the executable's name, one table
 * row for each case.
 */
#include "edition.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct EditionCase {
    const char* label;
    // Tells a variable that is not set from one set to an empty string.
    std::optional<std::string> variable;
    const char* executable;
    const char* edition;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditionCase.
void PrintTo(const EditionCase& c, std::ostream* os) {
    *os << c.label;
}

class EditionRule : public ::testing::TestWithParam<EditionCase> {};

TEST_P(EditionRule, ChoosesTheEdition) {
    const EditionCase& c = GetParam();
    EXPECT_EQ(duskpine::edition_from(c.variable, c.executable), c.edition);
}

// A non-empty variable decides alone, lower-cased but otherwise kept, even if unknown. Otherwise
// "nosteam" in the name, in any case, gives that edition, and "No-Steam" falls to "steam".
INSTANTIATE_TEST_SUITE_P(
    Cases, EditionRule,
    ::testing::Values(EditionCase{"VariableInAnyCase", "NoSteam", "Launcher.exe", "nosteam"},
                      EditionCase{"VariableBeatsName", "STEAM", "Launcher-NoSteam.exe", "steam"},
                      EditionCase{"EmptyVariableIgnored", "", "Launcher-NoSteam.exe", "nosteam"},
                      EditionCase{"AbsentVariable", std::nullopt, "Launcher.exe", "steam"},
                      EditionCase{"NameInAnyCase", std::nullopt, "launcher-NOSTEAM", "nosteam"},
                      EditionCase{"BrokenLettersDontCount", std::nullopt, "Launcher-No-Steam.exe",
                                  "steam"},
                      EditionCase{"UnknownValueKept", "No-Steam", "Launcher.exe", "no-steam"},
                      EditionCase{"WhiteSpaceNotTrimmed", " Steam ", "Launcher.exe", " steam "}),
    [](const auto& row) { return std::string(row.param.label); });

} // namespace
