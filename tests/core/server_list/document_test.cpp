/*
 * Checks how the bytes of a server list become records and a refresh interval. Most tests write a
 * JSON body in place, often with the small builders further down, hand it to read_document and
 * look at the document or the failure that comes back. The rules it rests on, such as the shown
 * text of a value, flags, whole seconds, cutting and decoding, are also tested by themselves
 * first. The limits on depth, records and containers are each tried at the last accepted size and
 * one past it. Near the end a second, plainer reader built on the parsed tree serves as a
 * reference for the real one.
 */
#include "core/server_list/document.h"
#include "support/table.h"

#include <climits>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace {

using duskpine::server_list::cut_shown;
using duskpine::server_list::decode_body;
using duskpine::server_list::flag_set;
using duskpine::server_list::MAX_CONTAINERS;
using duskpine::server_list::MAX_RECORDS;
using duskpine::server_list::read_document;
using duskpine::server_list::read_record;
using duskpine::server_list::refresh_delay_ms;
using duskpine::server_list::ServerListDocument;
using duskpine::server_list::ServerRecord;
using duskpine::server_list::shown_value;
using duskpine::server_list::whole_seconds;
using nlohmann::json;

struct Row {
    const char* json_text;
    const char* expected;
};

// The shown text depends on how a number was written, not only on its value: 12 stays "12" while
// 12.0 keeps its point, and 1e2 is a float to the parser, so it comes out as "100.0". Floats
// change to an exponent of at least two digits from 1e16 upwards and below 0.0001, which is why
// 9999999999999998.0 is written out and 1e16 becomes "1e+16". Strings lose their quotes but keep
// their spaces, and containers become compact JSON.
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

// A string or container counts by its size and not by what it holds. So "false" and "0" in quotes
// are set, as are [0] and {"a":0}, while "", [] and {} are not. Numbers are set unless they equal
// zero, written as 0 or 0.0, and null is never set.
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

// Numbers are cut towards zero, so -12.7 gives -12 and not -13. Text must be one optional sign and
// decimal digits, with whitespace allowed only around them: " 30 " is read, but "3 0", "+" and
// "12.5" give nothing. A value too large for long long stops at LLONG_MAX instead of being
// refused, and booleans and containers have no conversion even when they hold a number.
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

// The result is in milliseconds and has to fit an int. 2147483 seconds give 2147483000, still
// below INT_MAX (2147483647), while one second more would give 2147484000 and so stops at INT_MAX.
// LLONG_MAX is what whole_seconds returns for over-long text, and multiplying it by 1000 would
// overflow, so the limit has to be applied before the product. Zero and negative intervals become
// one second, and no interval at all means 20 seconds.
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

// Writes the code units byte by byte in the order asked for, whatever the byte order of the
// machine. Units aren't checked or paired, so a lone surrogate passes straight through, which the
// rejection test below relies on.
std::string utf16(const std::u16string& text, bool big_endian, bool bom) {
    std::string out;
    auto put = [&](char16_t unit) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        // For the unit 0x007B, an opening brace, big endian gives 00 7B and little endian 7B 00.
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    };
    // The mark goes through the same lambda as the text, so it comes out as FE FF or FF FE to
    // match the order of what follows.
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
            // Big endian takes the shifts 24, 16, 8, 0 and little endian 0, 8, 16, 24, so the four
            // bytes of a character come out from the highest or from the lowest.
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

