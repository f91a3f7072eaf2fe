// Steam's registry.vdf, read as Steam for Linux and macOS write it.

#include "platform/registry_vdf.h"

#include <gtest/gtest.h>

namespace duskpine::platform::vdf {
namespace {

const char* const KEY = "Software\\Valve\\Steam\\Apps\\10";

const char* const TYPICAL = R"("Registry"
{
	"HKCU"
	{
		"Software"
		{
			"Valve"
			{
				"Steam"
				{
					"AutoLoginUser"		"jogador"
					"SourceModInstallPath"		"C:\Program Files\Steam\steamapps\sourcemods"
					"apps"
					{
						"70"
						{
							"installed"		"1"
						}
						"10"
						{
							"installed"		"1"
							"Updating"		"0"
						}
					}
				}
			}
		}
	}
}
)";

struct Case {
    const char* name;
    std::string text;
    std::string key;
    std::string value;
    std::optional<std::string> found;
};

// Named in test output by its row name.
void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

class ReadCurrentUser : public ::testing::TestWithParam<Case> {};

TEST_P(ReadCurrentUser, FindsTheValueAsText) {
    const Case& c = GetParam();
    EXPECT_EQ(read_current_user(c.text, c.key, c.value), c.found);
}

std::string nested(const std::string& apps_block) {
    return "\"Registry\" { \"HKCU\" { \"Software\" { \"Valve\" { \"Steam\" { " + apps_block +
           " } } } } }";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadCurrentUser,
    ::testing::Values(
        Case{"TypicalLowerCaseKeys", TYPICAL, KEY, "Installed", "1"},
        Case{"OtherValueOfTheKey", TYPICAL, KEY, "Updating", "0"},
        Case{"MissingApp", TYPICAL, "Software\\Valve\\Steam\\Apps\\80", "Installed", std::nullopt},
        Case{"MissingValue", TYPICAL, KEY, "Running", std::nullopt},
        Case{"BlockIsNoValue", TYPICAL, "Software\\Valve\\Steam\\Apps", "10", std::nullopt},
        Case{"RawWindowsPathKept", TYPICAL, "Software\\Valve\\Steam", "SourceModInstallPath",
             "C:\\Program Files\\Steam\\steamapps\\sourcemods"},
        Case{"MixedCaseKeys", nested(R"("Apps" { "10" { "Installed" "0" } })"), KEY, "installed",
             "0"},
        // Both spellings in one file: the one that holds the value answers.
        Case{"SameKeyTwiceInTwoCases",
             nested(R"("Apps" { "70" { "Installed" "1" } } "apps" { "10" { "Installed" "1" } })"),
             KEY, "Installed", "1"},
        Case{"Escapes", nested(R"("Apps" { "10" { "Name" "a\\b\"c\nd\te\qf" } })"), KEY, "Name",
             "a\\b\"c\nd\te\\qf"},
        Case{"CommentsAndConditions",
             "// written by Steam\n" +
                 nested("\"Apps\" { // the game\n \"10\" { \"Installed\" \"1\" [$LINUX] } }"),
             KEY, "Installed", "1"},
        // A '[' without its ']' on the same line is no condition but a key of its own.
        Case{"UnclosedCondition",
             nested("\"Apps\" { \"10\" { \"Installed\" \"1\" [$LINUX\n \"x\" } }"), KEY,
             "Installed", "1"},
        Case{"ManyUnclosedConditionsOnOneLine",
             nested("\"Apps\" { \"10\" { \"Installed\" \"1\"" +
                    [] {
                        std::string many;
                        for (int i = 0; i < 1000; ++i)
                            many += " [c \"v\"";
                        return many;
                    }() +
                    " } }"),
             KEY, "Installed", "1"},
        Case{"NumberStaysText", nested(R"("Apps" { "10" { "Installed" " +1 " } })"), KEY,
             "Installed", " +1 "},
        Case{"Unterminated", nested(R"("Apps" { "10" { "Installed" "1 } })"), KEY, "Installed",
             std::nullopt},
        Case{"UnbalancedBraces", "\"Registry\" { \"HKCU\" {", KEY, "Installed", std::nullopt},
        Case{"StrayClose", "}", KEY, "Installed", std::nullopt},
        Case{"KeyWithoutValue", "\"Registry\"", KEY, "Installed", std::nullopt},
        Case{"Empty", "", KEY, "Installed", std::nullopt},
        Case{
            "NotUnderHkcu",
            R"("Registry" { "HKLM" { "Software" { "Valve" { "Steam" { "Apps" { "10" { "Installed" "1" } } } } } } })",
            KEY, "Installed", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Parse, DeepNestingIsRefusedNotCrashed) {
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "\"k\" { ";
    EXPECT_FALSE(parse(deep));
}

} // namespace
} // namespace duskpine::platform::vdf
