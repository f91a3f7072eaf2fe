/*
 * Checks the text helpers against literal bytes: letters outside ASCII keep their case, empty
 * pieces vanish, and malformed UTF-8 is refused.
 */
#include "base/text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;

TEST(Text, CaseFoldingTouchesOnlyAsciiLetters) {
    EXPECT_EQ(duskpine::ascii_lower("NoSteam-ÁÉ.EXE"), "nosteam-ÁÉ.exe");
    EXPECT_TRUE(duskpine::equal_ignoring_ascii_case("HKCU", "hkcu"));
    EXPECT_FALSE(duskpine::equal_ignoring_ascii_case("HKCU", "hkc"));
    EXPECT_TRUE(duskpine::starts_with_ignoring_ascii_case("STEAM://run", "steam:"));
    EXPECT_FALSE(duskpine::starts_with_ignoring_ascii_case("stea", "steam:"));
}

TEST(Text, SplitKeepsOnlyNonEmptyPieces) {
    using V = std::vector<std::string>;
    EXPECT_EQ(duskpine::split("a\\\\b\\", "\\"), (V{"a", "b"}));
    EXPECT_EQ(duskpine::split("firefox %s:chromium", ":"), (V{"firefox %s", "chromium"}));
    EXPECT_EQ(duskpine::split("", ":"), V{});
    EXPECT_EQ(duskpine::trim_ascii_space("\t 12 \v"), "12");
    // The s suffix keeps all three bytes; a plain literal would end at the NUL and hide it.
    EXPECT_TRUE(duskpine::has_nul("a\0b"s));
    EXPECT_FALSE(duskpine::has_nul("ab"));
}

TEST(Text, Utf8IsStrict) {
    struct Row {
        const char* label;
        std::string bytes;
        bool valid;
    };
    // Decoded loosely, the overlong row would give 2F, a plain slash, and the surrogate row
    // U+D800.
    const Row rows[] = {
        {"ascii", "hl.exe", true},
        {"two bytes", "Jo\xC3\xA3o", true},
        {"four bytes", "\xF0\x9F\x8E\xAE", true},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short", "\xE2\x82", false},
        {"stray continuation", "\x80", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(duskpine::is_valid_utf8(row.bytes), row.valid);
    }
    std::string out;
    // One character of each encoded length, 1 to 4 bytes, so the result is 10 bytes long.
    for (const char32_t c : {U'a', U'\u00e3', U'\u20ac', U'\U0001F3AE'})
        duskpine::append_utf8(out, c);
    EXPECT_EQ(out, "a\xC3\xA3\xE2\x82\xAC\xF0\x9F\x8E\xAE");
}

} // namespace
