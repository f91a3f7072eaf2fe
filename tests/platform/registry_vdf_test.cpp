// Steam's registry.vdf, read as Steam for Linux and macOS write it.

#include "platform/registry_vdf.h"
#include "support/table.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#endif

namespace duskpine::platform::vdf {
namespace {

// "Apps" is capitalised here while TYPICAL spells it "apps", so the rows that pair the two pass
// only if key names match without regard to case.
const char* const KEY = "Software\\Valve\\Steam\\Apps\\10";

// A raw string, so the backslashes of the install path stand single in the text, as in \P and \S.
// The reader has to keep such unknown pairs unchanged instead of dropping the backslash.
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
    // std::nullopt expects no answer at all, which differs from an empty string and from "0".
    std::optional<std::string> found;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Case)

class ReadCurrentUser : public ::testing::TestWithParam<Case> {};

TEST_P(ReadCurrentUser, FindsTheValueAsText) {
    const Case& c = GetParam();
    EXPECT_EQ(read_current_user(c.text, c.key, c.value), c.found);
}

// Wraps the contents of the Steam block in five opened and five closed blocks, all on one line. A
// // comment inside apps_block therefore needs its own line break, or it would swallow the closing
// braces.
std::string nested(const std::string& apps_block) {
    return "\"Registry\" { \"HKCU\" { \"Software\" { \"Valve\" { \"Steam\" { " + apps_block +
           " } } } } }";
}

// Each row pins one reading rule. In Escapes, the file's \\, \", \n and \t become one character
// each, while the unknown \q stays as two, giving e\qf at the end. In BlockIsNoValue, "10" exists
// under Apps but opens a block, so asking for it as a value finds nothing. In Unterminated, the
// quote before 1 never closes, so there is no value to return.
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
                        // A thousand '[' on a single line with no ']' after them, about 7000
                        // characters. Each becomes a key "[c" with the value "v", and none may
                        // disturb the "1" read before them.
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
    duskpine::testing::RowName());

TEST(Parse, DeepNestingIsRefusedNotCrashed) {
    // Opens 100000 blocks and closes none. A reader that recursed once per level without a limit
    // could exhaust the stack here, so the result must come back as false instead.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "\"k\" { ";
    EXPECT_FALSE(parse(deep));
}

} // namespace
} // namespace duskpine::platform::vdf

#ifndef _WIN32
// The same files through an independent reader, Debian's python3-vdf: each row's answer for
// the game's "Installed" must be the same as ours. Steam writes one key or brace a line, and
// so do these files (python3-vdf reads nothing after a line's first key and value).
namespace duskpine::platform::vdf {
namespace {

// The python3 that has the vdf module: the one on PATH, else the system's own.
std::string python_with_vdf() {
    // A candidate counts only if it can import the module: the shell's exit status is nonzero both
    // when the interpreter is absent and when the import fails. An empty result means neither one
    // worked.
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import vdf' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return candidate;
    }
    return {};
}

// python3-vdf's answer for Registry/HKCU/.../Apps/10/<value> in `text`: the value's bytes,
// or std::nullopt when the file is refused or holds no such value.
std::optional<std::string> python_vdf_reads(const std::string& python, const std::string& text,
                                            const std::string& value) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/duskpine-vdf-XXXXXX";
    const int fd = ::mkstemp(name);
    // Failures of the harness come back as marker text, not std::nullopt, which would pass for an
    // agreed "no such value".
    if (fd < 0)
        return std::string("<no temporary file>");
    // The outcome is only looked at after the unlink below, so a short write still leaves no file
    // behind.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // Prints '-' for a refused file, a missing key or a path that ends on a block, else '+' and
    // the value's UTF-8 bytes in hex. Hex keeps line breaks and quotes in a value apart from the
    // output's own line end. Unlike our reader, this lookup is case-sensitive.
    const char* script =
        "import sys, vdf\n"
        "try:\n"
        "    with open(sys.argv[1], encoding='utf-8') as f: node = vdf.load(f)\n"
        "except Exception: print('-'); sys.exit(0)\n"
        "for key in ['Registry', 'HKCU', 'Software', 'Valve', 'Steam', 'Apps', '10', "
        "sys.argv[2]]:\n"
        "    if not isinstance(node, dict) or key not in node: print('-'); sys.exit(0)\n"
        "    node = node[key]\n"
        "print('-' if isinstance(node, dict) else '+' + node.encode('utf-8').hex())\n";
    // The shell expands the quoted variable without parsing its contents again, so the script's
    // own quotes and line breaks reach python intact. It must be set before popen, because the
    // child inherits the environment. `value` goes in unquoted and has to be a plain word.
    const std::string command = python + " -c \"$DUSKPINE_VDF_SCRIPT\" " + name + " " + value;
    ::setenv("DUSKPINE_VDF_SCRIPT", script, 1);
    std::string answer;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, out))
            answer.append(buffer, got);
        ::pclose(out);
    }
    ::unlink(name);
    if (!written || answer.empty())
        return std::string("<python3-vdf gave no answer>");
    if (answer[0] != '+')
        return std::nullopt;
    std::string bytes;
    // Two hex digits make one byte: "+31\n" gives 0x31, the text "1", and stops at the line break.
    // "+\n" gives an empty value, which is still a found one.
    for (std::size_t i = 1; i + 1 < answer.size() && answer[i] != '\n'; i += 2)
        bytes += static_cast<char>(std::stoi(answer.substr(i, 2), nullptr, 16));
    return bytes;
}

