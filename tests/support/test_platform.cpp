#include "support/test_platform.h"

#include "core/game/steam.h"

#include <filesystem>

namespace duskpine::testing {

platform::Outcome RecordedProcesses::start(const std::string& program,
                                           const std::vector<std::string>& arguments,
                                           const std::string& working_folder) {
    platform::Outcome outcome = system_.start(program, arguments, working_folder);
    if (outcome)
        started.push_back({program, arguments, working_folder});
    return outcome;
}

TestPlatform::TestPlatform() {
    posix::make_folder(appdata);
}

void TestPlatform::add_game(const std::string& path) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    posix::write_script(path, "exit 0");
}

void TestPlatform::set_steam_installed(const platform::RegistryValue& value) {
    registry.values[{game::STEAM_APP_KEY, game::STEAM_INSTALLED_VALUE}] = value;
}

} // namespace duskpine::testing