// All ten forms must give the same UTF-8, with any byte order mark removed. Without a mark, the
// zero bytes around the first ASCII characters tell the forms apart: UTF-16 little endian starts
// 7B 00 22 00, UTF-32 little endian 7B 00 00 00. The UTF-32 little endian mark FF FE 00 00 begins
// with the UTF-16 one, FF FE, so the longer mark has to be ruled out before the shorter is
// accepted.
TEST(BodyDecoding, RecognisesTheEncodingFromTheFirstBytes) {
    // The text has a two-byte letter and a character outside the basic plane. The latter takes
    // four bytes in UTF-8 and a surrogate pair in UTF-16 (D83C DFAE), so the joining of pairs is
    // tested as well.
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
    // The four records are, in order: nothing given, everything given in mixed types, null or
    // falsy members, and values of unexpected types. The unknown member "other" at the root must
    // not disturb the reading.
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
    // What is shown in place of a name or a map is the GUI's: here they are only absent.
    EXPECT_TRUE(empty.name_absent());
    EXPECT_EQ(empty.address, "");
    EXPECT_TRUE(empty.map_absent());
    // Counts are kept as the text to show, so their default is the string "0" and not a number.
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
    // The list sent the string "false", which is not empty and therefore sets the flag. The empty
    // array for duskpine leaves that one unset.
    EXPECT_TRUE(full.online);
    EXPECT_TRUE(full.sponsored);
    EXPECT_FALSE(full.duskpine);
    EXPECT_EQ(full.connect_uri, "steam://connect/x");

    // null counts as absent, so the defaults apply.
    const auto& nulls = document->top[2];
    EXPECT_TRUE(nulls.name_absent());
    EXPECT_TRUE(nulls.map_absent());
    EXPECT_EQ(nulls.players, "0");
    EXPECT_FALSE(nulls.online);
    EXPECT_EQ(nulls.connect_uri, "");

    const auto& odd = document->top[3];
    EXPECT_EQ(odd.name, "5");
    EXPECT_EQ(odd.address, "true");

    // Only the second record is online: the first has no such member, the third has 0 and the
    // fourth null.
    EXPECT_EQ(document->online_count(), 1);
    // The text keeps the fraction as it was sent, while the value used for the timer is cut to
    // whole seconds.
    EXPECT_EQ(document->refresh_shown, "12.7");
    EXPECT_EQ(document->refresh_seconds, 12);
}

// Only a member left out is absent: an empty name or map that the list sent is shown empty.
TEST(Document, AnEmptyNameOrMapThatTheListSentIsNotAbsent) {
    const auto document = read_document(R"({"top": [{"name": "", "map": ""}, {"name": "Arena"}]})");
    ASSERT_TRUE(document);
    ASSERT_EQ(document->top.size(), 2u);
    EXPECT_FALSE(document->top[0].name_absent());
    EXPECT_FALSE(document->top[0].map_absent());
    EXPECT_FALSE(document->top[1].name_absent());
    EXPECT_TRUE(document->top[1].map_absent());
    // A record made by hand with a name has one.
    ServerRecord made;
    // No flag is set here; a name that isn't empty is enough for it not to count as absent.
    made.name = "Arena";
    EXPECT_FALSE(made.name_absent());
    EXPECT_TRUE(ServerRecord{}.name_absent());
}

TEST(Document, EmptyObjectHasNoServersAndTheDefaultInterval) {
    // A null member gives the same result as a missing one, and whitespace in and around the root
    // object is allowed. A missing top is an empty list, not a failure.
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
    // An interval that can't be converted gives the same delay as the default of 20 seconds,
    // although the text shown is still the one that was sent.
    EXPECT_EQ(refresh_delay_ms(document->refresh_seconds), 20000);
}

// One bad element fails the whole document: [{}, 3] does not give a list with one record. The body
// with \xC3 has the first byte of a two-byte letter and no second, so its string isn't valid
// UTF-8. An empty body and a lone null are refused too, unlike a null top inside an object.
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
        EXPECT_FALSE(read_document(body).ok());
    }
}

// `levels` arrays inside one another.
std::string nested(std::size_t levels) {
    // nested(2) is [[]]: the innermost array is empty. With 0 levels the text is empty too, which
    // is no JSON value.
    return std::string(levels, '[') + std::string(levels, ']');
}

// `levels` objects inside one another, the root being the first.
std::string nested_objects(std::size_t levels) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i)
        text += R"({"a":)";
    // Two levels give {"a":{"a":1}}. The number inside is no level of its own, so the count equals
    // the number of braces opened.
    return text + "1" + std::string(levels, '}');
}

struct Nesting {
    const char* label;
    std::string body;
    bool accepted;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Nesting)

class DocumentNesting : public ::testing::TestWithParam<Nesting> {};

// The root object is the first level; 64 levels in all are read, 65 fail the document.
TEST_P(DocumentNesting, UpTo64LevelsAreRead) {
    const auto document = read_document(GetParam().body);
    EXPECT_EQ(document.has_value(), GetParam().accepted);
}

