#include "core/edition.h"

#include "base/text.h"

namespace duskpine {

namespace {
constexpr std::string_view STEAM = "steam";
constexpr std::string_view NOSTEAM = "nosteam";
} // namespace

std::string edition_value(const std::optional<std::string>& variable,
                          const std::string& executable_name) {
    if (variable && !variable->empty())
        return ascii_lower(*variable);
    return std::string(ascii_lower(executable_name).find(NOSTEAM) != std::string::npos ? NOSTEAM
                                                                                       : STEAM);
}

Edition edition_of(std::string_view value) {
    if (value == STEAM)
        return Edition::steam;
    if (value == NOSTEAM)
        return Edition::nosteam;
    return Edition::other;
}

} // namespace duskpine
