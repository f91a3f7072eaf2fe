#pragma once

// What the Steam edition reads from Steam and hands to it. Plain C++.

#include "platform/platform.h"

#include <optional>
#include <string>

namespace duskpine::game {

inline constexpr const char* STEAM_APP_KEY = "Software\\Valve\\Steam\\Apps\\10";
inline constexpr const char* STEAM_INSTALLED_VALUE = "Installed";
inline constexpr const char* STEAM_INSTALL_URI = "steam://install/10";
inline constexpr const char* STEAM_CONNECT_PREFIX = "steam://connect/";

// Steam's "Installed" value says the game is installed: a number used unchanged, a text read as
// a decimal whole number (white space around it and a leading sign allowed); only 1 counts.
bool counts_as_installed(const platform::RegistryValue& value);

// The URI that joins a server through Steam: `connect_uri` when uses_server_uri says so,
// otherwise "steam://connect/" followed by `address`.
std::string steam_connect_uri(const std::string& connect_uri, const std::string& address);

// The URI that joins the server of a record through Steam, or std::nullopt when neither its
// `connect_uri` (uses_server_uri) nor its `address` (address_is_safe) may be used; the
// server's own URI is asked about once.
std::optional<std::string> steam_join_uri(const std::string& connect_uri,
                                          const std::string& address);

// Whether `connect_uri` is used as it is: "steam://connect/" (scheme in any case) and an
// address that passes address_is_safe, optionally followed by "/" and a password of letters,
// digits and - _ . only. Any other URI, `steam:` ones included, counts as not set.
bool uses_server_uri(const std::string& connect_uri);

} // namespace duskpine::game
