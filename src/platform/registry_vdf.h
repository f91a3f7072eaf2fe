#pragma once

// Steam for Linux and macOS keeps its emulated Windows registry in a KeyValues text file,
// registry.vdf. This reads it on every system, so that it is tested everywhere.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskpine::platform::vdf {

// One key of a KeyValues text: either a text value or a block of further keys.
struct Node {
    std::string name;
    std::optional<std::string> text; // set for a value, empty for a block
    std::vector<Node> children;
};

// The keys at the top of a KeyValues text, or std::nullopt when the text is malformed (an
// unterminated string or block, a key without a value, a stray closing brace). A byte-order
// mark at the start is skipped. Quoted strings
// decode \\ \" \n \t; any other backslash is kept as written, as older files hold raw
// Windows paths. `//` starts a comment; a `[$CONDITION]` after a value is skipped.
std::optional<std::vector<Node>> parse(std::string_view text);

// The text at `path`, each component matched without regard to ASCII case, as files written
// by different Steam versions may repeat a key in another case. Repeated keys are read as
// a dictionary reader (python3-vdf) reads them: the last value wins, repeated blocks are merged,
// and a later value or block replaces an earlier one of the other kind.
std::optional<std::string> find_text(const std::vector<Node>& keys,
                                     const std::vector<std::string>& path);

// A value under HKEY_CURRENT_USER as registry.vdf holds it: "Registry" > "HKCU" > the key's
// backslash-separated components > the value's name.
std::optional<std::string> read_current_user(std::string_view file_text, const std::string& key,
                                             const std::string& value);

} // namespace duskpine::platform::vdf
