#include "core/server_list/document.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

using duskpine::server_list::decode_body;
using duskpine::server_list::flag_set;
using duskpine::server_list::read_document;
using duskpine::server_list::refresh_delay_ms;
using duskpine::server_list::shown_value;
using duskpine::server_list::whole_seconds;
using nlohmann::json;

struct Row {
    const char* json_text;
    const char* expected;
};

TEST(ShownValue, FollowsTheWrittenForm) {
    const Row rows[] = {
        {R"("de_dust2")", "de_dust2"},
        {R"("")", ""},
        {R"(" 12 ")", " 12 "},
        {"12", "12"},
        {"-7", "-7"},
        {"0", "0"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"12.0", "12.0"},
        {"30.0", "30.0"},
        {"12.5", "12.5"},
        {"12.7", "12.7"},
        {"-0.5", "-0.5"},
        {"0.1", "0.1"},
        {"1e16", "1e+16"},
        {"1E16", "1e+16"},
        {"1.5e16", "1.5e+16"},
        {"123456789012345.6", "123456789012345.6"},
        {"9999999999999998.0", "9999999999999998.0"},
        {"0.0001", "0.0001"},
        {"0.00001", "1e-05"},
        {"1e2", "100.0"},
        {"2.5e-7", "2.5e-07"},
        {"1e100", "1e+100"},
        {"-0.0", "-0.0"},
        {"0.30000000000000004", "0.30000000000000004"},
        {"true", "true"},
        {"false", "false"},
        {"[1, 2.0, \"a\"]", R"([1,2.0,"a"])"},
        {R"({"a": {}})", R"({"a":{}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json_text);
        EXPECT_EQ(shown_value(json::parse(row.json_text)), row.expected);
    }
}

TEST(FlagRule, CountsOnlyNonEmptyAndNonZeroValues) {
    const std::pair<const char*, bool> rows[] = {
        {"true", true},  {"false", false}, {"null", false}, {"1", true},     {"0", false},
        {"-3", true},    {"0.0", false},   {"0.5", true},   {"\"\"", false}, {"\"false\"", true},
        {"\"0\"", true}, {"[]", false},    {"[0]", true},   {"{}", false},   {"{\"a\":0}", true},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(flag_set(json::parse(text)), expected);
    }
}

TEST(IntervalConversion, KeepsWholeNumbersTruncatesOthersAndReadsDecimalText) {
    const std::pair<const char*, std::optional<long long>> rows[] = {
        {"45", 45},
        {"12.7", 12},
        {"30.0", 30},
        {"-0.5", 0},
        {"-12.7", -12},
        {"\"30\"", 30},
        {"\" \\t 30 \\n\"", 30},
        {"\"+7\"", 7},
        {"\"-7\"", -7},
        {"\"12.5\"", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"+\"", std::nullopt},
        {"\"3 0\"", std::nullopt},
        {"\"99999999999999999999999\"", LLONG_MAX},
        {"1e300", LLONG_MAX},
        {"true", std::nullopt},
        {"{}", std::nullopt},
        {"[30]", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(whole_seconds(json::parse(text)), expected);
    }
}

TEST(RefreshDelay, WaitsAtLeastOneSecondAndAtMostWhatTheTimerTakes) {
    EXPECT_EQ(refresh_delay_ms(45), 45000);
    EXPECT_EQ(refresh_delay_ms(1), 1000);
    EXPECT_EQ(refresh_delay_ms(0), 1000);
    EXPECT_EQ(refresh_delay_ms(-30), 1000);
    EXPECT_EQ(refresh_delay_ms(2147483), 2147483000);
    EXPECT_EQ(refresh_delay_ms(2147484), INT_MAX);
    EXPECT_EQ(refresh_delay_ms(LLONG_MAX), INT_MAX);
    EXPECT_EQ(refresh_delay_ms(std::nullopt), 20000);
}

std::string utf16(const std::u16string& text, bool big_endian, bool bom) {
    std::string out;
    auto put = [&](char16_t unit) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    };
    if (bom)
        put(0xFEFF);
    for (char16_t unit : text)
        put(unit);
    return out;
}

std::string utf32(const std::u32string& text, bool big_endian, bool bom) {
    std::string out;
    auto put = [&](char32_t c) {
        for (int i = 0; i < 4; ++i) {
            const int shift = big_endian ? 24 - 8 * i : 8 * i;
            out += static_cast<char>((c >> shift) & 0xFF);
        }
    };
    if (bom)
        put(0xFEFF);
    for (char32_t c : text)
        put(c);
    return out;
}

TEST(BodyDecoding, RecognisesTheEncodingFromTheFirstBytes) {
    const std::string expected = "{\"name\":\"São \xF0\x9F\x8E\xAE\"}";
    const std::u16string text16 = u"{\"name\":\"São \U0001F3AE\"}";
    const std::u32string text32 = U"{\"name\":\"São \U0001F3AE\"}";
    const std::pair<const char*, std::string> rows[] = {
        {"utf8", expected},
        {"utf8 bom", "\xEF\xBB\xBF" + expected},
        {"utf16le bom", utf16(text16, false, true)},
        {"utf16be bom", utf16(text16, true, true)},
        {"utf16le", utf16(text16, false, false)},
        {"utf16be", utf16(text16, true, false)},
        {"utf32le bom", utf32(text32, false, true)},
        {"utf32be bom", utf32(text32, true, true)},
        {"utf32le", utf32(text32, false, false)},
        {"utf32be", utf32(text32, true, false)},
    };
    for (const auto& [label, bytes] : rows) {
        SCOPED_TRACE(label);
        EXPECT_EQ(decode_body(bytes), expected);
    }
}

TEST(BodyDecoding, RejectsBytesThatBreakTheirEncoding) {
    using namespace std::string_literals;
    const std::pair<const char*, std::string> rows[] = {
        {"odd utf16 length", utf16(u"{}", false, true) + "x"},
        {"lone high surrogate", utf16(u"{\"a\":\"\xD800\"}", false, false)},
        {"lone low surrogate", utf16(u"{\"a\":\"\xDC00\"}", true, true)},
        {"utf32 beyond unicode", utf32(U"{}", false, true) + "\x00\x00\x11\x00"s},
        {"utf32 cut short", utf32(U"{}", true, false).substr(0, 7)},
    };
    for (const auto& [label, bytes] : rows) {
        SCOPED_TRACE(label);
        EXPECT_EQ(decode_body(bytes), std::nullopt);
    }
}

TEST(Document, AppliesDefaultsAndReadsEveryMember) {
    const auto document = read_document(R"({
        "top": [
            {},
            {"name": "Arena", "address": "203.0.113.7:27015", "map": "de_dust2",
             "players": 12.0, "max_players": 32, "online": "false", "sponsored": 1,
             "duskpine": [], "days_remaining": 3, "connect_uri": "steam://connect/x"},
            {"name": null, "map": null, "players": null, "online": 0, "connect_uri": ""},
            {"name": 5, "address": true, "online": null}
        ],
        "refresh_seconds": 12.7,
        "other": "ignored"
    })");
    ASSERT_TRUE(document);
    ASSERT_EQ(document->top.size(), 4u);

    const auto& empty = document->top[0];
    EXPECT_EQ(empty.name, "Servidor DuskPine");
    EXPECT_EQ(empty.address, "");
    EXPECT_EQ(empty.map, "indisponível");
    EXPECT_EQ(empty.players, "0");
    EXPECT_EQ(empty.max_players, "0");
    EXPECT_EQ(empty.days_remaining, "0");
    EXPECT_FALSE(empty.online || empty.sponsored || empty.duskpine);
    EXPECT_EQ(empty.connect_uri, "");

    const auto& full = document->top[1];
    EXPECT_EQ(full.name, "Arena");
    EXPECT_EQ(full.address, "203.0.113.7:27015");
    EXPECT_EQ(full.map, "de_dust2");
    EXPECT_EQ(full.players, "12.0");
    EXPECT_EQ(full.max_players, "32");
    EXPECT_EQ(full.days_remaining, "3");
    EXPECT_TRUE(full.online);
    EXPECT_TRUE(full.sponsored);
    EXPECT_FALSE(full.duskpine);
    EXPECT_EQ(full.connect_uri, "steam://connect/x");

    // null counts as absent, so the defaults apply.
    const auto& nulls = document->top[2];
    EXPECT_EQ(nulls.name, "Servidor DuskPine");
    EXPECT_EQ(nulls.map, "indisponível");
    EXPECT_EQ(nulls.players, "0");
    EXPECT_FALSE(nulls.online);
    EXPECT_EQ(nulls.connect_uri, "");

    const auto& odd = document->top[3];
    EXPECT_EQ(odd.name, "5");
    EXPECT_EQ(odd.address, "true");

    EXPECT_EQ(document->online_count(), 1);
    EXPECT_EQ(document->refresh_shown, "12.7");
    EXPECT_EQ(document->refresh_seconds, 12);
}

