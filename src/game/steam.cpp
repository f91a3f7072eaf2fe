/*
 * Reads the installed mark and picks the URI that joins a server. Launcher::connect asks
 * uses_server_uri as steam_connect_uri does, so both agree on when the address is used.
 */
#include "game/steam.h"

#include "whole_number.h"

#include <string_view>

namespace duskpine::game {

bool counts_as_installed(const platform::RegistryValue& value) {
    if (const auto* number = std::get_if<std::uint64_t>(&value))
        return *number == 1;
    // Text must read as the number 1; std::get throws if the variant holds neither type.
    return read_whole_number(std::get<std::string>(value)) == 1;
}

bool uses_server_uri(const std::string& connect_uri) {
    static constexpr std::string_view scheme = "steam:";
    if (connect_uri.size() < scheme.size())
        return false;
    // Any case matches: "STEAM:x" passes, while "steam" is one character short.
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = connect_uri[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i])
            return false;
    }
    return true;
}

std::string steam_connect_uri(const std::string& connect_uri, const std::string& address) {
    if (uses_server_uri(connect_uri))
        return connect_uri;
    return STEAM_CONNECT_PREFIX + address;
}

} // namespace duskpine::game
