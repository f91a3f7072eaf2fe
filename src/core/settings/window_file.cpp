/*
 * Parses INI text into an ordered list of groups with ordered rows, looks up and replaces groups,
 * and writes the list back as text. Parsing is strict: one malformed line refuses the whole text.
 * Repeated groups and keys are kept as read; ini_value and set_ini_group settle which of them
 * counts.
 */
#include "core/settings/window_file.h"

#include "base/text.h"

#include <algorithm>

namespace duskpine::settings {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool has_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // char may be signed, and the bytes of a non-ASCII character would then be negative and
        // pass for control characters.
        const auto unit = static_cast<unsigned char>(c);
        return (unit < 0x20 && c != '\t') || unit == 0x7F;
    });
}

} // namespace

std::optional<IniFile> parse_ini(std::string_view text) {
    if (!is_valid_utf8(text))
        return std::nullopt;
    IniFile file;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a line break ends at the text's end; `at` then lands past it and the
        // loop stops.
        auto end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Must come before the control check, which would refuse a Windows line ending. Only one
        // is removed.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (has_control(line))
            return std::nullopt;
        line = trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // The shortest header is three characters, as in [a]; an empty [] is refused.
            if (line.back() != ']' || line.size() < 3)
                return std::nullopt;
            file.push_back({std::string(trimmed(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        // Splits at the first equals sign, so a=b=c gives key a and value b=c. The line is trimmed
        // already, so a sign at 0 means there is no key.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        // Rows before any group belong to the general one, as other INI readers see them.
        if (file.empty())
            file.push_back({"General", {}});
        file.back().rows.emplace_back(std::string(trimmed(line.substr(0, equals))),
                                      std::string(trimmed(line.substr(equals + 1))));
    }
    return file;
}

// Comments and odd spacing aren't in an IniFile, so a file read and written again loses them;
// groups come out one blank line apart.
std::string write_ini(const IniFile& file) {
    std::string text;
    for (const IniGroup& group : file) {
        if (!text.empty())
            text += '\n';
        text += '[' + group.name + "]\n";
        for (const auto& [key, value] : group.rows) {
            text += key;
            text += '=';
            text += value;
            text += '\n';
        }
    }
    return text;
}

std::optional<std::string> ini_value(const IniFile& file, std::string_view group,
                                     std::string_view key) {
    // Stays unset when no row matches, which differs from a row with an empty value.
    std::optional<std::string> found;
    for (const IniGroup& each : file) {
        if (each.name != group)
            continue;
        // The last one wins, as it would for a reader that fills a table row by row.
        for (const auto& [name, value] : each.rows) {
            if (name == key)
                found = value;
        }
    }
    return found;
}

void set_ini_group(IniFile& file, IniGroup group) {
    // Copied because `group` is moved from before the last search by name.
    const std::string name = group.name;
    const auto same = [&name](const IniGroup& each) { return each.name == name; };
    const auto first = std::find_if(file.begin(), file.end(), same);
    if (first == file.end()) {
        file.push_back(std::move(group));
        return;
    }
    *first = std::move(group);
    // The new group keeps the first one's place. Later ones of that name must go, or their rows
    // would win in ini_value.
    file.erase(std::remove_if(first + 1, file.end(), same), file.end());
}

} // namespace duskpine::settings
