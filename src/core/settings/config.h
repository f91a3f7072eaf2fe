#pragma once

// The No-Steam edition's settings file (config.json): where the settings folder is and the file's
// exact bytes. Plain C++, so the rules are tested as tables and build for Windows too.

#include "platform/platform.h"

#include <optional>
#include <string>
#include <string_view>

namespace duskpine::settings {

inline constexpr const char* SETTINGS_FOLDER_NAME = "DuskPine Launcher";
inline constexpr const char* SETTINGS_FILE_NAME = "config.json";
// Beside it, the window's size and place (window_file.h).
inline constexpr const char* WINDOW_FILE_NAME = "window.ini";

// Where each kind of system keeps per-user settings when APPDATA doesn't say.
enum class SettingsHome {
    windows, // the home folder itself
    xdg,     // XDG_CONFIG_HOME, or ~/.config
    macos,   // ~/Library/Application Support
};

// The kind of the system this build runs on.
SettingsHome native_settings_home();

// The settings folder: "DuskPine Launcher" under APPDATA when it is set and not empty, otherwise
// under the system's place for settings. std::nullopt when neither APPDATA nor a home folder
// is known, so nothing is ever written relative to the current folder.
std::optional<std::string> settings_folder(const platform::Environment& environment,
                                           SettingsHome home = native_settings_home());

// `{"hl_exe": "..."}` as one ASCII line without a final line break: `\\` for a backslash, `/`
// as is, every character outside ASCII as lower-case `\u` escapes (a surrogate pair beyond
// U+FFFF). `hl_exe` is UTF-8; a byte that isn't valid UTF-8 is written as U+FFFD.
std::string encode_settings(std::string_view hl_exe);

// The stored `hl_exe` (UTF-8), an empty text when the object has no `hl_exe`, or std::nullopt
// when the bytes aren't a JSON object in UTF-8 without a byte-order mark, or `hl_exe` isn't a
// string.
std::optional<std::string> decode_settings(std::string_view bytes);

} // namespace duskpine::settings
