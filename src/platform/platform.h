#pragma once

// The operating-system services that the launcher needs, behind small interfaces so that the
// game logic runs and is tested wherever a service is missing. Plain C++: no Qt types. Every
// text and path is UTF-8; the Windows implementation converts to UTF-16 at the system calls.

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace duskpine::platform {

// The system's own description of a refusal, in the user's language where it has one.
using duskpine::fail;
using duskpine::Outcome;
template <typename T> using Result = duskpine::Result<T>;

class Environment {
public:
    virtual ~Environment() = default;
    // std::nullopt when the variable is absent; an empty string when it is set but empty.
    virtual std::optional<std::string> variable(const std::string& name) const = 0;
    virtual std::string home_folder() const = 0;
    // The running executable's file name, without the folders above it.
    virtual std::string executable_name() const = 0;
};

// A number (DWORD or QWORD) or a text (REG_SZ).
using RegistryValue = std::variant<std::uint64_t, std::string>;

class Registry {
public:
    virtual ~Registry() = default;
    // A value under HKEY_CURRENT_USER, e.g. key "Software\\Valve\\Steam\\Apps\\10", value
    // "Installed". std::nullopt when the key or value is missing, unreadable or of another type.
    // Safe to call from any thread.
    virtual std::optional<RegistryValue> read_current_user(const std::string& key,
                                                           const std::string& value) const = 0;
    // Whether a read may take long enough to be worth a worker thread (a large file read whole).
    virtual bool slow() const { return false; }
};

class Shell {
public:
    virtual ~Shell() = default;
    // Opens a URI with the handler registered for its scheme; fails when there is none.
    virtual Outcome open_uri(const std::string& uri) = 0;
    // Hands a URI to the web-browser launcher; fails when no browser took it.
    virtual Outcome open_in_browser(const std::string& uri) = 0;
};

class Processes {
public:
    virtual ~Processes() = default;
    // Starts `program` with `arguments` (not including the program itself) in
    // `working_folder`, without a shell and without waiting; the process outlives the launcher.
    virtual Outcome start(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& working_folder) = 0;
};

// Why a file's content wasn't read.
enum class ReadError {
    missing,    // nothing at that path (or a folder above it is missing)
    too_large,  // more than the bound asked for
    not_a_file, // a folder, a FIFO, a device: only regular files are read
    failed,     // anything else the system refused
};

// A file's whole content, or why there is none.
class [[nodiscard]] FileRead {
public:
    FileRead(std::string bytes) : bytes_(std::move(bytes)) {}
    FileRead(ReadError error) : error_(error) {}

    bool has_value() const { return bytes_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const std::string& operator*() const& { return *bytes_; }
    std::string&& operator*() && { return *std::move(bytes_); }
    const std::string* operator->() const { return &*bytes_; }
    // Meaningful only when there is no content.
    ReadError error() const { return error_; }
    // Compares the content like std::optional does: equal to std::nullopt when there is none.
    template <typename T> friend bool operator==(const FileRead& read, const T& other) {
        return read.bytes_ == other;
    }

private:
    std::optional<std::string> bytes_;
    ReadError error_ = ReadError::failed;
};

// An exclusive hold on a file's lock, across processes; let go when destroyed.
class FileLock {
public:
    FileLock() = default;
    virtual ~FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
};

class Files {
public:
    virtual ~Files() = default;
    virtual bool is_regular_file(const std::string& path) const = 0;
    // Creates a folder and any missing parents; an existing folder is not an error.
    virtual Outcome create_folders(const std::string& path) = 0;
    // The program's own files and Steam's are small; one this long is damaged.
    static constexpr std::size_t MAX_READ_BYTES = std::size_t{16} * 1024 * 1024;
    // Above this, reading and making sense of a file is worth a worker thread rather than the
    // UI thread's time.
    static constexpr std::uint64_t LARGE_BYTES = std::uint64_t{256} * 1024;
    // The whole content of a regular file, or why not: a file that holds more than `max_bytes`
    // is never read whole, and a FIFO in its place never blocks.
    virtual FileRead read(const std::string& path, std::size_t max_bytes) const = 0;
    FileRead read(const std::string& path) const { return read(path, MAX_READ_BYTES); }
    // The size of a regular file, or why there is none; nothing is read.
    virtual Result<std::uint64_t> size(const std::string& path) const = 0;
    // Replaces the file's content atomically: written to a new file beside it (never in the
    // current folder), then renamed over it, so a failed write leaves the earlier content in
    // place, and a link in its place is replaced, its target untouched.
    virtual Outcome replace(const std::string& path, const std::string& bytes) = 0;
    // Holds the lock file `path` (made when missing, its folder too), waiting at most `wait_ms`
    // while another holds it; nullptr when it can't be had in that time, or where files have no
    // locks (a stand-in). The lock only keeps out those that ask for it too.
    virtual std::unique_ptr<FileLock> lock(const std::string& path, int wait_ms);
};

// The services of one running system. Tests build one from fakes.
struct Platform {
    Environment& environment;
    Registry& registry;
    Shell& shell;
    Processes& processes;
    Files& files;
};

// The services of the system the program runs on. `argv0` is main's argv[0]: where the system
// has no better source of the executable's name (POSIX), its last component is that name.
Platform& system_platform(const char* argv0);
// The system's files alone, for the parts that need nothing else of it.
Files& system_files();

// Whether this session's bus has an address: DBUS_SESSION_BUS_ADDRESS, or a socket `bus` of the
// user's own in XDG_RUNTIME_DIR, where the bus libraries look. Without one, a connection to the
// session bus would start a bus of its own (dbus-launch and a dbus-daemon) that outlives us.
// Always false on Windows, which has no session bus.
bool session_bus_known();

// The folder part of a path (everything before the last separator; both / and \ count on
// Windows), or an empty text when the path has no folder part.
std::string parent_folder(const std::string& path);
// `folder` and `name` joined by the system's separator.
std::string join_path(const std::string& folder, const std::string& name);

} // namespace duskpine::platform
