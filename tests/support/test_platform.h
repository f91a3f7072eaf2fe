#pragma once

// The system's own environment, files and processes for tests that drive the window; only
// Steam is a stand-in: its registry record and the handlers of its URIs. Each object has a
// temporary folder of its own, which is also the user's APPDATA while the object lives.

#include "support/fakes.h"

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include "platform/posix/test_helpers.h"
#endif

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
};

class TestPlatform {
public:
    TestPlatform();
    ~TestPlatform();
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

    // `name` (UTF-8, with / between folders) inside the temporary folder.
    std::string path(const std::string& name) const;
    // Where the No-Steam edition keeps the chosen hl.exe.
    std::string settings_file() const;
    // A program at `path` (its folders made first) that the system runs and that ends at once,
    // standing in for hl.exe.
    void add_game(const std::string& path) const;
    // Steam's record of whether the game is installed.
    void set_steam_installed(const platform::RegistryValue& value);
    // Points APPDATA somewhere else until the object's end.
    void set_appdata(const std::string& folder);

    const std::string root;
    const std::string appdata;
    FakeRegistry registry;
    FakeShell shell;
    RecordedProcesses processes;
    platform::Platform services;

private:
    std::optional<QByteArray> old_appdata_;
};

#ifndef _WIN32
using posix::FileSizeLimit;
#endif

} // namespace duskpine::testing
