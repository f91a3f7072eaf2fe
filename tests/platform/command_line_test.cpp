/*
 * Checks the joining of a program and its arguments into one Windows command line. Each table row
 * is tested twice: against the exact text expected, and by splitting that text with crt_split,
 * which must return the original arguments. Separate tests cover the program's own name, which
 * follows simpler rules.
 */
#include "platform/command_line.h"
#include "support/crt_split.h"
#include "support/table.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using duskpine::platform::command_line;
using duskpine::testing::crt_split;

struct QuotingCase {
    const char* label;
    std::vector<std::string> arguments;
    const char* expected; // what follows the program and its space
};

DUSKPINE_ROW_PRINTS_ITS_NAME(QuotingCase)

class Quoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(Quoting, BuildsTheLineThatTheRuntimeSplitsBack) {
    const QuotingCase& c = GetParam();
    const std::string line = command_line("hl.exe", c.arguments);
    EXPECT_EQ(line, std::string("hl.exe ") + c.expected);
    // Cutting at the first space removes the program only because "hl.exe" contains no space.
    EXPECT_EQ(crt_split(line.substr(line.find(' ') + 1)), c.arguments);
}

// Backslashes are doubled only where a quote follows. Two before an inner quote become five: four
// for the pair and one for the quote. Two at the end of a quoted argument become four, because the
// closing quote comes next, while an unquoted trailing one stays single.
INSTANTIATE_TEST_SUITE_P(
    Cases, Quoting,
    ::testing::Values(
        QuotingCase{"GameLine",
                    {"-game", "cstrike", "+connect", "203.0.113.7:27015"},
                    "-game cstrike +connect 203.0.113.7:27015"},
        QuotingCase{"EmptyLastArgument", {"+connect", ""}, "+connect \"\""},
        QuotingCase{"OnlyEmptyArguments", {"", ""}, "\"\" \"\""},
        QuotingCase{"Space", {"a b"}, "\"a b\""}, QuotingCase{"Tab", {"a\tb"}, "\"a\tb\""},
        QuotingCase{"QuoteWithoutSpace", {"a\"b"}, "a\\\"b"},
        QuotingCase{"QuoteWithSpace", {"say \"hi\""}, "\"say \\\"hi\\\"\""},
        QuotingCase{"LoneQuote", {"\""}, "\\\""},
        QuotingCase{"BackslashesBeforeQuote", {"a\\\\\"b"}, "a\\\\\\\\\\\"b"},
        QuotingCase{
            "InnerBackslashesKept", {"C:\\Games\\CS 16\\hl.exe"}, "\"C:\\Games\\CS 16\\hl.exe\""},
        QuotingCase{"TrailingBackslashUnquoted", {"C:\\Games\\"}, "C:\\Games\\"},
        QuotingCase{"TrailingBackslashesQuoted", {"C:\\My Games\\\\"}, "\"C:\\My Games\\\\\\\\\""},
        QuotingCase{
            "NonAsciiPassesThrough", {"Jo\xc3\xa3o \xe6\x97\xa5"}, "\"Jo\xc3\xa3o \xe6\x97\xa5\""},
        QuotingCase{"NewlineIsNotASeparator", {"a\nb"}, "a\nb"}),
    duskpine::testing::RowName());

// There must be no trailing space either.
TEST(Quoting, NoArgumentsLeavesTheProgramAlone) {
    EXPECT_EQ(command_line("hl.exe", {}), "hl.exe");
}

TEST(Quoting, ProgramIsQuotedOnlyForSpacesAndNeverEscaped) {
    EXPECT_EQ(command_line("D:\\Games\\CS16\\hl.exe", {"-game"}), "D:\\Games\\CS16\\hl.exe -game");
    EXPECT_EQ(command_line("C:\\Program Files\\CS\\hl.exe", {}),
              "\"C:\\Program Files\\CS\\hl.exe\"");
}

} // namespace
