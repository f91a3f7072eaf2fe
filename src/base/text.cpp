/*
 * Works on text byte by byte: ASCII case folding, trimming and splitting, plus a strict UTF-8
 * decoder and its encoder. Validation and shortening both walk a text through next_code_point,
 * which moves the caller's index on by at least one byte per call, so their loops end on any
 * input. Trimming returns a view into the caller's text, which must outlive it; lowering,
 * splitting and shortening return strings of their own.
 */
#include "base/text.h"

namespace duskpine {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        c = ascii_lower(c);
    return lowered;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_ascii_space(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // After a trailing separator `start` equals the size; nothing more is found and the loop ends
    // without adding a piece. For "a,,b" split at ",", the second comma is found at `start`
    // itself, so `stop > start` fails and only "a" and "b" are kept.
    while (start <= text.size()) {
        const auto end = text.find_first_of(separators, start);
        const auto stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start)
            parts.emplace_back(text.substr(start, stop - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

std::optional<char32_t> next_code_point(std::string_view bytes, std::size_t& at) {
    // `at` must be below bytes.size() on entry. Advancing here, before any check, is what leaves a
    // failed call exactly one byte further on.
    const auto lead = static_cast<unsigned char>(bytes[at++]);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The lead byte's high bits give the number of continuation bytes, and `minimum` is the
    // smallest value that needs that length. A stray continuation byte (0x80 to 0xBF) matches no
    // branch.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // A separate index keeps `at` just past the lead byte if the sequence breaks off, so the next
    // call starts at the byte after it, which may begin a valid character.
    std::size_t next = at;
    for (int k = 0; k < extra; ++k, ++next) {
        if (next >= bytes.size())
            return std::nullopt;
        const auto byte = static_cast<unsigned char>(bytes[next]);
        if ((byte & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (byte & 0x3F);
    }
    // E2 82 AC grows from 0x2 to 0x82 to 0x20AC and passes; C0 80 gives 0, below its minimum of
    // 0x80, and is refused as overlong.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    at = next;
    return value;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        if (!next_code_point(bytes, at))
            return false;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cut_shown(std::string_view text, std::size_t max_characters) {
    std::size_t at = 0;
    for (std::size_t characters = 0; characters < max_characters && at < text.size(); ++characters)
        next_code_point(text, at);
    // Reaching the end means nothing was left out: with a limit of 3, "abc" comes back unchanged
    // and "abcd" becomes "abc…".
    if (at >= text.size())
        return std::string(text);
    return std::string(text.substr(0, at)) + std::string(ELLIPSIS_UTF8);
}

} // namespace duskpine