// The levels around the nested text have to be added to it. An interval has only the root around
// it, so 1 + 63 makes 64; a name lies within the root, the top array and its record, so 3 + 61
// makes 64. nested_objects already includes the root. Depth counts in members that nothing reads
// as well. The bodies with 80,000 levels must end in an ordinary failure, which a reader using one
// stack frame per level might not manage.
INSTANTIATE_TEST_SUITE_P(
    Depths, DocumentNesting,
    ::testing::Values(
        Nesting{"IntervalAt64", R"({"refresh_seconds": )" + nested(63) + "}", true},
        Nesting{"IntervalAt65", R"({"refresh_seconds": )" + nested(64) + "}", false},
        Nesting{"NameAt64", R"({"top": [{"name": )" + nested(61) + "}]}", true},
        Nesting{"NameAt65", R"({"top": [{"name": )" + nested(62) + "}]}", false},
        Nesting{"UnreadMemberAt65", R"({"extra": )" + nested(64) + "}", false},
        Nesting{"ObjectsAt64", nested_objects(64), true},
        Nesting{"ObjectsAt65", nested_objects(65), false},
        Nesting{"IntervalAt80000", R"({"refresh_seconds": )" + nested(80000) + "}", false},
        Nesting{"NameAt80000", R"({"top": [{"name": )" + nested(80000) + "}]}", false},
        Nesting{"Unclosed80000", R"({"top": )" + std::string(80000, '['), false}),
    duskpine::testing::RowName());

TEST(DeepDocument, DeepestIntervalIsShownAsItsText) {
    const auto document = read_document(R"({"refresh_seconds": )" + nested(63) + "}");
    ASSERT_TRUE(document);
    // The full text is 63 opening and 63 closing brackets, 126 characters. The first 64 of them
    // are all the opening ones and a single closing one, and then the ellipsis is added.
    EXPECT_EQ(document->refresh_shown, std::string(63, '[') + "]\u2026");
    EXPECT_EQ(document->refresh_seconds, std::nullopt);
}

// `count` records, each online, followed by `tail` (a further element) when it is set.
std::string records(std::size_t count, const char* tail = nullptr) {
    std::string body = R"({"top": [)";
    // A record with its comma takes 13 bytes, so 16 for each leaves room, and the 32 cover the
    // text around them. A long tail may still make the string grow.
    body.reserve(count * 16 + 32);
    for (std::size_t i = 0; i < count; ++i)
        body += i == 0 ? R"({"online":1})" : R"(,{"online":1})";
    // The comma depends on a record coming before it, because [,7] would not be JSON and the test
    // would then fail for the wrong reason.
    if (tail)
        body += std::string(count > 0 ? "," : "") + tail;
    return body + "]}";
}

// A null tail adds no element. The shown count matters only for accepted rows; the refused row has
// 0 there and the test returns before using it.
struct Records {
    const char* label;
    std::size_t count;
    const char* tail;
    bool accepted;
    std::size_t shown;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Records)

class DocumentRecords : public ::testing::TestWithParam<Records> {};

TEST_P(DocumentRecords, OnlyTheFirst100000AreReadAndCounted) {
    const Records& row = GetParam();
    const auto document = read_document(records(row.count, row.tail));
    ASSERT_EQ(document.has_value(), row.accepted);
    if (!document)
        return;
    EXPECT_EQ(document->top.size(), row.shown);
    // Each record built is online, so the two counts have to agree. An online record past the
    // limit must raise neither of them.
    EXPECT_EQ(static_cast<std::size_t>(document->online_count()), row.shown);
}

// In the last row the 7 is element number 100,000 and therefore still read, so it fails the
// document. The same 7 one place later, as in NonObjectPastTheLimit, changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Counts, DocumentRecords,
    ::testing::Values(Records{"Exactly100000", MAX_RECORDS, nullptr, true, MAX_RECORDS},
                      Records{"OneMore", MAX_RECORDS + 1, nullptr, true, MAX_RECORDS},
                      Records{"ManyMore", 3 * MAX_RECORDS, nullptr, true, MAX_RECORDS},
                      // What lies past the last record read isn't looked at...
                      Records{"NonObjectPastTheLimit", MAX_RECORDS, "7", true, MAX_RECORDS},
                      Records{"ObjectPastTheLimit", MAX_RECORDS, R"({"online":1})", true,
                              MAX_RECORDS},
                      // ...but within it, a bad element still fails the document.
                      Records{"NonObjectWithinTheLimit", MAX_RECORDS - 1, "7", false, 0}),
    duskpine::testing::RowName());

