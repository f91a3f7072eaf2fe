#include "core/game/steam.h"

#include "base/text.h"
#include "base/whole_number.h"
#include "core/game/join.h"

#include <algorithm>
#include <string_view>

namespace duskpine::game {

bool counts_as_installed(const platform::RegistryValue& value) {
    if (const auto* number = std::get_if<std::uint64_t>(&value))
        return *number == 1;
    return read_whole_number(std::get<std::string>(value)) == 1;
}

namespace {

bool is_password_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

} // namespace

bool uses_server_uri(const std::string& connect_uri) {
    // The list's URI reaches Steam as it is, so it may say no more than the default one would:
    // connect to an address that passes the same check, with at most a plain password after it.
    constexpr std::string_view scheme = "steam:";
    constexpr std::string_view path = "//connect/";
    const std::string_view uri = connect_uri;
    if (!starts_with_ignoring_ascii_case(uri, scheme) ||
        uri.substr(scheme.size(), path.size()) != path)
        return false;
    const std::string_view rest = uri.substr(scheme.size() + path.size());
    const auto slash = rest.find('/');
    const std::string_view address = rest.substr(0, slash);
    if (address.empty() || !address_is_safe(std::string(address)))
        return false;
    if (slash == std::string_view::npos)
        return true;
    const std::string_view password = rest.substr(slash + 1);
    return !password.empty() &&
           std::all_of(password.begin(), password.end(), is_password_character);
}

std::optional<std::string> steam_join_uri(const std::string& connect_uri,
                                          const std::string& address) {
    if (uses_server_uri(connect_uri))
        return connect_uri;
    if (!address_is_safe(address))
        return std::nullopt;
    return STEAM_CONNECT_PREFIX + address;
}

std::string steam_connect_uri(const std::string& connect_uri, const std::string& address) {
    if (uses_server_uri(connect_uri))
        return connect_uri;
    return STEAM_CONNECT_PREFIX + address;
}

} // namespace duskpine::game