// Both arguments must end in a line break to keep one item a line. `after_10` lands inside Apps,
// after the "10" block has closed, which lets a row add a second "10".
std::string apps(const std::string& inside_10, const std::string& after_10 = {}) {
    return "\"Registry\"\n{\n\"HKCU\"\n{\n\"Software\"\n{\n\"Valve\"\n{\n\"Steam\"\n{\n"
           "\"Apps\"\n{\n\"10\"\n{\n" +
           inside_10 + "}\n" + after_10 + "}\n}\n}\n}\n}\n}\n";
}

TEST(ReadCurrentUser, ReadsAsPythonVdfDoes) {
    const std::string python = python_with_vdf();
    // A missing module fails the test instead of skipping it.
    ASSERT_FALSE(python.empty()) << "python3 with the vdf module (Debian's python3-vdf) is needed";
    struct Row {
        const char* name;
        std::string text;
    };
    // No row states its expected value, since python's answer is the expectation. For the unclosed
    // block, the first 60 characters stop at "Apps, before its closing quote, with five blocks
    // still open.
    const Row rows[] = {
        {"typical", apps("\"Installed\"\t\t\"1\"\n")},
        {"byte-order mark at the start", "\xEF\xBB\xBF" + apps("\"Installed\"\t\t\"1\"\n")},
        {"Installed twice, 0 first", apps("\"Installed\" \"0\"\n\"Installed\" \"1\"\n")},
        {"Installed twice, 1 first", apps("\"Installed\" \"1\"\n\"Installed\" \"0\"\n")},
        {"the app's block twice",
         apps("\"Updating\" \"0\"\n", "\"10\"\n{\n\"Installed\" \"1\"\n}\n")},
        {"a later block replaces the value", apps("\"Installed\" \"1\"\n\"Installed\"\n{\n}\n")},
        {"a later value replaces the block", apps("\"Installed\"\n{\n}\n\"Installed\" \"1\"\n")},
        {"line breaks of Windows",
         [] {
             std::string text = apps("\"Installed\" \"1\"\n");
             std::string crlf;
             for (const char c : text)
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }()},
        {"comments and a condition",
         "// by Steam\n" + apps("// the game\n\"Installed\" \"1\" [$LINUX]\n")},
        {"bare words", apps("Installed 1\n")},
        {"escapes in the value", apps("\"Installed\" \"a\\\\b\\\"c\"\n")},
        {"an unclosed block", apps("\"Installed\" \"1\"\n").substr(0, 60)},
        {"empty", ""},
        {"no such value", apps("\"Updating\" \"1\"\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two std::nullopt compare equal, so a row also agrees when one reader refuses the file
        // and the other merely finds no value.
        EXPECT_EQ(read_current_user(row.text, KEY, "Installed"),
                  python_vdf_reads(python, row.text, "Installed"));
    }
}

} // namespace
} // namespace duskpine::platform::vdf
#endif
