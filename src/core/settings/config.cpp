/*
 * Works out which folder holds the settings and converts a single stored text to JSON bytes and
 * back. Encoding is done by hand, one code point at a time, so the exact output bytes are fixed
 * here; decoding goes through nlohmann::json after its own checks on the raw bytes. The functions
 * share no state: the environment and the kind of system come in as arguments.
 */
#include "core/settings/config.h"

#include "base/text.h"

#include <nlohmann/json.hpp>

namespace duskpine::settings {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void append_u_escape(std::string& out, unsigned unit) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xF];
}

void append_escaped(std::string& out, char32_t c) {
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    if (c >= 0x20 && c < 0x80) {
        out += static_cast<char>(c);
    } else if (c <= 0xFFFF) {
        append_u_escape(out, static_cast<unsigned>(c));
    } else {
        const char32_t v = c - 0x10000;
        append_u_escape(out, 0xD800 + static_cast<unsigned>(v >> 10));
        append_u_escape(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
    }
}

// Makes a variable set to nothing count as unset, so callers may use front() on the result.
std::optional<std::string> non_empty(const platform::Environment& environment, const char* name) {
    auto value = environment.variable(name);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

} // namespace

SettingsHome native_settings_home() {
#if defined(_WIN32)
    return SettingsHome::windows;
#elif defined(__APPLE__)
    return SettingsHome::macos;
#else
    return SettingsHome::xdg;
#endif
}

std::optional<std::string> settings_folder(const platform::Environment& environment,
                                           SettingsHome home) {
    // An empty APPDATA would put the folder under the current directory: treat it as absent.
    if (auto appdata = non_empty(environment, "APPDATA"))
        return platform::join_path(*appdata, SETTINGS_FOLDER_NAME);

    // Stays empty until a base is found; a relative XDG_CONFIG_HOME leaves it so, and the home
    // folder is then used.
    std::string base;
    if (home == SettingsHome::xdg) {
        // XDG asks that a relative XDG_CONFIG_HOME be ignored.
        if (auto config = non_empty(environment, "XDG_CONFIG_HOME");
            config && config->front() == '/')
            base = *config;
    }
    if (base.empty()) {
        const std::string user_home = environment.home_folder();
        if (user_home.empty())
            return std::nullopt;
        switch (home) {
        case SettingsHome::windows:
            base = user_home;
            break;
        case SettingsHome::xdg:
            base = platform::join_path(user_home, ".config");
            break;
        case SettingsHome::macos:
            base = platform::join_path(platform::join_path(user_home, "Library"),
                                       "Application Support");
            break;
        }
    }
    return platform::join_path(base, SETTINGS_FOLDER_NAME);
}

std::string encode_settings(std::string_view hl_exe) {
    std::string out = "{\"hl_exe\": \"";
    // The loop has no step of its own: next_code_point must move `i` on, after a bad byte too, or
    // it would never end.
    for (std::size_t i = 0; i < hl_exe.size();)
        append_escaped(out, next_code_point(hl_exe, i).value_or(REPLACEMENT));
    out += "\"}";
    return out;
}

std::optional<std::string> decode_settings(std::string_view bytes) {
    // The JSON reader would skip a byte-order mark; the file format has none.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF" || !is_valid_utf8(bytes))
        return std::nullopt;
    // With exceptions off, a syntax error comes back as a discarded value, tested next.
    const auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto member = document.find("hl_exe");
    if (member == document.end())
        return std::string();
    if (!member->is_string())
        return std::nullopt;
    return member->get<std::string>();
}

} // namespace duskpine::settings
