#include "core/game/steam.h"

#include "base/text.h"
#include "base/whole_number.h"

#include <string_view>

namespace duskpine::game {

bool counts_as_installed(const platform::RegistryValue& value) {
    if (const auto* number = std::get_if<std::uint64_t>(&value))
        return *number == 1;
    return read_whole_number(std::get<std::string>(value)) == 1;
}

bool uses_server_uri(const std::string& connect_uri) {
    return starts_with_ignoring_ascii_case(connect_uri, "steam:");
}

std::string steam_connect_uri(const std::string& connect_uri, const std::string& address) {
    if (uses_server_uri(connect_uri))
        return connect_uri;
    return STEAM_CONNECT_PREFIX + address;
}

} // namespace duskpine::game