TEST(LongDocument, TooDeepPastTheLastRecordStillFails) {
    // A skipped element isn't built, but the document as a whole is still too deep.
    EXPECT_FALSE(read_document(records(MAX_RECORDS, nested(80).c_str())).ok());
}

TEST(LongDocument, NestedTopIsNotTheList) {
    // A member called top inside a record is an ordinary member; the list's count isn't reset.
    const auto document = read_document(records(MAX_RECORDS, R"({"top": [{"a": 1}, {"a": 2}]})"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->top.size(), MAX_RECORDS);
}

// `count` records whose member `member` holds `levels` arrays inside one another, and one more
// record whose member holds `last_levels`.
std::string records_holding(std::size_t count, const char* member, std::size_t levels,
                            std::size_t last_levels) {
    std::string body = R"({"top": [)";
    auto element = [&](std::size_t n) {
        return std::string(R"({")") + member + R"(": )" + nested(n) + "}";
    };
    // The repeated element is built once and then copied. With "name" and 2 levels it is {"name":
    // [[]]}. The body ends up with count + 1 records, as the last one is added after the loop.
    const std::string usual = element(levels);
    for (std::size_t i = 0; i < count; ++i)
        body += usual + ",";
    return body + element(last_levels) + "]}";
}

struct Size {
    const char* label;
    std::string body;
    bool accepted;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Size)

class DocumentSize : public ::testing::TestWithParam<Size> {};

// Only what is built counts. The row with unread members holds 30 arrays in each record, more than
// three million containers in the text, and is still accepted. Its 100,001st record lies past the
// record limit and is skipped as well. The other two rows differ by a single array in the last
// name, which takes the total from 1,000,000 to 1,000,001.
TEST_P(DocumentSize, AMillionArraysAndObjectsAreBuiltAtMost) {
    EXPECT_EQ(read_document(GetParam().body).has_value(), GetParam().accepted);
}

// The root, top and each record are one each; a name of n arrays adds n.
INSTANTIATE_TEST_SUITE_P(
    Containers, DocumentSize,
    ::testing::Values(
        // 2 + 99,999 x 10 + 8 = 1,000,000.
        Size{"AtTheBound", records_holding(MAX_RECORDS - 1, "name", 9, 7), true},
        Size{"OneMore", records_holding(MAX_RECORDS - 1, "name", 9, 8), false},
        // Members that nothing reads are skipped, not built, so they don't count.
        Size{"UnreadMembersDontCount", records_holding(MAX_RECORDS, "extra", 30, 30), true}),
    duskpine::testing::RowName());

struct Refusal {
    const char* label;
    std::string body;
    const char* reason; // a part of the failure's reason
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Refusal)

class RefusedDocument : public ::testing::TestWithParam<Refusal> {};

// The reason survives, so that the fetch can say which bound or rule the body broke.
TEST_P(RefusedDocument, SaysWhy) {
    const auto document = read_document(GetParam().body);
    // This must stop the test, since the lines after it ask for the error of a document that was
    // refused.
    ASSERT_FALSE(document.ok());
    EXPECT_NE(document.error().find(GetParam().reason), std::string::npos) << document.error();
}

// Elements are counted from 1 in the reason, so the 3 in [{}, 3] is element 2. Depth is reported
// as such even in a member that nothing reads. The last body is a UTF-16 mark and one more byte,
// half a code unit, so it fails in decoding, before there is any JSON to parse.
INSTANTIATE_TEST_SUITE_P(
    Reasons, RefusedDocument,
    ::testing::Values(
        Refusal{"TooDeep", R"({"refresh_seconds": )" + nested(64) + "}", "deeper than 64 levels"},
        Refusal{"TooDeepInAnUnreadMember", R"({"extra": )" + nested(80000) + "}",
                "deeper than 64 levels"},
        Refusal{"TooLarge", records_holding(MAX_RECORDS - 1, "name", 9, 8),
                "more than 1000000 arrays and objects"},
        Refusal{"NotJson", R"({"top": [)", "not JSON"},
        Refusal{"Trailing", R"({"top": []} trailing)", "not JSON"},
        Refusal{"Array", "[]", "not a JSON object"}, Refusal{"Number", "42", "not a JSON object"},
        Refusal{"TopNotAnArray", R"({"top": {}})", "top is not an array"},
        Refusal{"ElementNotAnObject", R"({"top": [{}, 3]})", "element 2 of top is not an object"},
        Refusal{"BrokenUtf16", std::string("\xFF\xFE{", 3), "encoding"}),
    duskpine::testing::RowName());

// The document as the tree nlohmann builds reads it: the rules written out once more, plainly,
// to check the reader that works from the parser's events against.
std::optional<ServerListDocument> read_from_tree(const std::string& body) {
    // With false as the last argument the parser returns a discarded value instead of throwing.
    // That value is not an object, so broken JSON leaves by the next test. None of the limits on
    // depth, records or containers apply here, so the bodies compared must stay well within them.
    const json root = json::parse(body, nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    ServerListDocument document;
    const auto top = root.find("top");
    if (top != root.end() && !top->is_null()) {
        if (!top->is_array())
            return std::nullopt;
        for (const json& element : *top) {
            if (!element.is_object())
                return std::nullopt;
            document.top.push_back(read_record(element));
        }
    }
    const auto interval = root.find("refresh_seconds");
    // A missing or null interval leaves the document's own defaults in place.
    if (interval != root.end() && !interval->is_null()) {
        document.refresh_shown = cut_shown(shown_value(*interval), 64);
        document.refresh_seconds = whole_seconds(*interval);
    }
    return document;
}

bool same_record(const ServerRecord& a, const ServerRecord& b) {
    // The two absent checks are needed besides the texts: a name sent as "" and a name left out
    // have the same text but are shown differently.
    return a.name == b.name && a.address == b.address && a.map == b.map && a.players == b.players &&
           a.max_players == b.max_players && a.days_remaining == b.days_remaining &&
           a.online == b.online && a.sponsored == b.sponsored && a.duskpine == b.duskpine &&
           a.connect_uri == b.connect_uri && a.name_absent() == b.name_absent() &&
           a.map_absent() == b.map_absent();
}

TEST(EventReader, ReadsWhatTheWholeTreeReads) {
    // A repeated member replaces the earlier one completely, even one that was wrong: {"top": 5,
    // "top": [...]} and {"top": [3], "top": []} are both accepted. A reader working from events
    // therefore can't refuse the document at the first bad top; it has to wait until it knows
    // which one counts. A later null puts the default back, and a later "" after null makes the
    // member present again.
    const char* bodies[] = {
        // Repeated members: the last one counts, null included.
        R"({"top": [{"name": "A", "name": "B", "map": "x", "map": null, "online": 1,
                     "online": 0, "connect_uri": "u", "connect_uri": ""}]})",
        R"({"top": [{"name": "", "map": ""}, {"name": "", "name": null, "map": null, "map": ""}]})",
        R"({"top": 5, "top": [{"name": "later"}]})",
        R"({"top": [{"name": "earlier"}], "top": null})",
        R"({"top": [{"name": "earlier"}], "top": [{"name": "later"}, {}]})",
        R"({"top": [3], "top": []})",
        R"({"refresh_seconds": 5, "refresh_seconds": null})",
        R"({"refresh_seconds": [1, {"a": [2]}], "top": [{"sponsored": {"a": 1}}]})",
        // Arrays and objects in read members are shown as their text; flags see their size.
        R"({"top": [{"name": {"b": [1, 2.5, "c"], "a": null}, "duskpine": [0],
                     "online": {}, "players": [], "connect_uri": [1]}]})",
        // Numbers in every form, and strings that aren't plain.
        R"({"top": [{"players": -0.0, "max_players": 18446744073709551615, "map": 1e300,
                     "days_remaining": -9223372036854775808, "online": 0.5,
                     "name": "a\u00e7\"\\\n\ud83d\ude00", "address": false}]})",
        R"({"top": [{"top": [{"name": "inner"}], "extra": [[[]]], "name": "outer"}],
            "other": {"top": [1]}})",
        R"({"refresh_seconds": " 30 ", "top": [{}, {"online": "no"}, {"online": ""}]})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const auto expected = read_from_tree(body);
        const auto read = read_document(body);
        ASSERT_EQ(read.ok(), expected.has_value()) << read.error();
        if (!expected)
            continue;
        // The sizes must agree before the loop, which indexes both lists by the expected size.
        ASSERT_EQ(read->top.size(), expected->top.size());
        for (std::size_t i = 0; i < expected->top.size(); ++i)
            EXPECT_TRUE(same_record(read->top[i], expected->top[i])) << "record " << i;
        EXPECT_EQ(read->refresh_shown, expected->refresh_shown);
        EXPECT_EQ(read->refresh_seconds, expected->refresh_seconds);
    }
}

