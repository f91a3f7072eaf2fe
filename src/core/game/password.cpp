/*
 * Judges a typed password and puts it where a join can carry it: Steam's URI, the game's arguments
 * or the console command. The functions that build these don't check the password themselves, so
 * password_fault must have passed it first. Two of them extend the address-only overload of the
 * same name and leave its result unchanged when the password is empty.
 */
#include "core/game/password.h"

#include "core/game/steam.h"
#include "core/server_list/view.h"

#include <string_view>

namespace duskpine::game {

namespace {

// 16 characters, the part steam_join_uri cuts off to reach the address.
constexpr std::size_t STEAM_CONNECT_PREFIX_SIZE = std::string_view(STEAM_CONNECT_PREFIX).size();

} // namespace

std::optional<PasswordFault> password_fault(const std::string& password) {
    if (password.size() > MAX_PASSWORD_BYTES)
        return PasswordFault::too_long;
    // The first offending byte decides the answer: "a;b c" gives separator, not white_space.
    for (const char c : password) {
        // Where char is signed, a byte above 127 would be negative and be reported as control.
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 127)
            return PasswordFault::not_ascii;
        // Comes before the control test, since tab and line feed are also below 32.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
            return PasswordFault::white_space;
        if (byte < 32 || byte == 127)
            return PasswordFault::control;
        if (c == '"' || c == '\'' || c == '`')
            return PasswordFault::quote;
        if (c == ';' || c == '+')
            return PasswordFault::separator;
        if (c == '/' || c == '\\' || c == '%' || c == '?' || c == '#')
            return PasswordFault::uri_character;
    }
    return std::nullopt;
}

std::optional<std::string> steam_join_uri(const std::string& connect_uri,
                                          const std::string& address, const std::string& password) {
    std::optional<std::string> uri = steam_join_uri(connect_uri, address);
    if (!uri || password.empty())
        return uri;
    // Only the plain form takes a password: a server URI that names its own keeps it, as the
    // list said, and with no address there is nothing to add it to. Both forms begin with
    // "steam://connect/", its scheme in any case.
    const std::string_view rest = std::string_view(*uri).substr(STEAM_CONNECT_PREFIX_SIZE);
    if (rest.empty() || rest.find('/') != std::string_view::npos)
        return uri;
    return *uri + "/" + password;
}

LaunchPlan launch_plan(const std::string& hl_exe, const std::string& address,
                       const std::string& password) {
    LaunchPlan plan = launch_plan(hl_exe, address);
    // Index 2 is just after "-game" "cstrike", so this relies on the order the shorter launch_plan
    // builds.
    if (!password.empty())
        plan.arguments.insert(plan.arguments.begin() + 2, {"+password", password});
    return plan;
}

std::string connect_command(const std::string& address, const std::string& password) {
    std::string command = "connect " + address;
    if (!password.empty())
        command += "; password " + password;
    return command;
}

std::string credential_key(const std::string& address) {
    const std::string key = server_list::address_key(address);
    // Without this, every address that has no key would share one entry.
    return key.empty() ? std::string() : "DuskPine Launcher/" + key;
}

} // namespace duskpine::game
