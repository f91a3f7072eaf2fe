// Starting programs without a shell: the game (not waited for) and the URI openers (waited for
// up to a bound, so their exit status tells whether a handler took the URI).

#include "base/text.h"
#include "platform/posix/posix_platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace duskpine::platform::posix {

namespace {

// Reaps `pid` when it ends, so that a child we don't wait for leaves no zombie behind.
void reap_later(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until the launcher ends.
    }
}

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawnattr_init(&attributes_);
        ::posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0, or the errno that keeps the child from being set up.
    int prepare(const std::string& working_folder) {
        // Its own session: no terminal hang-up or Ctrl+C aimed at the launcher reaches it.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
        flags |= POSIX_SPAWN_SETSID;
#else
        flags |= POSIX_SPAWN_SETPGROUP;
#endif
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int e = ::posix_spawnattr_setflags(&attributes_, flags))
            return e;
        if (int e = ::posix_spawnattr_setsigmask(&attributes_, &none))
            return e;
        if (int e = ::posix_spawnattr_setsigdefault(&attributes_, &all))
            return e;
        if (int e = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null",
                                                       O_RDONLY, 0))
            return e;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        if (int e = ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1))
            return e;
#endif
        if (!working_folder.empty()) {
            if (has_nul(working_folder))
                return EINVAL;
            if (int e = ::posix_spawn_file_actions_addchdir_np(&actions_, working_folder.c_str()))
                return e;
        }
        return 0;
    }

    // 0 and the child's id, or the errno of the refusal: glibc and macOS report a failed exec
    // or chdir of the child here.
    int spawn(const std::vector<std::string>& argv, bool search_path, pid_t& pid) {
        std::vector<char*> pointers;
        for (const std::string& argument : argv) {
            if (has_nul(argument))
                return EINVAL;
            pointers.push_back(const_cast<char*>(argument.c_str()));
        }
        pointers.push_back(nullptr);
        return search_path ? ::posix_spawnp(&pid, pointers[0], &actions_, &attributes_,
                                            pointers.data(), environ)
                           : ::posix_spawn(&pid, pointers[0], &actions_, &attributes_,
                                           pointers.data(), environ);
    }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

int start_child(const std::vector<std::string>& argv, bool search_path,
                const std::string& working_folder, pid_t& pid) {
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    SpawnSetup setup;
    if (int error = setup.prepare(working_folder))
        return error;
    return setup.spawn(argv, search_path, pid);
}

} // namespace

Waited spawn_and_wait(const std::vector<std::string>& argv, std::chrono::milliseconds bound) {
    Waited waited;
    pid_t pid = 0;
    const bool search = !argv.empty() && argv[0].find('/') == std::string::npos;
    waited.spawn_error = start_child(argv, search, {}, pid);
    if (waited.spawn_error != 0)
        return waited;

    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            waited.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return waited;
        }
        if (ended == -1 && errno != EINTR)
            return waited; // already reaped elsewhere: its status is unknown
        if (std::chrono::steady_clock::now() >= deadline) {
            waited.still_running = true;
            reap_later(pid);
            return waited;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

Outcome PosixProcesses::start(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& working_folder) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t pid = 0;
    // The program is a path as the user chose it, never looked up on PATH.
    if (int error = start_child(argv, false, working_folder, pid))
        return fail(describe_error(error));
    reap_later(pid);
    return Outcome::success();
}

namespace {

#ifdef __APPLE__
constexpr const char* URI_OPENER = "open";
#else
constexpr const char* URI_OPENER = "xdg-open";
#endif

bool took_it(const Waited& waited) {
    return waited.spawn_error == 0 && (waited.still_running || waited.exit_status == 0);
}

} // namespace

Outcome PosixShell::open_uri(const std::string& uri) {
    // A leading '-' would be read as an option of the opener.
    if (uri.empty() || uri.front() == '-')
        return fail(describe_error(EINVAL));
    const Waited waited = spawn_and_wait({URI_OPENER, uri}, bound_);
    if (waited.spawn_error != 0)
        return fail(describe_error(waited.spawn_error));
    if (!took_it(waited))
        return fail(std::string(URI_OPENER) + " exited with status " +
                    std::to_string(waited.exit_status));
    return Outcome::success();
}

std::vector<std::vector<std::string>> PosixShell::browser_commands(const std::string& uri) const {
    std::vector<std::vector<std::string>> commands;
    // BROWSER lists commands separated by ':'; a "%s" in one marks where the URI goes.
    for (const std::string& entry : split(environment_.variable("BROWSER").value_or(""), ":")) {
        std::vector<std::string> words = split(entry, " \t");
        if (words.empty())
            continue;
        bool placed = false;
        for (std::string& word : words) {
            for (auto at = word.find("%s"); at != std::string::npos; at = word.find("%s", at)) {
                word.replace(at, 2, uri);
                at += uri.size();
                placed = true;
            }
        }
        if (!placed)
            words.push_back(uri);
        commands.push_back(std::move(words));
    }
    for (const char* browser : {"x-www-browser", "sensible-browser", "firefox", "chromium"})
        commands.push_back({browser, uri});
    return commands;
}

Outcome PosixShell::open_in_browser(const std::string& uri) {
    if (uri.empty() || uri.front() == '-')
        return fail(describe_error(EINVAL));
    for (const auto& command : browser_commands(uri))
        if (took_it(spawn_and_wait(command, bound_)))
            return Outcome::success();
    return fail("no web browser took the URI");
}

} // namespace duskpine::platform::posix