TEST(Document, EmptyObjectHasNoServersAndTheDefaultInterval) {
    for (const char* body : {"{}", R"({"top": null, "refresh_seconds": null})", " {\n} "}) {
        SCOPED_TRACE(body);
        const auto document = read_document(body);
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->top.empty());
        EXPECT_EQ(document->refresh_shown, "20");
        EXPECT_EQ(document->refresh_seconds, 20);
    }
}

TEST(Document, IntervalThatCantBeConvertedIsStillShown) {
    const auto document = read_document(R"({"refresh_seconds": "12.5"})");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->refresh_shown, "12.5");
    EXPECT_EQ(document->refresh_seconds, std::nullopt);
    EXPECT_EQ(refresh_delay_ms(document->refresh_seconds), 20000);
}

TEST(Document, RejectsBodiesThatArentAServerList) {
    const char* bodies[] = {
        "",
        "<html><body>Erro</body></html>",
        "[]",
        "\"text\"",
        "42",
        "null",
        R"({"top": {}})",
        R"({"top": "abc"})",
        R"({"top": [{}, 3]})",
        R"({"top": [[]]})",
        R"({"top": []} trailing)",
        "{\"top\": [{\"name\": \"\xC3\"}]}",
        R"({"top": [)",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_EQ(read_document(body), std::nullopt);
    }
}

} // namespace
