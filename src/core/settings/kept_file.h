#pragma once

// The small files the launcher keeps for the player beside its settings file (favourites,
// recent servers, the list's view). Each is read whole and bounded, and written atomically, so
// a crash or a second launcher never leaves half a file; the folder is made only when there is
// something to write.

#include "platform/platform.h"

#include <cstddef>
#include <optional>
#include <string>

namespace duskpine::settings {

// The content of `name` in `folder`, or std::nullopt when it is missing, unreadable or longer
// than `max_bytes` (then it isn't one of ours, and is ignored as a damaged file is).
std::optional<std::string> read_kept(const platform::Files& files, const std::string& folder,
                                     const char* name, std::size_t max_bytes);

// Replaces `name` in `folder` with `bytes`, making the folder first when it is missing.
Outcome write_kept(platform::Files& files, const std::string& folder, const char* name,
                   const std::string& bytes);

} // namespace duskpine::settings
