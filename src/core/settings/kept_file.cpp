/*
 * Reads, locks and replaces whole files by name in one folder, returning failures as values.
 * Member functions first turn the name into a path, then pass it to the free functions or straight
 * to the platform layer. When the folder is unknown they stop before touching any file.
 */
#include "core/settings/kept_file.h"

#include <utility>

namespace duskpine::settings {

platform::FileRead read_kept(const platform::Files& files, const std::string& path,
                             std::size_t max_bytes) {
    // The platform's read keeps every rule: regular files only, bounded, never blocking.
    return files.read(path, max_bytes);
}

platform::FileRead read_kept(const platform::Files& files, const std::string& folder,
                             const char* name, std::size_t max_bytes) {
    return read_kept(files, platform::join_path(folder, name), max_bytes);
}

// `failed` leaves the switch and shares the final return, so a value outside the listed cases also
// ends as `unreadable`.
FailureKind kind_of(platform::ReadError error) {
    switch (error) {
    case platform::ReadError::missing:
        return FailureKind::not_found;
    case platform::ReadError::too_large:
        return FailureKind::too_large;
    case platform::ReadError::not_a_file:
        return FailureKind::not_a_file;
    case platform::ReadError::failed:
        break;
    }
    return FailureKind::unreadable;
}

Outcome write_kept(platform::Files& files, const std::string& path, const std::string& bytes) {
    // A path with no folder part skips this step; otherwise the folders must exist before the file
    // is put there, and a failure here leaves the old file untouched.
    if (const std::string folder = platform::parent_folder(path); !folder.empty()) {
        if (const Outcome made = files.create_folders(folder); !made)
            return fail(FailureKind::write_failed, made.error());
    }
    if (const Outcome replaced = files.replace(path, bytes); !replaced)
        return fail(FailureKind::write_failed, replaced.error());
    return Outcome::success();
}

Outcome write_kept(platform::Files& files, const std::string& folder, const char* name,
                   const std::string& bytes) {
    return write_kept(files, platform::join_path(folder, name), bytes);
}

KeptFiles::KeptFiles(platform::Files& files, std::optional<std::string> folder)
    : files_(files), folder_(std::move(folder)) {}

std::optional<std::string> KeptFiles::path_of(const std::string& name) const {
    if (!folder_)
        return std::nullopt;
    return platform::join_path(*folder_, name);
}

platform::FileRead KeptFiles::read(const std::string& name, std::size_t max_bytes) const {
    const auto path = path_of(name);
    // An unknown folder reads like a file not written yet, which `kind_of` turns into `not_found`.
    if (!path)
        return platform::ReadError::missing;
    return read_kept(files_, *path, max_bytes);
}

bool KeptFiles::large(const std::string& name) const {
    const auto path = path_of(name);
    if (!path)
        return false;
    const auto size = files_.size(*path);
    // A size that can't be had counts as not large, and so does one of exactly `LARGE_BYTES`.
    return size && *size > platform::Files::LARGE_BYTES;
}

std::unique_ptr<platform::FileLock> KeptFiles::hold(const std::string& name) {
    // The lock has its own file: "config.json" is held through "config.json.lock". `read` and
    // `write` don't take it, so a caller that reads, changes and writes back must hold it
    // throughout.
    const auto path = path_of(name + ".lock");
    if (!path)
        return nullptr;
    return files_.lock(*path, LOCK_WAIT_MS);
}

Outcome KeptFiles::write(const std::string& name, const std::string& bytes) {
    const auto path = path_of(name);
    // Unlike a read, this must fail, or the caller would believe its data was saved.
    if (!path)
        return fail(FailureKind::not_found, "neither APPDATA nor a home folder is known");
    return write_kept(files_, *path, bytes);
}

} // namespace duskpine::settings
