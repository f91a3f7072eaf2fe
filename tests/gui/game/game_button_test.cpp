// The game button and game setup, driven through a real window over the system's own files in
// a temporary folder, with Steam and the desktop as stand-ins.

#include "gui/game/game_actions.h"
#include "gui/game/game_world.h"
#include "gui/widgets/flat_button.h"
#include "support/table.h"
#include "window/launcher.h"

#include <QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace duskpine {
namespace {

namespace fs = std::filesystem;
using World = testing::GameWorld;

const QColor READY{0x24, 0x48, 0x37};
const QColor NOT_READY{0x44, 0x54, 0x6a};
const QString SAVE_FAILED = QStringLiteral("Não foi possível salvar a configuração");
const char* const INSTALL = "Instalar CS 1.6 pela Steam";
const char* const SELECT = "Selecionar hl.exe";

// APPDATA below a plain file, where no folder can be made.
void appdata_under_a_file(World& w) {
    // The unnamed stream closes at the end of this statement, so `arquivo` is already a finished
    // plain file when APPDATA is pointed below it.
    std::ofstream(fs::u8path(w.platform.path("arquivo"))) << "x";
    w.platform.set_appdata(w.platform.path("arquivo/appdata"));
}

// One start of the window: `arrange` runs before it opens, and `ready` picks the expected colour
// and text. `not_ready_text` is read only when `ready` is false, so in the ready rows it has no
// effect.
struct ReadinessCase {
    const char* name;
    const char* edition;
    std::function<void(World&)> arrange;
    bool ready;
    const char* not_ready_text;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(ReadinessCase)

class GameButtonReadiness : public ::testing::TestWithParam<ReadinessCase> {};

TEST_P(GameButtonReadiness, ShowsTheStartUpAnswer) {
    const ReadinessCase& c = GetParam();
    World world;
    c.arrange(world);
    // Taken after `arrange`, so it holds what the row itself stored. std::nullopt counts as a
    // value here: a start that created a settings file would fail the last comparison just as one
    // that rewrote it would.
    const auto settings_before = world.settings();
    FlatButton* button = world.open(c.edition).game_button();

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
    // The start-up check only reads: the settings file is neither written nor changed.
    EXPECT_EQ(world.settings(), settings_before);
}

// The steam rows turn on the registry value alone: the number 1 and the text " 1 " with its spaces
// are ready, 0 and 2 are not, and a stored game doesn't help. The nosteam and beta rows turn it
// round: a stored path to an existing program counts, and the registry is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, GameButtonReadiness,
    ::testing::Values(
        ReadinessCase{"SteamInstalledNumber", "steam",
                      [](World& w) { w.platform.set_steam_installed(std::uint64_t{1}); }, true,
                      INSTALL},
        ReadinessCase{"SteamInstalledText", "steam",
                      [](World& w) { w.platform.set_steam_installed(std::string(" 1 ")); }, true,
                      INSTALL},
        ReadinessCase{"SteamZero", "steam",
                      [](World& w) { w.platform.set_steam_installed(std::uint64_t{0}); }, false,
                      INSTALL},
        ReadinessCase{"SteamTwo", "steam",
                      [](World& w) { w.platform.set_steam_installed(std::uint64_t{2}); }, false,
                      INSTALL},
        ReadinessCase{
            "SteamOtherAppInstalled", "steam",
            [](World& w) {
                // The value is the accepted number 1, but under app 70, while the install request
                // in these tests names app 10, so another installed app mustn't make the button
                // ready.
                w.platform.registry.values[{"Software\\Valve\\Steam\\Apps\\70", "Installed"}] =
                    std::uint64_t{1};
            },
            false, INSTALL},
        ReadinessCase{"SteamIgnoresStoredGame", "steam", [](World& w) { w.store_game(); }, false,
                      INSTALL},
        ReadinessCase{"NoSteamStoredGameExists", "nosteam", [](World& w) { w.store_game(); }, true,
                      SELECT},
        ReadinessCase{"NoSteamIgnoresRegistry", "nosteam",
                      [](World& w) { w.platform.set_steam_installed(std::uint64_t{1}); }, false,
                      SELECT},
        ReadinessCase{"NoSteamNothingStored", "nosteam", [](World&) {}, false, SELECT},
        ReadinessCase{"NoSteamStoredGameGone", "nosteam", [](World& w) { w.store(w.hl_exe); },
                      false, SELECT},
        // A folder exists under that name, but it isn't a program.
        ReadinessCase{"NoSteamStoredFolder", "nosteam",
                      [](World& w) {
                          fs::create_directories(fs::u8path(w.hl_exe));
                          w.store(w.hl_exe);
                      },
                      false, SELECT},
        ReadinessCase{"NoSteamEmptyFile", "nosteam",
                      [](World& w) {
                          w.platform.add_game(w.hl_exe);
                          w.write_settings("");
                      },
                      false, SELECT},
        ReadinessCase{"NoSteamByteOrderMark", "nosteam",
                      [](World& w) {
                          w.platform.add_game(w.hl_exe);
                          // What follows the three bytes is exactly what `store` would write, and
                          // NoSteamStoredGameExists is ready with it, so the mark alone decides
                          // the answer.
                          w.write_settings("\xEF\xBB\xBF" + settings::encode_settings(w.hl_exe));
                      },
                      false, SELECT},
        ReadinessCase{"NoSteamSettingsFolderCantBeMade", "nosteam",
                      [](World& w) {
                          w.platform.add_game(w.hl_exe);
                          appdata_under_a_file(w);
                      },
                      false, SELECT},
        // Any other edition follows the No-Steam readiness for the button.
        ReadinessCase{"OtherEditionStoredGame", "beta", [](World& w) { w.store_game(); }, true,
                      SELECT},
        ReadinessCase{"OtherEditionIgnoresRegistry", "beta",
                      [](World& w) { w.platform.set_steam_installed(std::uint64_t{1}); }, false,
                      SELECT}),
    duskpine::testing::RowName());

// Looks at the whole folder after both a start and a press, so a stray file under another name
// would be seen too. is_empty throws for a missing path, so the temporary APPDATA folder must
// itself exist.
TEST(GameSetup, SteamEditionNeverTouchesTheSettingsFolder) {
    World world;
    world.open("steam");
    world.press_game_button();
    EXPECT_TRUE(fs::is_empty(fs::u8path(world.platform.appdata)));
}

// The folder is made only once there is something to keep.
TEST(GameSetup, NoEditionsStartMakesTheSettingsFolder) {
    for (const char* edition : {"steam", "nosteam"}) {
        SCOPED_TRACE(edition);
        World world;
        world.open(edition);
        EXPECT_FALSE(fs::exists(fs::u8path(world.platform.appdata + "/DuskPine Launcher")));
        EXPECT_EQ(world.settings(), std::nullopt);
    }
}

// A press follows the edition, not the readiness. `beta` shows the split: its readiness comes from
// the stored game, as in the table above, yet its press asks Steam to install and opens no file
// dialog.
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
            world.platform.set_steam_installed(std::uint64_t{1});
        world.open(row.edition);
        world.press_game_button();
        if (row.asks_for_file) {
            ASSERT_EQ(world.desktop.dialogs.size(), 1U);
            EXPECT_EQ(world.desktop.dialogs[0].title,
                      QStringLiteral("Selecione o hl.exe do Counter-Strike 1.6"));
            // The extra parentheses keep the macro from taking the comma inside the braces as one
            // between its own arguments.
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
    Launcher& launcher = world.open("steam");
    world.press_game_button();
    ASSERT_EQ(world.desktop.boxes.size(), 1U);
    EXPECT_EQ(world.desktop.boxes[0].kind, QStringLiteral("error"));
    EXPECT_EQ(world.desktop.boxes[0].title, QStringLiteral("Steam não encontrado"));
    EXPECT_EQ(world.desktop.boxes[0].message,
              QStringLiteral("Instale ou abra a Steam e tente novamente."));
    // The browser launcher is only for joining a server.
    EXPECT_TRUE(world.platform.shell.browser_opened.empty());
    EXPECT_EQ(launcher.game_button()->text(), QString::fromUtf8(INSTALL));
}

TEST(GameSetup, ChoosingStoresThePathAndMarksTheButton) {
    World world;
    Launcher& launcher = world.open("nosteam");
    world.desktop.next_file = QStringLiteral("C:/Usuários/João/cs/hl.exe");
    // No such file is made in this test, so choosing alone stores the path and marks the button.
    // The start-up check is stricter: a stored path whose program is gone counts as not ready.
    EXPECT_EQ(launcher.game().choose_nosteam_executable(), "C:/Usuários/João/cs/hl.exe");
    EXPECT_EQ(world.settings(), R"({"hl_exe": "C:/Usu\u00e1rios/Jo\u00e3o/cs/hl.exe"})");
    EXPECT_EQ(launcher.game_button()->text(), QStringLiteral("CS 1.6 configurado"));
    EXPECT_EQ(launcher.game_button()->background(), READY);
    EXPECT_GE(launcher.game_button()->sizeHint().width(),
              QFontMetrics(launcher.game_button()->font())
                  .horizontalAdvance(QStringLiteral("CS 1.6 configurado")));
}

// An accented folder, as a Brazilian user's often is, on the way in and out of the file.
TEST(GameSetup, AnAccentedPathIsReadBackByTheNextStart) {
    World world;
    const std::string hl_exe = world.platform.path("Jogos Ção/hl.exe");
    // The program must really exist this time, because the second start checks the stored path and
    // would otherwise show the button as not ready.
    world.platform.add_game(hl_exe);
    world.open("nosteam");
    world.desktop.next_file = QString::fromStdString(hl_exe);
    world.press_game_button();
    // Ç is U+00C7 and ã is U+00E3, escaped in lower-case hex in the file. value_or turns a missing
    // file into an ordinary failed search rather than a read of an empty optional.
    EXPECT_NE(world.settings().value_or("").find("Jogos \\u00c7\\u00e3o"), std::string::npos);

    // open() replaces the first Launcher with a new one over the same platform, so the path has to
    // come from the settings file, with its escapes decoded to the same UTF-8 bytes.
    Launcher& again = world.open("nosteam");
    EXPECT_EQ(again.game_button()->text(), QStringLiteral("CS 1.6 configurado"));
    EXPECT_EQ(again.game().nosteam_executable(), hl_exe);
}

TEST(GameSetup, ANewChoiceReplacesTheStoredOne) {
    World world;
    world.store_game();
    world.open("nosteam");
    world.desktop.next_file = QStringLiteral("/outro/hl.exe");
    world.press_game_button();
    EXPECT_EQ(world.settings(), R"({"hl_exe": "/outro/hl.exe"})");
}

TEST(GameSetup, CancellingChangesNothing) {
    World world;
    world.store("/antigo/hl.exe");
    Launcher& launcher = world.open("nosteam");
    // An empty file name plays the cancelled dialog, which is told apart from a failure:
    // std::nullopt comes back, but no error box appears.
    world.desktop.next_file.clear();
    EXPECT_EQ(launcher.game().choose_nosteam_executable(), std::nullopt);
    EXPECT_EQ(world.settings(), R"({"hl_exe": "/antigo/hl.exe"})");
    EXPECT_EQ(launcher.game_button()->text(), QString::fromUtf8(SELECT));
    EXPECT_EQ(launcher.game_button()->background(), NOT_READY);
    EXPECT_TRUE(world.desktop.boxes.empty());
}

// Each store fails on the real file system, and the box shows the system's reason: what the
// system says when asked the same thing directly.
TEST(GameSetup, AFailedStoreShowsWhyAndKeepsEverything) {
    // A row's steps run in this order: `before_start`, the window's start, `before_choice` unless
    // it is null, the choice, then `same_request`. The last repeats the failing step directly on
    // the file services, so the expected message is in this system's own words.
    struct Row {
        const char* name;
        std::function<void(World&)> before_start;
        std::function<void(World&)> before_choice;
        std::function<platform::Outcome(World&)> same_request;
    };
    // 28 bytes, which sets the limit in WriteFails. The path has no program behind it, so the
    // button is not ready before the choice and must still be so after the failed store.
    const std::string earlier = R"({"hl_exe": "/antigo/hl.exe"})";
    const std::vector<Row> table = {
        {"SettingsFileIsAFolder",
         [](World& w) { fs::create_directories(fs::u8path(w.platform.settings_file())); }, nullptr,
         [](World& w) {
             return w.platform.services.files.replace(w.platform.settings_file(), "{}");
         }},
        // The settings folder is worked out once, at start-up.
        {"FolderCantBeMade",
         [&](World& w) {
             w.write_settings(earlier);
             appdata_under_a_file(w);
         },
         nullptr,
         [](World& w) {
             return w.platform.services.files.create_folders(
                 w.platform.path("arquivo/appdata/DuskPine Launcher"));
         }},
#ifndef _WIN32
        // The new file is written beside the earlier one and can't grow past the limit, so
        // only a store that writes over the earlier file in place would lose it.
        {"WriteFails", [&](World& w) { w.write_settings(earlier); }, nullptr,
         [](World& w) {
             return w.platform.services.files.replace(w.platform.settings_file(),
                                                      std::string(4096, ' '));
         }},
#endif
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        World world;
        row.before_start(world);
        const auto settings_before = world.settings();
        Launcher& launcher = world.open("nosteam");
        if (row.before_choice)
            row.before_choice(world);
        // With this 52-character path the settings come to 66 bytes, more than the 28 already
        // stored and past the limit of 32 in WriteFails, so the write can't finish.
        world.desktop.next_file =
            QStringLiteral("/novo/a/much/longer/path/than/the/earlier/one/hl.exe");

        std::optional<std::string> chosen;
        std::string reason;
        {
#ifndef _WIN32
            // Empty for the other rows. Where set, it lasts to the end of this block, so it covers
            // the choice and the repeated request but is gone before the checks, whose own output
            // it might otherwise cut.
            std::optional<testing::FileSizeLimit> limit;
            if (std::string(row.name) == "WriteFails")
                limit.emplace(earlier.size() + 4);
#endif
            chosen = launcher.game().choose_nosteam_executable();
            const platform::Outcome same = row.same_request(world);
            // If the same request succeeded, the row would have set up no failure and there would
            // be no reason to compare with the box.
            ASSERT_FALSE(same);
            reason = same.error();
        }
        EXPECT_EQ(chosen, std::nullopt);
        ASSERT_EQ(world.desktop.boxes.size(), 1U);
        EXPECT_EQ(world.desktop.boxes[0].kind, QStringLiteral("error"));
        EXPECT_EQ(world.desktop.boxes[0].title, SAVE_FAILED);
        EXPECT_EQ(world.desktop.boxes[0].message, QString::fromStdString(reason));
        EXPECT_EQ(world.settings(), settings_before);
        EXPECT_EQ(launcher.game_button()->text(), QString::fromUtf8(SELECT));
        EXPECT_EQ(launcher.game_button()->background(), NOT_READY);
    }
}

TEST(GameSetup, WithNowhereToKeepTheChoiceTheBoxSaysSoInPortuguese) {
    World world;
    Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    // Built directly, since open() has no way to pass the std::nullopt that stands for having no
    // settings place. world.launcher stays null, so helpers such as press_game_button can't be
    // used. Being declared after `world`, the window goes before the services and the desktop it
    // works with.
    Launcher launcher(Edition::nosteam, endpoint, world.platform.services, std::nullopt,
                      world.desktop);
    world.desktop.next_file = QString::fromStdString(world.hl_exe);
    world.platform.add_game(world.hl_exe);

    EXPECT_EQ(launcher.game().choose_nosteam_executable(), std::nullopt);
    ASSERT_EQ(world.desktop.boxes.size(), 1U);
    EXPECT_EQ(world.desktop.boxes[0].title, SAVE_FAILED);
    EXPECT_EQ(world.desktop.boxes[0].message,
              QStringLiteral("Nenhuma pasta de configurações foi encontrada: defina APPDATA ou a "
                             "pasta pessoal (HOME)."));
}

} // namespace
} // namespace duskpine
