/*
 * Settles the edition in two steps: edition_value takes a text from the variable or the
 * executable's name, and edition_of maps that text to the enum. edition_of compares exactly, so it
 * relies on the case having been lowered first.
 */
#include "core/edition.h"

#include "base/text.h"

namespace duskpine {

namespace {
constexpr std::string_view STEAM = "steam";
constexpr std::string_view NOSTEAM = "nosteam";
} // namespace

std::string edition_value(const std::optional<std::string>& variable,
                          const std::string& executable_name) {
    // Nothing is trimmed: "NoSteam" becomes "nosteam", but with a space in front it matches
    // neither name and ends up as Edition::other.
    if (variable && !variable->empty())
        return ascii_lower(*variable);
    return std::string(ascii_lower(executable_name).find(NOSTEAM) != std::string::npos ? NOSTEAM
                                                                                       : STEAM);
}

Edition choose_edition(const platform::Platform& platform) {
    const platform::Environment& environment = platform.environment;
    return edition_from(environment.variable("DUSKPINE_EDITION"), environment.executable_name());
}

std::string_view edition_name(Edition edition) {
    switch (edition) {
    case Edition::steam:
        return STEAM;
    case Edition::nosteam:
        return NOSTEAM;
    case Edition::other:
        break;
    }
    return "other";
}

Edition edition_of(std::string_view value) {
    if (value == STEAM)
        return Edition::steam;
    if (value == NOSTEAM)
        return Edition::nosteam;
    return Edition::other;
}

} // namespace duskpine
