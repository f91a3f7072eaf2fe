// The game button, game setup and joining a server, driven through a real window with the
// platform and the desktop faked.

#include "gui/flat_button.h"
#include "gui/game/game_actions.h"
#include "gui/server_list/card_list.h"
#include "support/fakes.h"
#include "window/launcher.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace duskpine {
namespace {

using testing::FakeDesktop;
using testing::FakePlatform;

const char* const CONFIG = "/ad/DuskPine Launcher/config.json";
const char* const HL_EXE = "/jogos/cs16/hl.exe";
const QColor READY{0x24, 0x48, 0x37};
const QColor NOT_READY{0x44, 0x54, 0x6a};
const QString SAVE_FAILED = QStringLiteral("Não foi possível salvar a configuração");

std::unique_ptr<Launcher> make_launcher(const char* edition, FakePlatform& platform,
                                        FakeDesktop& desktop) {
    Endpoint endpoint;
    // Nothing listens there: the start-up fetch fails at once, on loopback.
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    return std::make_unique<Launcher>(duskpine::edition_of(edition), endpoint, platform.services,
                                      desktop);
}

// Presses the game button and waits for what it started: Steam's install request runs on a
// worker, the No-Steam file dialog at once.
void press_game_button(Launcher& launcher) {
    QSignalSpy installed(&launcher.game(), &GameActions::install_finished);
    launcher.game_button()->click();
    if (launcher.game().installing()) {
        ASSERT_TRUE(installed.wait(10000));
    }
}

// A platform whose settings live under APPDATA=/ad.
struct World {
    FakePlatform platform;
    FakeDesktop desktop;
    World() { platform.environment.variables["APPDATA"] = "/ad"; }
    void store(const std::string& hl_exe) {
        platform.files.files[CONFIG] = "{\"hl_exe\": \"" + hl_exe + "\"}";
    }
    void add_game(const std::string& path = HL_EXE) { platform.files.files[path] = "MZ"; }
};

struct ReadinessCase {
    const char* name;
    const char* edition;
    std::function<void(World&)> arrange;
    bool ready;
    const char* not_ready_text;
};

// Named in test output by its row name.
void PrintTo(const ReadinessCase& row, std::ostream* out) {
    *out << row.name;
}

class GameButtonReadiness : public ::testing::TestWithParam<ReadinessCase> {};

TEST_P(GameButtonReadiness, ShowsTheStartUpAnswer) {
    const ReadinessCase& c = GetParam();
    World world;
    c.arrange(world);
    const auto files_before = world.platform.files.files;
    const auto launcher = make_launcher(c.edition, world.platform, world.desktop);
    FlatButton* button = launcher->game_button();

    EXPECT_EQ(button->text(),
              c.ready ? QStringLiteral("CS 1.6 configurado") : QString::fromUtf8(c.not_ready_text));
    EXPECT_EQ(button->background(), c.ready ? READY : NOT_READY);
    EXPECT_EQ(button->foreground(), QColor(Qt::white));
    EXPECT_EQ(button->active_foreground(), QColor(Qt::white));
    EXPECT_EQ(button->horizontal_padding(), 14);
    EXPECT_EQ(button->vertical_padding(), 9);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button->font().pointSize(), 9);
    EXPECT_TRUE(button->font().bold());
    // The start-up check only reads: no file is written or changed.
    EXPECT_EQ(world.platform.files.files, files_before);
}

const char* const INSTALL = "Instalar CS 1.6 pela Steam";
const char* const SELECT = "Selecionar hl.exe";

