#pragma once

// The system's own environment, files and processes (POSIX) for tests that drive the window;
// only Steam is a stand-in: its registry record and the handlers of its URIs. Each object has a
// temporary folder of its own, which is also the user's APPDATA while the object lives.

#include "platform/posix/posix_platform.h"
#include "platform/posix/test_helpers.h"
#include "support/fakes.h"

#include <string>
#include <vector>

namespace duskpine::testing {

// Starts programs on the system, and lists each start the system accepted, so that a test also
// sees what wasn't started.
class RecordedProcesses final : public platform::Processes {
public:
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        std::string working_folder;
    };
    std::vector<Start> started;

    platform::Outcome start(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& working_folder) override;

private:
    platform::posix::PosixProcesses system_;
};

struct TestPlatform {
    posix::TempDir root;
    std::string appdata = root / "appdata";
    posix::ScopedVariable appdata_variable{"APPDATA", appdata};
    platform::posix::PosixEnvironment environment{"duskpine-launcher"};
    FakeRegistry registry;
    FakeShell shell;
    RecordedProcesses processes;
    platform::posix::PosixFiles files;
    platform::Platform services{environment, registry, shell, processes, files};

    TestPlatform();

    // `name` inside the temporary folder.
    std::string path(const std::string& name) const { return root / name; }
    // Where the No-Steam edition keeps the chosen hl.exe.
    std::string settings_file() const { return appdata + "/DuskPine Launcher/config.json"; }
    // A program at `path` (its folders made first) that the system runs and that exits at once,
    // standing in for hl.exe.
    void add_game(const std::string& path) const;
    // Steam's record that the game is installed, or any other value of it.
    void set_steam_installed(const platform::RegistryValue& value);
};

} // namespace duskpine::testing
