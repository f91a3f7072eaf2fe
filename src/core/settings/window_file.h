#pragma once

// window.ini's rows: `[group]` lines, each followed by `key=value` rows, as an INI file of plain
// numbers and words is written. Read with the same bound as every kept file; a file that is not
// such rows is damaged, and the next write starts it afresh.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duskpine::settings {

// A window.ini is a few lines; anything much bigger isn't ours.
inline constexpr std::size_t MAX_WINDOW_FILE_BYTES = std::size_t{16} * 1024;

struct IniGroup {
    std::string name;
    std::vector<std::pair<std::string, std::string>> rows; // key and value, in the file's order
};
using IniFile = std::vector<IniGroup>;

// The groups of `text`, or std::nullopt when it isn't UTF-8 lines of groups, rows, blank lines
// and `;` or `#` comments. Keys and values are trimmed of spaces and tabs.
std::optional<IniFile> parse_ini(std::string_view text);
// The file's text: one line a group or a row, a blank line between groups.
std::string write_ini(const IniFile& file);

// The value of `key` in `group`, or std::nullopt.
std::optional<std::string> ini_value(const IniFile& file, std::string_view group,
                                     std::string_view key);
// Puts `group` in the file with exactly these rows, in place of any earlier group of that name.
void set_ini_group(IniFile& file, IniGroup group);

} // namespace duskpine::settings
