// The settings file's pure rules: config.json's exact bytes, what is read back from it, and
// where the settings folder is.

#include "core/settings/config.h"
#include "support/table.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace duskpine::settings {
namespace {
// The bytes are a std::string, not a C string, because a row may hold a NUL byte in its path and
// the length has to go with it.
struct EncodeCase {
    const char* name;
    std::string path;
    std::string bytes;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(EncodeCase)

class EncodeSettings : public ::testing::TestWithParam<EncodeCase> {};

// The whole text is compared, so the space after the colon, the lower-case hex digits and the lack
// of a final newline are all fixed by these rows.
TEST_P(EncodeSettings, WritesTheExactBytes) {
    EXPECT_EQ(encode_settings(GetParam().path), GetParam().bytes);
}

// Raw literals show the backslashes as they stand in the file. Beyond the BMP a character takes
// two escapes: F0 9F 8E AE is U+1F3AE, less 0x10000 is 0xF3AE, whose upper bits 0x3C give d83c and
// lower ten bits 0x3AE give dfae. The literal in QuoteAndControls is split after \x01, since the
// hex escape would otherwise take in the "e"; its length of 10 counts each byte, and 0x7f stays
// unescaped. In InvalidUtf8AsReplacement the "(" after the lone C3 is kept, and the encoded
// surrogate ED A0 80 gives one replacement for each of its three bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeSettings,
    ::testing::Values(EncodeCase{"WindowsPath", "D:\\Games\\CS16\\hl.exe",
                                 R"({"hl_exe": "D:\\Games\\CS16\\hl.exe"})"},
                      EncodeCase{"SlashesLeftAlone", "C:/Jogos/cs 1.6/hl.exe",
                                 R"({"hl_exe": "C:/Jogos/cs 1.6/hl.exe"})"},
                      EncodeCase{"AccentsAsLowerCaseEscapes", "C:\\Usuários\\João\\hl.exe",
                                 R"({"hl_exe": "C:\\Usu\u00e1rios\\Jo\u00e3o\\hl.exe"})"},
                      EncodeCase{"BmpAboveLatin", "/jogos/\xE2\x82\xAC\xEF\xBF\xBD",
                                 R"({"hl_exe": "/jogos/\u20ac\ufffd"})"},
                      EncodeCase{"SurrogatePairBeyondBmp", "/cs/\xF0\x9F\x8E\xAE.exe",
                                 R"({"hl_exe": "/cs/\ud83c\udfae.exe"})"},
                      EncodeCase{"QuoteAndControls",
                                 std::string("a\"b\tc\nd\x01"
                                             "e\x7f",
                                             10),
                                 "{\"hl_exe\": \"a\\\"b\\tc\\nd\\u0001e\x7f\"}"},
                      EncodeCase{"NulEscaped", std::string("a\0b", 3), R"({"hl_exe": "a\u0000b"})"},
                      EncodeCase{"InvalidUtf8AsReplacement", "x\xC3(y\xED\xA0\x80",
                                 R"({"hl_exe": "x\ufffd(y\ufffd\ufffd\ufffd"})"},
                      EncodeCase{"Empty", "", R"({"hl_exe": ""})"}),
    duskpine::testing::RowName());

// Covers only paths of valid UTF-8: an invalid byte is written as U+FFFD and so could not come
// back as it was.
TEST(EncodeSettings, ReadsBackToTheSamePath) {
    for (const std::string path : {"C:\\Usuários\\João\\Área de Trabalho\\hl.exe",
                                   "/home/zé/\xF0\x9F\x8E\xAE/hl.exe", "a\"b\\c/d\te"}) {
        SCOPED_TRACE(path);
        const std::string bytes = encode_settings(path);
        // The cast matters where char is signed: a byte such as 0xC3 would then be negative, pass
        // as less than 0x80 and hide an unescaped letter.
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        // An empty optional equals no string, so a refusal to decode fails here too.
        EXPECT_EQ(decode_settings(bytes), path);
    }
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    // No value means the bytes were refused as a whole; an empty string means a good object that
    // names no hl_exe.
    std::optional<std::string> hl_exe;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(DecodeCase)

class DecodeSettings : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeSettings, ReadsOnlyAnObjectWithAStringHlExe) {
    EXPECT_EQ(decode_settings(GetParam().bytes), GetParam().hl_exe);
}

// A missing member is not an error and gives "", while one that is present with a number or null
// refuses the file. White space after the object is accepted, but other text there is not, nor is
// a byte order mark before it. Unlike encoding, which replaces invalid UTF-8, decoding refuses it,
// whether inside a string or after the object.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeSettings,
    ::testing::Values(DecodeCase{"OwnFormat", R"({"hl_exe": "C:\\cs\\hl.exe"})", "C:\\cs\\hl.exe"},
                      DecodeCase{"OtherMembersAndWhiteSpace",
                                 "{\n  \"x\": [1, 2],\n  \"hl_exe\": \"/a\"\n}\n", "/a"},
                      DecodeCase{"RawUtf8", "{\"hl_exe\": \"/jo\xC3\xA3o\"}", "/jo\xC3\xA3o"},
                      DecodeCase{"NoHlExe", R"({"other": "/a"})", ""},
                      DecodeCase{"ByteOrderMark", "\xEF\xBB\xBF{\"hl_exe\": \"/a\"}", std::nullopt},
                      DecodeCase{"InvalidUtf8InString", "{\"hl_exe\": \"/jo\xE3o\"}", std::nullopt},
                      DecodeCase{"Latin1Outside", "{\"hl_exe\": \"/a\"}\xE9", std::nullopt},
                      DecodeCase{"Array", R"(["/a"])", std::nullopt},
                      DecodeCase{"Number", R"({"hl_exe": 12})", std::nullopt},
                      DecodeCase{"Null", R"({"hl_exe": null})", std::nullopt},
                      DecodeCase{"NotJson", "hl_exe=/a", std::nullopt},
                      DecodeCase{"TrailingText", R"({"hl_exe": "/a"} x)", std::nullopt},
                      DecodeCase{"Empty", "", std::nullopt}),
    duskpine::testing::RowName());

// Answers from its own fields, so the folder rule is tested without the variables or home of the
// machine that runs the tests.
class Environment final : public platform::Environment {
public:
    std::map<std::string, std::string> variables;
    std::string home;
    // A variable set to "" comes back as an empty string and not as absent, which lets the rows
    // tell the two apart.
    std::optional<std::string> variable(const std::string& name) const override {
        const auto it = variables.find(name);
        // The type is spelled out because nullopt and a plain string have no common type for the
        // conditional.
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::string home_folder() const override { return home; }
    std::string executable_name() const override { return "duskpine-launcher"; }
};

struct FolderCase {
    const char* name;
    SettingsHome kind;
    std::map<std::string, std::string> variables;
    std::string home;
    // No value means that no folder can be named at all.
    std::optional<std::string> folder;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(FolderCase)

class SettingsFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SettingsFolder, FollowsAppdataThenTheSystemsPlace) {
    Environment environment;
    environment.variables = GetParam().variables;
    environment.home = GetParam().home;
    // The kind is passed in, so the rules of all three systems run on whichever one builds the
    // tests. The result is not const because its separators are rewritten below.
    auto folder = settings_folder(environment, GetParam().kind);
    // Written with '/' here; Windows joins with its own separator.
    if (folder)
        std::replace(folder->begin(), folder->end(), '\\', '/');
    EXPECT_EQ(folder, GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFolder,
    ::testing::Values(FolderCase{"AppdataFirst",
                                 SettingsHome::xdg,
                                 {{"APPDATA", "/tmp/ad"}, {"XDG_CONFIG_HOME", "/x"}},
                                 "/home/p",
                                 "/tmp/ad/DuskPine Launcher"},
                      FolderCase{"EmptyAppdataIsAbsent",
                                 SettingsHome::xdg,
                                 {{"APPDATA", ""}},
                                 "/home/p",
                                 "/home/p/.config/DuskPine Launcher"},
                      FolderCase{"XdgConfigHome",
                                 SettingsHome::xdg,
                                 {{"XDG_CONFIG_HOME", "/x/cfg"}},
                                 "/home/p",
                                 "/x/cfg/DuskPine Launcher"},
                      FolderCase{"RelativeXdgIgnored",
                                 SettingsHome::xdg,
                                 {{"XDG_CONFIG_HOME", "cfg"}},
                                 "/home/p",
                                 "/home/p/.config/DuskPine Launcher"},
                      FolderCase{"EmptyXdgIgnored",
                                 SettingsHome::xdg,
                                 {{"XDG_CONFIG_HOME", ""}},
                                 "/home/p",
                                 "/home/p/.config/DuskPine Launcher"},
                      FolderCase{"WindowsHomeWithoutAppdata",
                                 SettingsHome::windows,
                                 {{"XDG_CONFIG_HOME", "/x"}},
                                 "/home/p",
                                 "/home/p/DuskPine Launcher"},
                      FolderCase{"WindowsEmptyAppdata",
                                 SettingsHome::windows,
                                 {{"APPDATA", ""}},
                                 "/home/p",
                                 "/home/p/DuskPine Launcher"},
                      FolderCase{"MacOs",
                                 SettingsHome::macos,
                                 {},
                                 "/Users/p",
                                 "/Users/p/Library/Application Support/DuskPine Launcher"},
                      FolderCase{"NoHomeAtAll", SettingsHome::xdg, {}, "", std::nullopt},
                      FolderCase{"AppdataWithoutHome",
                                 SettingsHome::windows,
                                 {{"APPDATA", "/ad"}},
                                 "",
                                 "/ad/DuskPine Launcher"}),
    duskpine::testing::RowName());

} // namespace
} // namespace duskpine::settings
