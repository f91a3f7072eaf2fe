// Installs this build the way a distribution package would (DESTDIR with prefix /usr) and checks
// what a desktop finds there.
#include "support/table.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// A status of -1 means that the command could not be started or did not exit normally. Otherwise
// it is the exit code.
struct Command {
    int status = -1;
    std::string output;
};

// Runs a shell command line made only of paths this test controls, with stderr folded in.
Command run(const std::string& command) {
    Command result;
    // pclose is the deleter, so the pipe is closed if appending the output throws. The redirection
    // is added at the end of the line and so applies to its last command: pass one command, not a
    // chain.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    // The output is drained before pclose(), since a child that fills the pipe would otherwise
    // block. fread returns 0 at the end, and appending by length keeps NUL bytes.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        result.output.append(buffer.data(), n);
    // release() hands the pipe over, so the deleter doesn't close it a second time. pclose() gives
    // a wait status, not an exit code, which is why the macros unpack it.
    const int status = pclose(pipe.release());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single quotes keep spaces and `$` from the shell. The path must not hold a single quote itself,
// as that would end the quoting.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// A file that can't be opened gives an empty string, so callers first assert that it exists.
std::string content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LinuxInstall : public ::testing::Test {
protected:
    // Installed once per process. A failure set up here would only skip the tests, so each
    // test checks the result itself in SetUp.
    static void SetUpTestSuite() {
        // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/duskpine-install-XXXXXX";
        if (!mkdtemp(pattern)) {
            // destdir_ stays null on this path. That is harmless to usr() because SetUp fails on
            // the -1 before a test body can call it.
            installed_ = new Command{-1, "mkdtemp failed"};
            return;
        }
        destdir_ = new fs::path(pattern);
        // DESTDIR is put in front of the prefix, so a file meant for /usr/bin lands in
        // <destdir>/usr/bin, where usr() looks.
        installed_ =
            new Command(run("DESTDIR=" + quoted(*destdir_) + " " + quoted(DUSKPINE_CMAKE_COMMAND) +
                            " --install " + quoted(DUSKPINE_BUILD_DIR) + " --prefix /usr"));
    }
    static void TearDownTestSuite() {
        // The error_code overload reports a failed removal without throwing. The pointers are
        // reset because DesktopEntry inherits these functions and statics, and its suite must
        // start from a clean state.
        if (destdir_) {
            std::error_code ignored;
            fs::remove_all(*destdir_, ignored);
        }
        delete destdir_;
        destdir_ = nullptr;
        delete installed_;
        installed_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(installed_->status, 0) << "the install failed:\n" << installed_->output;
    }
    // `relative` must not begin with a slash: joining an absolute path would discard destdir_ and
    // point at the real system.
    static fs::path usr(const std::string& relative) { return *destdir_ / "usr" / relative; }

    static inline fs::path* destdir_ = nullptr;
    static inline Command* installed_ = nullptr;
};

TEST_F(LinuxInstall, BothEditionsAreOneProgramUnderTwoNames) {
    const fs::path steam = usr("bin/duskpine-launcher");
    const fs::path nosteam = usr("bin/duskpine-launcher-nosteam");
    // symlink_status() doesn't follow links, so this proves that the steam name is the program
    // itself. equivalent() below does follow them, and so compares the files they reach.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(steam)));
    EXPECT_NE(fs::status(steam).permissions() & fs::perms::owner_exec, fs::perms::none);
    ASSERT_TRUE(fs::is_symlink(nosteam));
    // Relative, so the link survives the package being unpacked anywhere.
    EXPECT_EQ(fs::read_symlink(nosteam), "duskpine-launcher");
    EXPECT_TRUE(fs::equivalent(nosteam, steam));
}

TEST_F(LinuxInstall, IconsSitInTheThemeUnderTheApplicationsId) {
    EXPECT_TRUE(
        fs::is_regular_file(usr("share/icons/hicolor/scalable/apps/com.duskpine.Launcher.svg")));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path png =
            usr("share/icons/hicolor/" + folder + "/apps/com.duskpine.Launcher.png");
        ASSERT_TRUE(fs::is_regular_file(png));
        const std::string bytes = content(png);
        // A PNG starts with an 8-byte signature, then a 4-byte length and a 4-byte chunk type.
        // Width is at 16 and height at 20, four bytes each, so 24 bytes are needed before
        // indexing.
        ASSERT_GE(bytes.size(), 24U);
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
        // The header's width and height, big-endian, are the folder's size.
        const auto number = [&bytes](std::size_t at) {
            // char may be signed, so each byte goes through unsigned char to avoid sign extension.
            // For 256 the bytes are 0, 0, 1, 0, which gives 1 << 8.
            return (static_cast<unsigned char>(bytes[at]) << 24) |
                   (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                   (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                   static_cast<unsigned char>(bytes[at + 3]);
        };
        EXPECT_EQ(number(16), size);
        EXPECT_EQ(number(20), size);
    }
}

// `file` is the entry's name in share/applications. `exec` serves twice: as the whole value of
// Exec and as the program's name in bin.
struct DesktopCase {
    const char* label;
    const char* file;
    const char* exec;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(DesktopCase)

class DesktopEntry : public LinuxInstall, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(DesktopEntry, ValidatesAndStartsItsEditionWithTheInstalledIcon) {
    const fs::path entry = usr(std::string("share/applications/") + GetParam().file);
    ASSERT_TRUE(fs::is_regular_file(entry));
    const Command validated = run("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(validated.status, 0) << validated.output;
    // Empty output is required as well as status 0, so a mere warning from the validator fails the
    // test.
    EXPECT_EQ(validated.output, "");

    const std::string text = content(entry);
    // The newlines on both sides make this a match of the whole line. Without the last one,
    // "duskpine-launcher" would also be found in "duskpine-launcher-nosteam".
    EXPECT_NE(text.find(std::string("\nExec=") + GetParam().exec + "\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(usr(std::string("bin/") + GetParam().exec)));
    EXPECT_NE(text.find("\nIcon=com.duskpine.Launcher\n"), std::string::npos);
    // The window's class is the entry's name: docks group the window with it.
    const std::string name =
        std::string(GetParam().file).substr(0, std::string(GetParam().file).size() - 8);
    // `name` is the file name without its last 8 characters, the length of ".desktop".
    EXPECT_NE(text.find("\nStartupWMClass=" + name + "\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Editions, DesktopEntry,
    ::testing::Values(DesktopCase{"Steam", "com.duskpine.Launcher.desktop", "duskpine-launcher"},
                      DesktopCase{"NoSteam", "com.duskpine.Launcher.NoSteam.desktop",
                                  "duskpine-launcher-nosteam"}),
    duskpine::testing::RowName());

TEST_F(LinuxInstall, MetainfoValidatesOfflineAndNamesBothEntries) {
    const fs::path metainfo = usr("share/metainfo/com.duskpine.Launcher.metainfo.xml");
    ASSERT_TRUE(fs::is_regular_file(metainfo));
    const Command validated = run("appstreamcli validate --no-net " + quoted(metainfo));
    EXPECT_EQ(validated.status, 0) << validated.output;

    const std::string text = content(metainfo);
    for (const char* entry :
         {"com.duskpine.Launcher.desktop", "com.duskpine.Launcher.NoSteam.desktop"}) {
        SCOPED_TRACE(entry);
        EXPECT_NE(text.find(std::string(">") + entry + "</launchable>"), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(usr(std::string("share/applications/") + entry)));
    }
    EXPECT_EQ(text.find('@'), std::string::npos) << "every placeholder is filled";
    // A homepage and a screenshot on a reserved domain, and both paragraphs in pt-BR too.
    EXPECT_NE(text.find("<url type=\"homepage\">https://duskpine.example/</url>"),
              std::string::npos);
    EXPECT_NE(text.find("<screenshot type=\"default\">"), std::string::npos);
    std::size_t paragraphs = 0;
    std::size_t translated = 0;
    // The search stops at every "<p", and ++at moves past each hit. The next check drops longer
    // tag names that merely start with p, such as <provides>.
    for (std::size_t at = 0; (at = text.find("<p", at)) != std::string::npos; ++at) {
        if (text.compare(at, 3, "<p>") != 0 && text.compare(at, 3, "<p ") != 0)
            continue;
        ++paragraphs;
        // The opening tag with its language is exactly 20 characters long. Two paragraphs with
        // their translations give 2 translated out of 4, and 2 * 2 equals 4.
        translated += text.compare(at, 20, "<p xml:lang=\"pt-BR\">") == 0 ? 1 : 0;
    }
    EXPECT_EQ(translated * 2, paragraphs);
}

} // namespace