INSTANTIATE_TEST_SUITE_P(
    Table, GameButtonReadiness,
    ::testing::Values(
        ReadinessCase{
            "SteamInstalledNumber", "steam",
            [](World& w) {
                w.platform.registry.values[{"Software\\Valve\\Steam\\Apps\\10", "Installed"}] =
                    std::uint64_t{1};
            },
            true, INSTALL},
        ReadinessCase{
            "SteamInstalledText", "steam",
            [](World& w) {
                w.platform.registry.values[{"Software\\Valve\\Steam\\Apps\\10", "Installed"}] =
                    std::string(" 1 ");
            },
            true, INSTALL},
        ReadinessCase{
            "SteamZero", "steam",
            [](World& w) {
                w.platform.registry.values[{"Software\\Valve\\Steam\\Apps\\10", "Installed"}] =
                    std::uint64_t{0};
            },
            false, INSTALL},
        ReadinessCase{
            "SteamTwo", "steam",
            [](World& w) {
                w.platform.registry.values[{"Software\\Valve\\Steam\\Apps\\10", "Installed"}] =
                    std::uint64_t{2};
            },
            false, INSTALL},
        ReadinessCase{
            "SteamOtherAppInstalled", "steam",
            [](World& w) {
                w.platform.registry.values[{"Software\\Valve\\Steam\\Apps\\70", "Installed"}] =
                    std::uint64_t{1};
            },
            false, INSTALL},
        ReadinessCase{"SteamIgnoresStoredGame", "steam",
                      [](World& w) {
                          w.add_game();
                          w.store(HL_EXE);
                      },
                      false, INSTALL},
        ReadinessCase{"NoSteamStoredGameExists", "nosteam",
                      [](World& w) {
                          w.add_game();
                          w.store(HL_EXE);
                      },
                      true, SELECT},
        ReadinessCase{
            "NoSteamIgnoresRegistry", "nosteam",
            [](World& w) {
                w.platform.registry.values[{"Software\\Valve\\Steam\\Apps\\10", "Installed"}] =
                    std::uint64_t{1};
            },
            false, SELECT},
        ReadinessCase{"NoSteamStoredGameGone", "nosteam", [](World& w) { w.store(HL_EXE); }, false,
                      SELECT},
        ReadinessCase{"NoSteamStoredFolder", "nosteam",
                      [](World& w) {
                          w.platform.files.folders.insert("/jogos/cs16");
                          w.store("/jogos/cs16");
                      },
                      false, SELECT},
        ReadinessCase{"NoSteamEmptyFile", "nosteam",
                      [](World& w) {
                          w.add_game();
                          w.platform.files.files[CONFIG] = "";
                      },
                      false, SELECT},
        ReadinessCase{"NoSteamByteOrderMark", "nosteam",
                      [](World& w) {
                          w.add_game();
                          w.platform.files.files[CONFIG] =
                              std::string("\xEF\xBB\xBF{\"hl_exe\": \"") + HL_EXE + "\"}";
                      },
                      false, SELECT},
        ReadinessCase{"NoSteamFolderCantBeMade", "nosteam",
                      [](World& w) {
                          w.add_game();
                          w.store(HL_EXE);
                          w.platform.files.refuse_folders_with = "Permission denied";
                      },
                      false, SELECT},
        // Any other edition follows the No-Steam readiness for the button.
        ReadinessCase{"OtherEditionStoredGame", "beta",
                      [](World& w) {
                          w.add_game();
                          w.store(HL_EXE);
                      },
                      true, SELECT},
        ReadinessCase{
            "OtherEditionIgnoresRegistry", "beta",
            [](World& w) {
                w.platform.registry.values[{"Software\\Valve\\Steam\\Apps\\10", "Installed"}] =
                    std::uint64_t{1};
            },
            false, SELECT}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(GameSetup, SteamEditionNeverTouchesTheSettingsFolder) {
    World world;
    const auto launcher = make_launcher("steam", world.platform, world.desktop);
    press_game_button(*launcher);
    EXPECT_TRUE(world.platform.files.folders.empty());
    EXPECT_TRUE(world.platform.files.files.empty());
}

TEST(GameSetup, NoSteamReadinessCreatesTheSettingsFolder) {
    World world;
    const auto launcher = make_launcher("nosteam", world.platform, world.desktop);
    EXPECT_EQ(world.platform.files.folders, std::set<std::string>{"/ad/DuskPine Launcher"});
    EXPECT_EQ(world.platform.files.files.count(CONFIG), 0U);
}

TEST(GameSetup, ButtonRunsTheEditionsAction) {
    struct Row {
        const char* edition;
        bool installed;
        bool asks_for_file;
    };
    for (const Row row : {Row{"steam", false, false}, Row{"steam", true, false},
                          Row{"nosteam", false, true}, Row{"beta", false, false}}) {
        SCOPED_TRACE(std::string(row.edition) + (row.installed ? " installed" : ""));
        World world;
        if (row.installed)
            world.platform.registry.values[{"Software\\Valve\\Steam\\Apps\\10", "Installed"}] =
                std::uint64_t{1};
        const auto launcher = make_launcher(row.edition, world.platform, world.desktop);
        press_game_button(*launcher);
        if (row.asks_for_file) {
            ASSERT_EQ(world.desktop.dialogs.size(), 1U);
            EXPECT_EQ(world.desktop.dialogs[0].title,
                      QStringLiteral("Selecione o hl.exe do Counter-Strike 1.6"));
            EXPECT_EQ(world.desktop.dialogs[0].filters,
                      (QStringList{QStringLiteral("Half-Life executável (hl.exe)"),
                                   QStringLiteral("Executáveis (*.exe)")}));
            EXPECT_TRUE(world.platform.shell.opened.empty());
        } else {
            EXPECT_TRUE(world.desktop.dialogs.empty());
            EXPECT_EQ(world.platform.shell.opened, std::vector<std::string>{"steam://install/10"});
        }
        EXPECT_TRUE(world.desktop.boxes.empty());
    }
}

TEST(GameSetup, InstallWithoutSteamShowsTheErrorBox) {
    World world;
    world.platform.shell.shell_works = false;
    const auto launcher = make_launcher("steam", world.platform, world.desktop);
    press_game_button(*launcher);
    ASSERT_EQ(world.desktop.boxes.size(), 1U);
    EXPECT_EQ(world.desktop.boxes[0].kind, QStringLiteral("error"));
    EXPECT_EQ(world.desktop.boxes[0].title, QStringLiteral("Steam não encontrado"));
    EXPECT_EQ(world.desktop.boxes[0].message,
              QStringLiteral("Instale ou abra a Steam e tente novamente."));
    // The browser launcher is only for joining a server.
    EXPECT_TRUE(world.platform.shell.browser_opened.empty());
    EXPECT_EQ(launcher->game_button()->text(), QString::fromUtf8(INSTALL));
}

TEST(GameSetup, ChoosingStoresThePathAndMarksTheButton) {
    World world;
    const auto launcher = make_launcher("nosteam", world.platform, world.desktop);
    world.desktop.next_file = QStringLiteral("C:/Usuários/João/cs/hl.exe");
    EXPECT_EQ(launcher->game().choose_nosteam_executable(), "C:/Usuários/João/cs/hl.exe");
    EXPECT_EQ(world.platform.files.files[CONFIG],
              R"({"hl_exe": "C:/Usu\u00e1rios/Jo\u00e3o/cs/hl.exe"})");
    EXPECT_EQ(launcher->game_button()->text(), QStringLiteral("CS 1.6 configurado"));
    EXPECT_EQ(launcher->game_button()->background(), READY);
    EXPECT_GE(launcher->game_button()->sizeHint().width(),
              QFontMetrics(launcher->game_button()->font())
                  .horizontalAdvance(QStringLiteral("CS 1.6 configurado")));
}

TEST(GameSetup, ANewChoiceReplacesTheStoredOne) {
    World world;
    world.add_game();
    world.store(HL_EXE);
    const auto launcher = make_launcher("nosteam", world.platform, world.desktop);
    world.desktop.next_file = QStringLiteral("/outro/hl.exe");
    launcher->game_button()->click();
    EXPECT_EQ(world.platform.files.files[CONFIG], R"({"hl_exe": "/outro/hl.exe"})");
}

TEST(GameSetup, CancellingChangesNothing) {
    World world;
    world.store("/antigo/hl.exe");
    const auto launcher = make_launcher("nosteam", world.platform, world.desktop);
    world.desktop.next_file.clear();
    EXPECT_EQ(launcher->game().choose_nosteam_executable(), std::nullopt);
    EXPECT_EQ(world.platform.files.files[CONFIG], R"({"hl_exe": "/antigo/hl.exe"})");
    EXPECT_EQ(launcher->game_button()->text(), QString::fromUtf8(SELECT));
    EXPECT_EQ(launcher->game_button()->background(), NOT_READY);
    EXPECT_TRUE(world.desktop.boxes.empty());
}

TEST(GameSetup, AFailedStoreShowsWhyAndKeepsEverything) {
    struct Row {
        const char* name;
        bool folder_fails;
    };
    for (const Row row : {Row{"write", false}, Row{"folder", true}}) {
        SCOPED_TRACE(row.name);
        World world;
        world.store("/antigo/hl.exe");
        const auto launcher = make_launcher("nosteam", world.platform, world.desktop);
        if (row.folder_fails)
            world.platform.files.refuse_folders_with = "Permission denied";
        else
            world.platform.files.refuse_writes_with = "No space left on device";
        world.desktop.next_file = QStringLiteral("/novo/hl.exe");

        EXPECT_EQ(launcher->game().choose_nosteam_executable(), std::nullopt);
        ASSERT_EQ(world.desktop.boxes.size(), 1U);
        EXPECT_EQ(world.desktop.boxes[0].kind, QStringLiteral("error"));
        EXPECT_EQ(world.desktop.boxes[0].title, SAVE_FAILED);
        EXPECT_EQ(world.desktop.boxes[0].message, row.folder_fails
                                                      ? QStringLiteral("Permission denied")
                                                      : QStringLiteral("No space left on device"));
        EXPECT_EQ(world.platform.files.files[CONFIG], R"({"hl_exe": "/antigo/hl.exe"})");
        EXPECT_EQ(launcher->game_button()->text(), QString::fromUtf8(SELECT));
        EXPECT_EQ(launcher->game_button()->background(), NOT_READY);
    }
}

} // namespace
} // namespace duskpine
