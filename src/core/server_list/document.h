#pragma once

// The server-list document and its reading rules. Plain C++ on top of nlohmann::json, so the
// rules are tested as tables without a window.

#include "base/result.h"
#include "base/text.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskpine::server_list {

// Bounds on what a document from the network can make the program do.
// Containers nested deeper than this make the document bad, as any other fault does.
inline constexpr int MAX_DEPTH = 64;
// Elements of `top` past this many are neither read nor shown.
inline constexpr std::size_t MAX_RECORDS = 100000;
// Arrays and objects built in all: past this many the document fails, since building them
// costs about a hundred bytes each (a 16 MiB body could otherwise take over 600 MB).
inline constexpr std::size_t MAX_CONTAINERS = 1000000;
// A shown `refresh_seconds` longer than this many characters is cut there, with "…".
inline constexpr std::size_t MAX_REFRESH_SHOWN = 64;
// A body longer than this fails the fetch.
inline constexpr std::size_t MAX_BODY_BYTES = std::size_t{16} * 1024 * 1024;

// How long the list waits for its next fetch when the document doesn't say, and after a fetch
// that failed.
inline constexpr int RETRY_SECONDS = 20;

// One element of `top`, with the defaults applied and every value already in its shown form.
// A name or a map that the list left out (or sent as null) is absent: what the player sees in
// its place is the GUI's to say (gui/cards/absent_texts.h), not a rule of the list.
struct ServerRecord {
    std::string name;
    std::string address;
    std::string map;
    std::string players = "0";
    std::string max_players = "0";
    std::string days_remaining = "0";
    bool online = false;
    bool sponsored = false;
    bool duskpine = false;
    // Whether the list gave `name` / `map`: an empty one it gave is shown empty. A name set by
    // hand needs no mark unless it is empty.
    bool name_given = false;
    bool map_given = false;
    // The shown value of `connect_uri` when that member counts as set; otherwise empty.
    std::string connect_uri;

    bool name_absent() const { return name.empty() && !name_given; }
    bool map_absent() const { return map.empty() && !map_given; }
};

struct ServerListDocument {
    std::vector<ServerRecord> top;
    // `refresh_seconds` as the status line shows it, at most MAX_REFRESH_SHOWN characters and
    // "…".
    std::string refresh_shown = std::to_string(RETRY_SECONDS);
    // `refresh_seconds` converted to whole seconds; std::nullopt when it can't be converted.
    std::optional<long long> refresh_seconds = RETRY_SECONDS;

    // How many records are online, counted once when the document is read: counting 100,000
    // records scattered over 20 MB takes the UI thread milliseconds. A document put together
    // by hand leaves it unset and is counted when asked.
    std::optional<int> online;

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

// The rule for a text too long to show, from base.
using duskpine::cut_shown;

ServerRecord read_record(const nlohmann::json& object);

// The whole body to a document. It fails, saying why, when the body isn't a JSON object whose
// `top` (when present) is an array of objects, when it nests deeper than MAX_DEPTH, or when it
// would take more than MAX_CONTAINERS arrays and objects. Only the first MAX_RECORDS elements
// of `top` are read (and checked), and only the members that the program reads are kept: the
// parser's events go straight into the records, and the rest is skipped while parsing.
// Nothing here recurses on the input's depth.
Result<ServerListDocument> read_document(std::string_view body);

} // namespace duskpine::server_list
