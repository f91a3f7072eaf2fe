#pragma once

#include <optional>
#include <string>

namespace duskpine {

inline constexpr const char* STEAM = "steam";
inline constexpr const char* NOSTEAM = "nosteam";

// DUSKPINE_EDITION in lower case when it is set and not empty (nothing else changed); otherwise
// "nosteam" when the executable's file name contains it in any case, and "steam" if not.
std::string edition_from(const std::optional<std::string>& variable,
                         const std::string& executable_name);

} // namespace duskpine
