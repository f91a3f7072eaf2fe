// Game setup and joining a server on the real POSIX services, Steam's URI handlers included, for
// what the game tables (where Steam is a stand-in) don't show: where the settings folder goes,
// what the started game receives, and openers replaced through PATH.

#include "gui/cards/card_list.h"
#include "gui/game/game_actions.h"
#include "gui/widgets/flat_button.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/test_helpers.h"
#include "support/fakes.h"
#include "window/launcher.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace duskpine {
namespace {

using testing::FakeDesktop;
using testing::posix::eventually;
using testing::posix::make_folder;
using testing::posix::read_file;
using testing::posix::read_game_record;
using testing::posix::ScopedVariable;
using testing::posix::TempDir;
using testing::posix::write_file;
using testing::posix::write_script;

// The real environment, files, shell and processes; only the registry is a stand-in.
struct RealSystem {
    platform::posix::PosixEnvironment environment{"duskpine-launcher-nosteam"};
    testing::FakeRegistry registry;
    platform::posix::PosixShell shell{environment};
    platform::posix::PosixProcesses processes;
    platform::posix::PosixFiles files;
    platform::Platform services{environment, registry, shell, processes, files};
    FakeDesktop desktop;

    std::unique_ptr<Launcher> open(const char* edition = "nosteam") {
        Endpoint endpoint;
        endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
        return std::make_unique<Launcher>(duskpine::edition_of(edition), endpoint, services,
                                          desktop);
    }
};

// Joins and waits for the attempt to end: the openers and the game's start run on a worker.
void join(Launcher& launcher, const server_list::ServerRecord& server) {
    QSignalSpy ended(&launcher.game(), &GameActions::join_finished);
    launcher.game().connect(server);
    if (ended.isEmpty()) {
        ASSERT_TRUE(ended.wait(20000));
    }
}

void install(Launcher& launcher) {
    QSignalSpy ended(&launcher.game(), &GameActions::install_finished);
    launcher.game().install_cs();
    ASSERT_TRUE(ended.wait(20000));
}

class RealSettings : public ::testing::Test {
protected:
    TempDir root;
    // An accented APPDATA, as a Brazilian user's profile folder often is.
    std::string appdata = root / "Usuários";
    ScopedVariable variable{"APPDATA", appdata};
    RealSystem system;

