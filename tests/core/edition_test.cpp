/*
 * Checks the choice of edition in two steps. First a variable or, failing that, the executable's
 * name gives a lower-case value; then edition_of turns such a value into the enumerator that the
 * title, readiness, setup and joining rules take. A value that is neither steam nor nosteam passes
 * through the first step unchanged but for its case, and becomes Edition::other in the second.
 */
#include "core/edition.h"
#include "support/table.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct EditionCase {
    const char* label;
    // std::nullopt is a variable that isn't set. An empty one has the same effect: the
    // executable's name decides.
    std::optional<std::string> variable;
    const char* executable;
    const char* edition;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(EditionCase)

class EditionRule : public ::testing::TestWithParam<EditionCase> {};

TEST_P(EditionRule, ChoosesTheEdition) {
    const EditionCase& c = GetParam();
    EXPECT_EQ(duskpine::edition_value(c.variable, c.executable), c.edition);
}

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
    duskpine::testing::RowName());

// What each edition does: a value other than the two known ones follows the No-Steam edition for
// the title and the game button's readiness, and the Steam edition for setup and joining.
TEST(EditionRules, EachRuleFollowsItsEdition) {
    using duskpine::Edition;
    struct Row {
        const char* value;
        Edition edition;
        bool titled_steam;
        bool readiness_from_steam;
        bool chooses_executable;
        bool joins_through_steam;
    };
    // The spaces keep " steam " from matching steam, so its title isn't the Steam one, yet it
    // still joins through Steam.
    const Row rows[] = {
        {"steam", Edition::steam, true, true, false, true},
        {"nosteam", Edition::nosteam, false, false, true, false},
        {"no-steam", Edition::other, false, false, false, true},
        {" steam ", Edition::other, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const Edition edition = duskpine::edition_of(row.value);
        EXPECT_EQ(edition, row.edition);
        EXPECT_EQ(duskpine::titled_steam(edition), row.titled_steam);
        EXPECT_EQ(duskpine::readiness_from_steam(edition), row.readiness_from_steam);
        EXPECT_EQ(duskpine::setup_chooses_executable(edition), row.chooses_executable);
        EXPECT_EQ(duskpine::joins_through_steam(edition), row.joins_through_steam);
    }
}

} // namespace
