#pragma once

// The POSIX services (Linux and macOS). Plain C++17 on the C library: no Qt. Tests build
// these directly, with their own home folder and waiting bound.

#include "platform/platform.h"

#include <chrono>

namespace duskpine::platform::posix {

class PosixEnvironment final : public Environment {
public:
    explicit PosixEnvironment(std::string argv0) : argv0_(std::move(argv0)) {}
    std::optional<std::string> variable(const std::string& name) const override;
    // HOME when set and not empty, otherwise the user database's entry.
    std::string home_folder() const override;
    std::string executable_name() const override;

private:
    std::string argv0_;
};

// Steam's registry.vdf under the home folder: ~/.steam, then the Flatpak Steam's, or on
// macOS ~/Library/Application Support/Steam. The first file that holds the value answers.
class VdfRegistry final : public Registry {
public:
    explicit VdfRegistry(const Environment& environment) : environment_(environment) {}
    std::optional<RegistryValue> read_current_user(const std::string& key,
                                                   const std::string& value) const override;
    // When one of the candidate files is large.
    bool slow() const override;
    std::vector<std::string> candidate_files() const;

private:
    const Environment& environment_;
};

// What became of a program that was started and waited for, up to a bound.
struct Waited {
    int spawn_error = 0; // errno of a failed start; 0 when it started
    bool still_running = false;
    int exit_status = -1; // the exit code when it ended by itself, -1 when killed by a signal
};

// Starts `argv` (found on PATH when `argv[0]` has no slash) without a shell, in a new
// session, and waits for its end up to `bound`. A program still running then is left to run
// and reaped when it ends.
Waited spawn_and_wait(const std::vector<std::string>& argv, std::chrono::milliseconds bound);

// xdg-open (macOS: open) for URIs; BROWSER, then the usual browsers, for the browser launcher.
// Both wait up to `bound` for the opener's exit status, so "no handler" reads as a failure.
class PosixShell final : public Shell {
public:
    explicit PosixShell(const Environment& environment,
                        std::chrono::milliseconds bound = std::chrono::seconds(5))
        : environment_(environment), bound_(bound) {}
    Outcome open_uri(const std::string& uri) override;
    Outcome open_in_browser(const std::string& uri) override;

    // The browser commands to try for `uri`, in order, each as an argument list.
    std::vector<std::vector<std::string>> browser_commands(const std::string& uri) const;

private:
    const Environment& environment_;
    std::chrono::milliseconds bound_;
};

// posix_spawn in a new session and its own working folder; never waited for, reaped by a
// helper thread when it ends so that no zombie is left.
class PosixProcesses final : public Processes {
public:
    Outcome start(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& working_folder) override;
};

class PosixFiles final : public Files {
public:
    bool is_regular_file(const std::string& path) const override;
    Outcome create_folders(const std::string& path) override;
    using Files::read;
    FileRead read(const std::string& path, std::size_t max_bytes) const override;
    Result<std::uint64_t> size(const std::string& path) const override;
    // Written to a temporary file beside `path`, flushed to disk, then renamed over it.
    Outcome replace(const std::string& path, const std::string& bytes) override;
    // flock on the lock file, never through a link.
    std::unique_ptr<FileLock> lock(const std::string& path, int wait_ms) override;
};

// The system's description of an errno value.
std::string describe_error(int error);

} // namespace duskpine::platform::posix
