/*
 * Decides whether a server address may be passed on, and builds the command that starts the game
 * with it. launch_plan puts the address in as given, so the check has to come before it.
 */
#include "core/game/join.h"

#include "core/query/address.h"
#include "platform/platform.h"

namespace duskpine::game {

bool address_is_safe(const std::string& address) {
    if (address.empty())
        return true;
    for (const char c : address) {
        // Explicit ranges keep the locale out of it; a space, '+', ';' or '/' is refused before
        // the parser sees the text.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        const bool mark = c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!letter && !digit && !mark)
            return false;
    }
    // The characters alone let through "..:..", ":::::" or "x]:[y", which name no server.
    return query::parse_address(address).has_value();
}

LaunchPlan launch_plan(const std::string& hl_exe, const std::string& address) {
    return {hl_exe, {"-game", "cstrike", "+connect", address}, platform::parent_folder(hl_exe)};
}

} // namespace duskpine::game
