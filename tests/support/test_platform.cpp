/*
 * Gives a test the real environment, files and processes beside a fake registry and shell.
 * Constructing a TestPlatform makes its folder and redirects APPDATA into it; destroying it puts
 * the variable back and deletes the folder. APPDATA belongs to the whole process, so objects that
 * overlap share it and must end in the reverse order of their creation.
 */
#include "support/test_platform.h"

#include "core/game/steam.h"

#include <QtGlobal>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace duskpine::testing {

namespace {

namespace fs = std::filesystem;

platform::Platform& host() {
    return platform::system_platform(nullptr);
}

std::string fresh_folder() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = base / ("duskpine-" + std::to_string(random()));
        std::error_code error;
        // False also means that the name already exists, so a folder of another run is never
        // adopted; another random name is tried, up to 100 times.
        if (fs::create_directory(folder, error))
            return folder.u8string();
    }
    throw std::runtime_error("no temporary folder could be made");
}

} // namespace

platform::Outcome RecordedProcesses::start(const std::string& program,
                                           const std::vector<std::string>& arguments,
                                           const std::string& working_folder) {
    platform::Outcome outcome = host().processes.start(program, arguments, working_folder);
    if (outcome)
        started.push_back({program, arguments, working_folder});
    return outcome;
}

// Members are initialised in the order the class declares them: root has to stay before appdata,
// which is built from it.
TestPlatform::TestPlatform()
    : root(fresh_folder()), appdata(root + "/appdata"), services{host().environment, registry,
                                                                 shell, processes, host().files} {
    fs::create_directory(fs::u8path(appdata));
    // Has to be read before set_appdata() overwrites it. Left without a value when the variable
    // was unset, so the destructor can tell unset from empty.
    if (qEnvironmentVariableIsSet("APPDATA"))
        old_appdata_ = qgetenv("APPDATA");
    set_appdata(appdata);
}

TestPlatform::~TestPlatform() {
    if (old_appdata_)
        qputenv("APPDATA", *old_appdata_);
    else
        qunsetenv("APPDATA");
    // With an error code remove_all reports a file it can't delete instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(fs::u8path(root), ignored);
}

std::string TestPlatform::path(const std::string& name) const {
    return root + "/" + name;
}

std::string TestPlatform::settings_file() const {
    // Built from the folder made at construction, so it doesn't follow a later set_appdata().
    return appdata + "/DuskPine Launcher/config.json";
}

void TestPlatform::add_game(const std::string& path) const {
    const fs::path game = fs::u8path(path);
    fs::create_directories(game.parent_path());
#ifdef _WIN32
    // Any small program of the system's own that ends at once, whatever its arguments.
    fs::copy_file(fs::u8path(qEnvironmentVariable("SystemRoot").toStdString()) / "System32" /
                      "hostname.exe",
                  game, fs::copy_options::overwrite_existing);
#else
    if (!host().files.replace(path, "#!/bin/sh\nexit 0\n"))
        throw std::runtime_error("the stand-in game could not be written: " + path);
    // Replaces the file's mode with 0744; without the owner's execute bit the system would refuse
    // to start the script.
    fs::permissions(game, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
#endif
}

void TestPlatform::set_steam_installed(const platform::RegistryValue& value) {
    registry.values[{game::STEAM_APP_KEY, game::STEAM_INSTALLED_VALUE}] = value;
}

void TestPlatform::set_appdata(const std::string& folder) {
    qputenv("APPDATA", QByteArray::fromStdString(folder));
}

} // namespace duskpine::testing