struct Cut {
    const char* label;
    std::string value; // JSON text of refresh_seconds
    std::string shown;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Cut)

class ShownInterval : public ::testing::TestWithParam<Cut> {};

TEST_P(ShownInterval, IsCutAfter64Characters) {
    const auto document = read_document(R"({"refresh_seconds": )" + GetParam().value + "}");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->refresh_shown, GetParam().shown);
}

// Repeats a whole piece, which may be several bytes long, as the std::string constructor does only
// for a single char.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The 64 are counted in the text shown, not in the JSON. Markup repeats 15 characters, so four
// copies make 60 and "<tab" the rest; LongArray keeps the bracket, 31 pairs of "1," and a last 1,
// which is 1 + 62 + 1. The last row is far longer than 64 as written but is shown as "1e+70", so
// nothing is cut.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ShownInterval,
    ::testing::Values(
        Cut{"Exactly64", "\"" + std::string(64, '9') + "\"", std::string(64, '9')},
        Cut{"Is65", "\"" + std::string(65, '9') + "\"", std::string(64, '9') + "\u2026"},
        Cut{"TenMegabytes", "\"" + repeated("x", 10'000'000) + "\"",
            std::string(64, 'x') + "\u2026"},
        // Characters, not bytes: a two-byte letter counts once and is never split.
        Cut{"Accented65", "\"" + repeated("\u00e7", 65) + "\"", repeated("\u00e7", 64) + "\u2026"},
        Cut{"Markup", "\"" + repeated("<table><tr><td>", 18) + "\"",
            repeated("<table><tr><td>", 4) + "<tab\u2026"},
        Cut{"LongArray", "[" + repeated("1,", 100) + "1]", "[" + repeated("1,", 31) + "1\u2026"},
        Cut{"LongNumberIsShortWhenShown", "1" + std::string(70, '0') + ".5", "1e+70"}),
    duskpine::testing::RowName());

