#pragma once

// The one careful reader and writer of every file the launcher keeps for the player beside its
// settings file (config.json, window.ini, favourites, recent servers, the list's view): only
// regular files are read, whole and bounded, and a FIFO in a file's place never blocks; a write
// replaces the file atomically from a new file beside it, so a crash or a second launcher never
// leaves half a file, and a link in its place is replaced, its target untouched. A read never
// makes the folder: it is made only once there is something to write.

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace duskpine::settings {

// The content of `path`, or why there is none (missing, longer than `max_bytes`, not a regular
// file, unreadable); a file too long isn't one of ours, and is ignored as a damaged file is.
platform::FileRead read_kept(const platform::Files& files, const std::string& path,
                             std::size_t max_bytes);
// The same for `name` in `folder`.
platform::FileRead read_kept(const platform::Files& files, const std::string& folder,
                             const char* name, std::size_t max_bytes);

// The kind of failure a read's error is.
FailureKind kind_of(platform::ReadError error);

// Replaces `path` with `bytes`, making its folder first when it is missing; a failure is a
// FailureKind::write_failed.
Outcome write_kept(platform::Files& files, const std::string& path, const std::string& bytes);
// The same for `name` in `folder`.
Outcome write_kept(platform::Files& files, const std::string& folder, const char* name,
                   const std::string& bytes);

// The settings folder, worked out once at start-up, with the files kept in it.
class KeptFiles {
public:
    // `folder`: std::nullopt when none is known (nothing is read or kept then).
    KeptFiles(platform::Files& files, std::optional<std::string> folder);

    const std::optional<std::string>& folder() const { return folder_; }
    platform::Files& files() const { return files_; }
    // `name` in the settings folder; std::nullopt when there is no folder.
    std::optional<std::string> path_of(const std::string& name) const;

    platform::FileRead read(const std::string& name,
                            std::size_t max_bytes = platform::Files::MAX_READ_BYTES) const;
    // Whether `name` is a regular file bigger than Files::LARGE_BYTES, worth a worker thread.
    bool large(const std::string& name) const;
    // A failure is a FailureKind::write_failed, or FailureKind::not_found without a folder.
    Outcome write(const std::string& name, const std::string& bytes);
    // Holds `name`'s lock ("<name>.lock" beside it) while it is read, changed and written, so
    // that the other edition's launcher, doing the same, waits rather than writes over the
    // change. nullptr without a folder, or when the lock isn't had within LOCK_WAIT_MS: the
    // change then goes ahead unguarded.
    std::unique_ptr<platform::FileLock> hold(const std::string& name);
    static constexpr int LOCK_WAIT_MS = 2000;

private:
    platform::Files& files_;
    std::optional<std::string> folder_;
};

} // namespace duskpine::settings
