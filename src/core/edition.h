#pragma once

// The edition, fixed once at start-up. Its text value is DUSKPINE_EDITION in lower case when
// that is set and not empty; otherwise "nosteam" when the executable's file name contains it in
// any case, and "steam" if not. A value that is neither can only come from the variable, and the
// program runs with it: each rule below says which edition such a value follows.

#include "platform/platform.h"

#include <optional>
#include <string>
#include <string_view>

namespace duskpine {

enum class Edition {
    steam,
    nosteam,
    other, // any other value of DUSKPINE_EDITION
};

// The edition's text value, as described above (nothing but the case is changed).
std::string edition_value(const std::optional<std::string>& variable,
                          const std::string& executable_name);

// The edition that a text value names.
Edition edition_of(std::string_view value);

inline Edition edition_from(const std::optional<std::string>& variable,
                            const std::string& executable_name) {
    return edition_of(edition_value(variable, executable_name));
}

// This run's edition, from DUSKPINE_EDITION and the executable's name; fixed at start-up.
Edition choose_edition(const platform::Platform& platform);

// The name an edition goes by where each edition keeps its own: window.ini's group, the list's
// view, the one-launcher endpoint. "steam", "nosteam" or "other".
std::string_view edition_name(Edition edition);

// The window's title names Steam only in the Steam edition.
inline bool titled_steam(Edition edition) {
    return edition == Edition::steam;
}

// The game button asks Steam whether the game is installed only in the Steam edition; every
// other edition looks for a stored hl.exe.
inline bool readiness_from_steam(Edition edition) {
    return edition == Edition::steam;
}

// The game button lets the user pick hl.exe only in the No-Steam edition; every other edition
// asks Steam to install the game.
inline bool setup_chooses_executable(Edition edition) {
    return edition == Edition::nosteam;
}

// Servers are joined by starting hl.exe only in the No-Steam edition; every other edition joins
// through Steam.
inline bool joins_through_steam(Edition edition) {
    return edition != Edition::nosteam;
}

} // namespace duskpine
