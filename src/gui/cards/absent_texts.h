#pragma once

// What the player sees in place of a name or a map that the list left out. The one home of
// these texts: the card, its menu, the search, the recent servers and the same-server match
// read a record's name and map through here.

#include "core/server_list/document.h"

#include <string_view>

namespace duskpine::server_list {

inline constexpr std::string_view ABSENT_NAME = "Servidor DuskPine";
inline constexpr std::string_view ABSENT_MAP = "indisponível";

// The record's name or map, or the text shown in its place when the list left it out.
inline std::string_view name_of(const ServerRecord& record) {
    return record.name_absent() ? ABSENT_NAME : std::string_view(record.name);
}
inline std::string_view map_of(const ServerRecord& record) {
    return record.map_absent() ? ABSENT_MAP : std::string_view(record.map);
}

} // namespace duskpine::server_list
