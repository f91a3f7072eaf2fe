#pragma once

// Byte-level text helpers shared by every layer. They never depend on the C locale: the files
// and documents they read are the same on every machine.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskpine {

// ASCII letters only; every other byte, UTF-8 included, is left alone.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

// Space, tab, line feed, carriage return, form feed and vertical tab.
bool is_ascii_space(char c);
std::string_view trim_ascii_space(std::string_view text);

// The non-empty pieces of `text` between any of the `separators`.
std::vector<std::string> split(std::string_view text, std::string_view separators);

// A NUL would cut a text short at a system call, which would then name something else.
bool has_nul(std::string_view text);

// Decodes the UTF-8 sequence at `bytes[at]` and advances `at` past it; std::nullopt (with `at`
// past the first byte) when the sequence is invalid: strict UTF-8, no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
std::optional<char32_t> next_code_point(std::string_view bytes, std::size_t& at);
bool is_valid_utf8(std::string_view bytes);
// Appends a code point (at most U+10FFFF, not a surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// "…" in UTF-8: what a text cut short ends with.
inline constexpr std::string_view ELLIPSIS_UTF8 = "\xE2\x80\xA6";
// The one rule for a text too long to show: the first `max_characters` characters (code
// points) of UTF-8 `text` followed by "…" when it is longer; otherwise `text` unchanged. Bytes
// that aren't valid UTF-8 count one each. Only that much of `text` is ever looked at.
std::string cut_shown(std::string_view text, std::size_t max_characters);

} // namespace duskpine