    void SetUp() override { make_folder(appdata); }
};

TEST(RealSettingsFolder, FollowsAppdataElseTheConfigHome) {
    TempDir root;
    struct Row {
        const char* name;
        std::optional<std::string> appdata;
        std::optional<std::string> xdg;
        std::string folder;
    };
    const std::vector<Row> table = {
        {"Appdata", root / "ad", root / "xdg", root / "ad/DuskPine Launcher"},
        {"EmptyAppdata", std::string(), root / "xdg", root / "xdg/DuskPine Launcher"},
        {"NoAppdata", std::nullopt, root / "xdg", root / "xdg/DuskPine Launcher"},
        {"NeitherSet", std::nullopt, std::nullopt, root / "home/.config/DuskPine Launcher"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        ScopedVariable appdata("APPDATA", row.appdata);
        ScopedVariable xdg("XDG_CONFIG_HOME", row.xdg);
        ScopedVariable home("HOME", root / "home");
        RealSystem system;
        const auto launcher = system.open();
        EXPECT_EQ(launcher->game().config_path().value(), row.folder + "/config.json");
        struct stat info {};
        EXPECT_NE(::stat(row.folder.c_str(), &info), 0) << "created on the readiness check";
    }
}

std::string copy_of_fake_game(const TempDir& root, const std::string& folder) {
    make_folder(root / folder);
    std::string hl_exe = root / (folder + "/hl.exe");
    write_file(hl_exe, read_file(DUSKPINE_FAKE_GAME).value(), 0755);
    return hl_exe;
}

server_list::ServerRecord server(std::string address) {
    server_list::ServerRecord record;
    record.address = std::move(address);
    record.online = true;
    return record;
}

// A settings file or registry.vdf near its 16 MiB bound is read and made sense of on a worker:
// the window is built without waiting for it (the answer can only come once the window's own
// event loop runs), and the button follows once it is known.
TEST(RealReadiness, ALargeFileIsReadOffTheWindowsThread) {
    struct Row {
        const char* name;
        const char* edition;
        std::function<void(const TempDir& root, const std::string& hl_exe)> put;
    };
    const auto padding = [](std::size_t size) { return std::string(size, 'x'); };
    const Row rows[] = {
        {"a config.json of 16 MiB", "nosteam",
         [&](const TempDir& root, const std::string& hl_exe) {
             make_folder(root / "ad");
             make_folder(root / "ad/DuskPine Launcher");
             std::string text = R"({"hl_exe": ")" + hl_exe + R"(", "pad": ")";
             text += padding(platform::Files::MAX_READ_BYTES - text.size() - 2) + "\"}";
             write_file(root / "ad/DuskPine Launcher/config.json", text);
         }},
        {"a registry.vdf near 16 MiB", "steam",
         [&](const TempDir& root, const std::string&) {
             make_folder(root / "home");
             make_folder(root / "home/.steam");
             std::string text = "\"Registry\"\n{\n\"HKCU\"\n{\n\"Software\"\n{\n\"Valve\"\n{\n"
                                "\"Steam\"\n{\n\"Apps\"\n{\n\"10\"\n{\n\"Installed\" \"1\"\n}\n}\n"
                                "\"Pad\" \"";
             const std::string end = "\"\n}\n}\n}\n}\n}\n";
             text += padding(platform::Files::MAX_READ_BYTES - 1 - text.size() - end.size()) + end;
             write_file(root / "home/.steam/registry.vdf", text);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir root;
        ScopedVariable appdata("APPDATA", root / "ad");
        ScopedVariable home("HOME", root / "home");
        const std::string hl_exe = copy_of_fake_game(root, "cs");
        row.put(root, hl_exe);

        platform::posix::PosixEnvironment environment{"duskpine-launcher"};
        platform::posix::VdfRegistry registry{environment};
        platform::posix::PosixShell shell{environment};
        platform::posix::PosixProcesses processes;
        platform::posix::PosixFiles files;
        platform::Platform services{environment, registry, shell, processes, files};
        FakeDesktop desktop;
        Endpoint endpoint;
        endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
        Launcher launcher(duskpine::edition_of(row.edition), endpoint, services, desktop);
        EXPECT_NE(launcher.game_button()->text(), QStringLiteral("CS 1.6 configurado"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return launcher.game_button()->text() == QStringLiteral("CS 1.6 configurado"); },
            20000));
    }
}

TEST_F(RealSettings, ConnectStartsTheGameInItsFolder) {
    const std::string hl_exe = copy_of_fake_game(root, "Counter-Strike 1.6");
    const std::string record_path = root / "record";
    ScopedVariable out("DUSKPINE_FAKE_GAME_OUT", record_path);
    system.desktop.next_file = QString::fromStdString(hl_exe);
    const auto launcher = system.open();

    for (const std::string address : {"203.0.113.7:27015", ""}) {
        SCOPED_TRACE(address);
        ::unlink(record_path.c_str());
        join(*launcher, server(address));
        ASSERT_TRUE(eventually([&] { return read_game_record(record_path).has_value(); }));
        const auto record = read_game_record(record_path);
        EXPECT_EQ(record->arguments,
                  (std::vector<std::string>{"-game", "cstrike", "+connect", address}));
        EXPECT_EQ(record->working_folder, root / "Counter-Strike 1.6");
    }
    EXPECT_EQ(system.desktop.dialogs.size(), 1U) << "asked once, then stored";
    EXPECT_TRUE(system.desktop.boxes.empty());
}

TEST(RealOpeners, SteamPathFallsBackToTheClipboard) {
    TempDir bin;
    ScopedVariable path("PATH", bin.path());
    ScopedVariable browser("BROWSER", std::nullopt);
    write_script(bin / "xdg-open", "exit 4");
    write_script(bin / "firefox", "exit 1");
    RealSystem system;
    const auto launcher = system.open("steam");

    join(*launcher, server("203.0.113.7:27015"));
    EXPECT_EQ(system.desktop.clipboard, QStringLiteral("203.0.113.7:27015"));
    ASSERT_EQ(system.desktop.boxes.size(), 1U);
    EXPECT_EQ(system.desktop.boxes[0].title, QStringLiteral("Endereço copiado"));

    install(*launcher);
    ASSERT_EQ(system.desktop.boxes.size(), 2U);
    EXPECT_EQ(system.desktop.boxes[1].title, QStringLiteral("Steam não encontrado"));

    // Once a handler answers, nothing is shown.
    write_script(bin / "xdg-open", "exit 0");
    join(*launcher, server("203.0.113.7:27015"));
    install(*launcher);
    EXPECT_EQ(system.desktop.boxes.size(), 2U);
}

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An opener that doesn't answer (here: until the test lets it) holds up only the worker: the
// window goes on handling events, and presses meanwhile start nothing more.
TEST(RealOpeners, AnOpenerThatHangsDoesNotHoldUpTheWindow) {
    TempDir bin;
    ScopedVariable path("PATH", bin.path() + ":/usr/bin:/bin");
    const std::string started = bin / "started";
    const std::string go = bin / "go";
    write_script(bin / "xdg-open", "echo \"$1\" >> '" + started + "'\n" + "while [ ! -e '" + go +
                                       "' ]; do sleep 0.02; done\n" + "exit 0");
    // Waited for long enough that only the test's go ends the opener.
    platform::posix::PosixEnvironment environment{"duskpine-launcher"};
    testing::FakeRegistry registry;
    platform::posix::PosixShell shell{environment, std::chrono::minutes(2)};
    platform::posix::PosixProcesses processes;
    platform::posix::PosixFiles files;
    platform::Platform services{environment, registry, shell, processes, files};
    FakeDesktop desktop;
    Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    Launcher launcher(Edition::steam, endpoint, services, desktop);
    // Lets the opener end however the test ends, before the window waits for its worker.
    struct Release {
        std::string go;
        ~Release() { write_file(go, ""); }
    } release{go};
    launcher.show();
    QSignalSpy ended(&launcher.game(), &GameActions::join_finished);
    server_list::ServerListDocument document;
    document.top = {server("203.0.113.7:27015"), server("198.51.100.9:27015")};
    launcher.render(document);

    QTest::mouseClick(launcher.cards()->card(0)->play_button(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines_of(started).size() == 1; }, 20000));
    EXPECT_TRUE(launcher.game().joining());

    // The window answers: a timer fires, a new list is shown and the other card is pressed.
    bool fired = false;
    QTimer::singleShot(0, &launcher, [&] { fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 20000));
    document.top.push_back(server("192.0.2.1:27015"));
    launcher.render(document);
    EXPECT_EQ(launcher.cards()->count(), 3);
    QTest::mouseClick(launcher.cards()->card(1)->play_button(), Qt::LeftButton);
    QTest::mouseClick(launcher.cards()->card(2)->play_button(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(launcher.game().joining());

    // The install request waits on its own opener; a second press meanwhile starts nothing.
    QSignalSpy installed(&launcher.game(), &GameActions::install_finished);
    launcher.game_button()->click();
    launcher.game_button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines_of(started).size() == 2; }, 20000));
    EXPECT_TRUE(launcher.game().installing());

    write_file(go, "");
    ASSERT_TRUE(ended.wait(20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installed.isEmpty(); }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(lines_of(started), (std::vector<std::string>{"steam://connect/203.0.113.7:27015",
                                                           "steam://install/10"}));
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_FALSE(desktop.clipboard.has_value());
}

} // namespace
} // namespace duskpine
