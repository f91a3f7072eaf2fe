#pragma once

// The window over the system's own files and processes in a temporary folder, with Steam and
// the desktop as stand-ins: what the game tests arrange and look at.

#include "core/settings/config.h"
#include "gui/game/game_actions.h"
#include "gui/widgets/flat_button.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace duskpine::testing {

struct GameWorld {
    TestPlatform platform;
    FakeDesktop desktop;
    std::unique_ptr<Launcher> launcher;
    const std::string hl_exe = platform.path("jogos/cs16/hl.exe");

    Launcher& open(const char* edition) {
        Endpoint endpoint;
        // Nothing listens there: the start-up fetch fails at once, on loopback.
        endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
        launcher =
            std::make_unique<Launcher>(edition_of(edition), endpoint, platform.services, desktop);
        return *launcher;
    }

    // The settings file's bytes; std::nullopt when there is no such file.
    std::optional<std::string> settings() const {
        const auto path = std::filesystem::u8path(platform.settings_file());
        if (!std::filesystem::is_regular_file(path))
            return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void write_settings(const std::string& bytes) const {
        const auto path = std::filesystem::u8path(platform.settings_file());
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void store(const std::string& path) const { write_settings(settings::encode_settings(path)); }
    void store_game(const std::string& path) const {
        platform.add_game(path);
        store(path);
    }
    void store_game() const { store_game(hl_exe); }
    void remove(const std::string& path) const {
        std::filesystem::remove_all(std::filesystem::u8path(path));
    }

    // Joins and waits for the attempt to end: the openers and the game's start run on a worker.
    void join(const server_list::ServerRecord& server) {
        QSignalSpy ended(&launcher->game(), &GameActions::join_finished);
        launcher->game().connect(server);
        if (ended.isEmpty()) {
            ASSERT_TRUE(ended.wait(duskpine::testing::EVENT_WAIT_MS));
        }
        ASSERT_EQ(ended.count(), 1);
        EXPECT_FALSE(launcher->game().joining());
    }
    // Presses the game button and waits for what it started: Steam's install request runs on a
    // worker, the No-Steam file dialog at once.
    void press_game_button() {
        QSignalSpy installed(&launcher->game(), &GameActions::install_finished);
        launcher->game_button()->click();
        if (launcher->game().installing()) {
            ASSERT_TRUE(installed.wait(duskpine::testing::EVENT_WAIT_MS));
        }
    }
};

} // namespace duskpine::testing