struct Shortened {
    const char* label;
    std::string text;
    std::size_t max;
    std::string expected;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Shortened)

class CutShown : public ::testing::TestWithParam<Shortened> {};

TEST_P(CutShown, KeepsWholeCharacters) {
    EXPECT_EQ(cut_shown(GetParam().text, GetParam().max), GetParam().expected);
}

// The ellipsis comes on top of the maximum, so "abcd" cut to 3 gives four characters. It appears
// only when something was dropped: with a maximum of 0, "a" becomes the ellipsis alone. Each
// four-byte character counts once, so a maximum of 2 keeps eight bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, CutShown,
    ::testing::Values(Shortened{"Empty", "", 3, ""}, Shortened{"Shorter", "ab", 3, "ab"},
                      Shortened{"Exact", "abc", 3, "abc"},
                      Shortened{"Longer", "abcd", 3, "abc\u2026"},
                      Shortened{"FourByteCharacters", "\U0001F600\U0001F600\U0001F600", 2,
                                "\U0001F600\U0001F600\u2026"},
                      // A broken byte counts as one character and stays as it was.
                      Shortened{"InvalidBytes", "\xff\xfe\xfd", 2, "\xff\xfe\u2026"},
                      Shortened{"ZeroKeepsNothing", "a", 0, "\u2026"}),
    duskpine::testing::RowName());

} // namespace
