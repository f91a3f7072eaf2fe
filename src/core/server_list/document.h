#pragma once

// The server-list document and its reading rules. Plain C++ on top of nlohmann::json, so the
// rules are tested as tables without a window.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskpine::server_list {

// One element of `top`, with the defaults applied and every value already in its shown form.
struct ServerRecord {
    std::string name = "Servidor DuskPine";
    std::string address;
    std::string map = "indisponível";
    std::string players = "0";
    std::string max_players = "0";
    std::string days_remaining = "0";
    bool online = false;
    bool sponsored = false;
    bool duskpine = false;
    // The shown value of `connect_uri` when that member counts as set; otherwise empty.
    std::string connect_uri;
};

struct ServerListDocument {
    std::vector<ServerRecord> top;
    // `refresh_seconds` as the status line shows it.
    std::string refresh_shown = "20";
    // `refresh_seconds` converted to whole seconds; std::nullopt when it can't be converted.
    std::optional<long long> refresh_seconds = 20;

    int online_count() const;
};

// The flag rule: true, a non-zero number, a non-empty string, array or object.
bool flag_set(const nlohmann::json& value);

// The shown-value rule: strings as received, whole numbers as digits, other numbers in the
// shortest form that reads back to the same double, always with a fraction or an exponent.
std::string shown_value(const nlohmann::json& value);

// The shortest round-trip form of a double, laid out as above (12.0, 12.5, 1e+16, 1e-05).
std::string shown_double(double value);

// `refresh_seconds` to whole seconds: whole numbers unchanged, other numbers truncated toward
// zero, strings read as a whole decimal number with optional sign and surrounding white space.
std::optional<long long> whole_seconds(const nlohmann::json& value);

// The delay of the next refresh in milliseconds: seconds below 1 wait 1 second, delays too long
// for the toolkit's timer are capped, and an interval that can't be converted waits 20 seconds.
int refresh_delay_ms(std::optional<long long> seconds);

// The body's text as UTF-8: UTF-8 with or without a byte-order mark, UTF-16 or UTF-32 as their
// first bytes show. std::nullopt when the bytes aren't valid in the encoding they show.
std::optional<std::string> decode_body(std::string_view bytes);

ServerRecord read_record(const nlohmann::json& object);

// The whole body to a document; std::nullopt when it isn't a JSON object whose `top` (when
// present) is an array of objects.
std::optional<ServerListDocument> read_document(std::string_view body);

} // namespace duskpine::server_list
