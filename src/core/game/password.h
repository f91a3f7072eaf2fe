#pragma once

// A server's password as the player types it: which ones may reach Steam's URI or the game's
// command line, and where they go there. Plain C++.

#include "core/game/join.h"

#include <cstddef>
#include <optional>
#include <string>

namespace duskpine::game {

inline constexpr std::size_t MAX_PASSWORD_BYTES = 64;

// Why a typed password is refused. Each would let it leave its place: a quote or a backslash
// ends the URI's argument on Windows' command line, ; and + start a console command in the
// game, white space splits an argument, / ? # % change the URI's path.
enum class PasswordFault {
    too_long,      // more than MAX_PASSWORD_BYTES
    quote,         // " ' `
    separator,     // ; or +
    white_space,   // space, tab and the other ASCII blanks
    control,       // any other byte below 32, or 127
    not_ascii,     // any byte above 127
    uri_character, // / \ % ? #
};

// std::nullopt when `password` may be used; the empty password passes (it joins without one).
std::optional<PasswordFault> password_fault(const std::string& password);

// The Steam edition's URI for `connect_uri`/`address` with `password` (already checked):
// "steam://connect/<address>/<password>", also when the server's own URI is a plain
// "steam://connect/<address>"; a server URI of any other accepted form is used as it is, and
// so is any URI when the password is empty. std::nullopt as for steam_join_uri.
std::optional<std::string> steam_join_uri(const std::string& connect_uri,
                                          const std::string& address, const std::string& password);

// launch_plan with "+password" and `password` before "+connect" when it isn't empty.
LaunchPlan launch_plan(const std::string& hl_exe, const std::string& address,
                       const std::string& password);

// The console's command for the clipboard: "connect <address>", then "; password <password>"
// when there is one.
std::string connect_command(const std::string& address, const std::string& password);

// The name a server's remembered password is kept under: the same for both editions.
std::string credential_key(const std::string& address);

} // namespace duskpine::game
