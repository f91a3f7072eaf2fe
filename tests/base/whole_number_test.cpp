/*
 * Runs a table of texts through read_whole_number and compares each result with the expected
 * number or std::nullopt.
 */
#include "base/whole_number.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>

namespace {

TEST(WholeNumber, ReadsDecimalWholeNumbersAndNothingElse) {
    // An expected std::nullopt means the text is no number, which keeps it apart from a real zero
    // such as "-0".
    struct Row {
        const char* text;
        std::optional<long long> expected;
    };
    // White space around the number and one sign are accepted, but anything else left over rejects
    // the whole text: "12.5" gives std::nullopt, not 12.
    const Row rows[] = {
        {"30", 30},
        {" \t+30\n", 30},
        {"-0", 0},
        {"-12", -12},
        {"9223372036854775807", LLONG_MAX},
        {"-9223372036854775807", -LLONG_MAX}, // one above the smallest, not the smallest
        {"-9223372036854775808", LLONG_MIN},
        // Too large to hold: saturates, so it never reads as a small number.
        {"99999999999999999999", LLONG_MAX},
        {"-99999999999999999999", LLONG_MIN},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"12.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(duskpine::read_whole_number(row.text), row.expected);
    }
}

} // namespace
