#include "game/steam.h"

#include <string_view>

namespace duskpine::game {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool text_is_one(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    // Compared as digits, so no value, however long, can wrap round to 1.
    const auto first = text.find_first_not_of('0');
    return !negative && first != std::string_view::npos && text.substr(first) == "1";
}

} // namespace

bool counts_as_installed(const platform::RegistryValue& value) {
    if (const auto* number = std::get_if<std::uint64_t>(&value))
        return *number == 1;
    return text_is_one(std::get<std::string>(value));
}

bool uses_server_uri(const std::string& connect_uri) {
    static constexpr std::string_view scheme = "steam:";
    if (connect_uri.size() < scheme.size())
        return false;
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
