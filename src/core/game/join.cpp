#include "core/game/join.h"

#include "platform/platform.h"

namespace duskpine::game {

bool address_is_safe(const std::string& address) {
    if (!address.empty() && address.front() == '-')
        return false;
    for (const char c : address) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        const bool mark = c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
        if (!letter && !digit && !mark)
            return false;
    }
    return true;
}

LaunchPlan launch_plan(const std::string& hl_exe, const std::string& address) {
    return {hl_exe, {"-game", "cstrike", "+connect", address}, platform::parent_folder(hl_exe)};
}

} // namespace duskpine::game
