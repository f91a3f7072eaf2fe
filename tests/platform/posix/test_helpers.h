#pragma once

// Helpers for the tests that use the real POSIX services: temporary folders, environment
// variables set for one test, small files and scripts, and a look at our child processes.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace duskpine::testing::posix {

// No file of this process may grow past `bytes` while it lives: a write that fails half-way,
// which even root meets.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : old_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int);
};

// A fresh folder under TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/duskpine-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() { remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    static void remove_all(const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return;
        if (S_ISDIR(info.st_mode)) {
            if (DIR* dir = ::opendir(path.c_str())) {
                while (const dirent* entry = ::readdir(dir)) {
                    const std::string name = entry->d_name;
                    if (name != "." && name != "..")
                        remove_all(path + '/' += name);
                }
                ::closedir(dir);
            }
            ::rmdir(path.c_str());
        } else {
            ::unlink(path.c_str());
        }
    }
    std::string path_;
};

// Sets (or with std::nullopt removes) an environment variable until the end of the scope.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

inline std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void make_folder(const std::string& path) {
    ::mkdir(path.c_str(), 0755);
}

// A shell script, executable.
inline void write_script(const std::string& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body + "\n", 0755);
}

// Polls `done` until it holds or `limit` passes; the limit only keeps a broken build from
// hanging, it measures nothing.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The ids of this process's children that have ended but were never reaped.
inline std::vector<int> zombie_children() {
    std::vector<int> zombies;
    const int self = static_cast<int>(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return zombies;
    while (const dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        const auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        if (!stat)
            continue;
        // "pid (name) S ppid ...": the name may hold spaces, so read after the last ')'.
        const auto close = stat->rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat->substr(close + 1));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        if (parent == self && state == 'Z')
            zombies.push_back(pid);
    }
    ::closedir(proc);
    return zombies;
}

// The fake game's record: working folder, session, then its arguments.
struct GameRecord {
    std::string working_folder;
    bool session_leader = false;
    std::vector<std::string> arguments;
};

inline std::optional<GameRecord> read_game_record(const std::string& path) {
    const auto bytes = read_file(path);
    if (!bytes)
        return std::nullopt;
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (auto nul = bytes->find('\0'); nul != std::string::npos;
         start = nul + 1, nul = bytes->find('\0', start))
        fields.push_back(bytes->substr(start, nul - start));
    if (fields.size() < 2)
        return std::nullopt;
    return GameRecord{fields[0], fields[1] == "session-leader",
                      std::vector<std::string>(fields.begin() + 2, fields.end())};
}

} // namespace duskpine::testing::posix
