// The POSIX environment, Steam's registry file, and the choice of the system's services.

#include "platform/posix/posix_platform.h"

#include "platform/registry_vdf.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace duskpine::platform {

namespace posix {

std::string describe_error(int error) {
    return std::generic_category().message(error);
}

// A variable that is set but empty comes back as an empty string; only an unset one gives nullopt.
std::optional<std::string> PosixEnvironment::variable(const std::string& name) const {
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::string PosixEnvironment::home_folder() const {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // getpwuid_r, as the UI thread isn't the only one that may look users up.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no limit, and 16384 bytes are used then. An entry
    // too big for the buffer makes getpwuid_r fail, and the home folder comes back empty.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, so both are tested. `pw_dir` points into
    // `buffer`, and the return copies it before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string PosixEnvironment::executable_name() const {
    const auto slash = argv0_.find_last_of('/');
    // "/opt/bin/game" gives "game"; a name without a slash is returned whole.
    return slash == std::string::npos ? argv0_ : argv0_.substr(slash + 1);
}

std::vector<std::string> VdfRegistry::candidate_files() const {
    const std::string home = environment_.home_folder();
    if (home.empty())
        return {};
#ifdef __APPLE__
    return {home + "/Library/Application Support/Steam/registry.vdf"};
#else
    return {home + "/.steam/registry.vdf",
            home + "/.var/app/com.valvesoftware.Steam/.steam/registry.vdf"};
#endif
}

bool VdfRegistry::slow() const {
    PosixFiles files;
    for (const std::string& path : candidate_files()) {
        // A file whose size can't be had, such as a missing one, doesn't count as large.
        if (const auto size = files.size(path); size && *size > Files::LARGE_BYTES)
            return true;
    }
    return false;
}

std::optional<RegistryValue> VdfRegistry::read_current_user(const std::string& key,
                                                            const std::string& value) const {
    PosixFiles files;
    for (const std::string& path : candidate_files()) {
        const auto text = files.read(path);
        if (!text)
            continue;
        // Every value in the file is a quoted string, numbers included.
        if (auto found = vdf::read_current_user(*text, key, value))
            return RegistryValue(std::move(*found));
    }
    return std::nullopt;
}

} // namespace posix

bool session_bus_known() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative folder would be resolved against the working folder, so it counts as no bus.
    if (!runtime || *runtime != '/')
        return false;
    struct stat status {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &status) == 0 &&
           S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}

Files& system_files() {
    static posix::PosixFiles files;
    return files;
}

Platform& system_platform(const char* argv0) {
    // `registry` and `shell` keep a reference to `environment`, so it must be built before them.
    // The statics are built once: `argv0` counts on the first call and is ignored later.
    static posix::PosixEnvironment environment(argv0 ? argv0 : "");
    static posix::VdfRegistry registry(environment);
    static posix::PosixShell shell(environment);
    static posix::PosixProcesses processes;
    static Platform platform{environment, registry, shell, processes, system_files()};
    return platform;
}

} // namespace duskpine::platform
