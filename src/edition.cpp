/*
 * Settles the edition: a set variable wins, and the executable's name is searched only without
 * one.
 */
#include "edition.h"

#include <algorithm>

namespace duskpine {

namespace {
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        // ASCII letters only, whatever the locale, so the bytes of a UTF-8 name pass through
        // unchanged.
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}
} // namespace

std::string edition_from(const std::optional<std::string>& variable,
                         const std::string& executable_name) {
    if (variable && !variable->empty())
        return lower(*variable);
    return lower(executable_name).find(NOSTEAM) != std::string::npos ? NOSTEAM : STEAM;
}

} // namespace duskpine
