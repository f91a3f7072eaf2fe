#include "core/server_list/document.h"

#include "base/text.h"
#include "base/whole_number.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>

namespace duskpine::server_list {

using nlohmann::json;

int ServerListDocument::online_count() const {
    if (online)
        return *online;
    int count = 0;
    for (const ServerRecord& record : top)
        count += record.online ? 1 : 0;
    return count;
}

bool flag_set(const json& value) {
    switch (value.type()) {
    case json::value_t::boolean:
        return value.get<bool>();
    case json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case json::value_t::number_float:
        return value.get<double>() != 0.0;
    case json::value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case json::value_t::array:
    case json::value_t::object:
        return !value.empty();
    default:
        return false;
    }
}

std::string shown_double(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits, then our own layout of them.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exponent = std::stoi(text.substr(e + 1));

    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }

    if (exponent < -4 || exponent >= 16) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        const int magnitude = std::abs(exponent);
        out += exponent < 0 ? "e-" : "e+";
        if (magnitude < 10)
            out += "0";
        return out + std::to_string(magnitude);
    }
    if (exponent < 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole)
        return sign + digits + std::string(whole - digits.size(), '0') + ".0";
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string shown_value(const json& value) {
    switch (value.type()) {
    case json::value_t::string:
        return value.get<std::string>();
    case json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case json::value_t::number_float:
        return shown_double(value.get<double>());
    case json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case json::value_t::null:
        return "null";
    default:
        return value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

std::optional<long long> whole_seconds(const json& value) {
    switch (value.type()) {
    case json::value_t::number_integer:
        return value.get<std::int64_t>();
    case json::value_t::number_unsigned: {
        const auto v = value.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(v);
    }
    case json::value_t::number_float: {
        const double v = std::trunc(value.get<double>());
        if (std::isnan(v))
            return std::nullopt;
        if (v >= 9.2e18)
            return LLONG_MAX;
        if (v <= -9.2e18)
            return LLONG_MIN;
        return static_cast<long long>(v);
    }
    case json::value_t::string:
        return read_whole_number(value.get_ref<const std::string&>());
    default:
        return std::nullopt;
    }
}

int refresh_delay_ms(std::optional<long long> seconds) {
    if (!seconds)
        return RETRY_SECONDS * 1000;
    if (*seconds < 1)
        return 1000;
    if (*seconds > INT_MAX / 1000)
        return INT_MAX;
    return static_cast<int>(*seconds * 1000);
}

namespace {

unsigned byte(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

std::optional<std::string> from_utf16(std::string_view bytes, bool big_endian) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char32_t {
        return big_endian ? (byte(bytes, i) << 8) | byte(bytes, i + 1)
                          : (byte(bytes, i + 1) << 8) | byte(bytes, i);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= bytes.size())
                return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        append_utf8(out, c);
    }
    return out;
}

std::optional<std::string> from_utf32(std::string_view bytes, bool big_endian) {
    if (bytes.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const char32_t c = big_endian ? (byte(bytes, i) << 24) | (byte(bytes, i + 1) << 16) |
                                            (byte(bytes, i + 2) << 8) | byte(bytes, i + 3)
                                      : (byte(bytes, i + 3) << 24) | (byte(bytes, i + 2) << 16) |
                                            (byte(bytes, i + 1) << 8) | byte(bytes, i);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        append_utf8(out, c);
    }
    return out;
}

bool starts_with(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

} // namespace

std::optional<std::string> decode_body(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (starts_with(bytes, "\xEF\xBB\xBF"sv))
        return std::string(bytes.substr(3));
    if (starts_with(bytes, "\x00\x00\xFE\xFF"sv))
        return from_utf32(bytes.substr(4), true);
    if (starts_with(bytes, "\xFF\xFE\x00\x00"sv))
        return from_utf32(bytes.substr(4), false);
    if (starts_with(bytes, "\xFE\xFF"sv))
        return from_utf16(bytes.substr(2), true);
    if (starts_with(bytes, "\xFF\xFE"sv))
        return from_utf16(bytes.substr(2), false);
    // Without a byte-order mark, the zero bytes around a first ASCII character tell the width.
    if (bytes.size() >= 4) {
        if (byte(bytes, 0) == 0 && byte(bytes, 1) == 0 && byte(bytes, 2) == 0)
            return from_utf32(bytes, true);
        if (byte(bytes, 0) != 0 && byte(bytes, 1) == 0 && byte(bytes, 2) == 0 &&
            byte(bytes, 3) == 0)
            return from_utf32(bytes, false);
    }
    if (bytes.size() >= 2) {
        if (byte(bytes, 0) == 0 && byte(bytes, 1) != 0)
            return from_utf16(bytes, true);
        if (byte(bytes, 0) != 0 && byte(bytes, 1) == 0)
            return from_utf16(bytes, false);
    }
    return std::string(bytes);
}

ServerRecord read_record(const json& object) {
    ServerRecord record;
    auto member = [&](const char* name) -> const json* {
        const auto it = object.find(name);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    };
    auto text = [&](const char* name, std::string& target) {
        const json* value = member(name);
        if (value)
            target = shown_value(*value);
        return value != nullptr;
    };
    auto flag = [&](const char* name) {
        const json* value = member(name);
        return value != nullptr && flag_set(*value);
    };
    record.name_given = text("name", record.name);
    text("address", record.address);
    record.map_given = text("map", record.map);
    text("players", record.players);
    text("max_players", record.max_players);
    text("days_remaining", record.days_remaining);
    record.online = flag("online");
    record.sponsored = flag("sponsored");
    record.duskpine = flag("duskpine");
    if (flag("connect_uri"))
        record.connect_uri = shown_value(*member("connect_uri"));
    return record;
}

namespace {

// What a document from the network is refused for, as the fetch's failure and the log say it.
std::string too_deep_reason() {
    return "it nests deeper than " + std::to_string(MAX_DEPTH) + " levels";
}
std::string too_large_reason() {
    return "it holds more than " + std::to_string(MAX_CONTAINERS) + " arrays and objects";
}

// The members of a record that the program reads, in the order of `is_record_member`.
enum class Member : int {
    name,
    address,
    map,
    players,
    max_players,
    days_remaining,
    online,
    sponsored,
    duskpine,
    connect_uri,
    none
};

Member record_member(std::string_view name) {
    static constexpr std::string_view names[] = {
        "name",           "address", "map",       "players",  "max_players",
        "days_remaining", "online",  "sponsored", "duskpine", "connect_uri"};
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (name == names[i])
            return static_cast<Member>(i);
    return Member::none;
}

const ServerRecord& defaults() {
    static const ServerRecord record;
    return record;
}

// Sets `member` of `record` from one value, as read_record does: null counts as absent, the
// last of repeated members wins. `shown` makes the value's shown form, only when it is used.
template <typename Shown>
void assign(ServerRecord& record, Member member, bool is_null, bool flag, Shown&& shown) {
    auto text = [&](std::string ServerRecord::*field) {
        record.*field = is_null ? defaults().*field : shown();
    };
    switch (member) {
    case Member::name:
        record.name_given = !is_null;
        return text(&ServerRecord::name);
    case Member::address:
        return text(&ServerRecord::address);
    case Member::map:
        record.map_given = !is_null;
        return text(&ServerRecord::map);
    case Member::players:
        return text(&ServerRecord::players);
    case Member::max_players:
        return text(&ServerRecord::max_players);
    case Member::days_remaining:
        return text(&ServerRecord::days_remaining);
    case Member::online:
        record.online = flag;
        return;
    case Member::sponsored:
        record.sponsored = flag;
        return;
    case Member::duskpine:
        record.duskpine = flag;
        return;
    case Member::connect_uri:
        record.connect_uri = flag ? shown() : std::string();
        return;
    case Member::none:
        return;
    }
}

// Reads the document straight from the parser's events into its records, within the bounds:
// a container that would be nested deeper than MAX_DEPTH, or one past MAX_CONTAINERS, stops the
// parse; the elements of `top` past MAX_RECORDS, and members of the document or of a record
// that nothing reads, are skipped without being built. Only a read member whose value is an
// array or an object gets a tree, for its shown form. Its own stacks are on the heap, so no
// depth can overflow ours.
class RecordReader {
public:
    // Room for as many records as the text has opening braces, within the bound: only the
    // part that is filled is ever touched, so the list takes its own length in memory, never
    // the half as much again (and for a moment three halves) of a list that doubles as it
    // grows.
    explicit RecordReader(std::string_view text) {
        const auto braces = static_cast<std::size_t>(std::count(text.begin(), text.end(), '{'));
        document.top.reserve(std::min(braces, MAX_RECORDS));
    }

    ServerListDocument document;
    // Why the document is refused; empty while it isn't.
    std::string refused;

    bool null() {
        return scalar(
            true, [] { return json(nullptr); },
            [&](Member m) { apply(m, true, false, [] { return std::string(); }); });
    }
    bool boolean(bool value) {
        return scalar(
            false, [&] { return json(value); },
            [&](Member m) {
                apply(m, false, value, [&] { return std::string(value ? "true" : "false"); });
            });
    }
    bool number_integer(json::number_integer_t value) {
        return scalar(
            false, [&] { return json(value); },
            [&](Member m) { apply(m, false, value != 0, [&] { return std::to_string(value); }); });
    }
    bool number_unsigned(json::number_unsigned_t value) {
        return scalar(
            false, [&] { return json(value); },
            [&](Member m) { apply(m, false, value != 0, [&] { return std::to_string(value); }); });
    }
    bool number_float(json::number_float_t value, const json::string_t& /*text*/) {
        return scalar(
            false, [&] { return json(value); },
            [&](Member m) { apply(m, false, value != 0.0, [&] { return shown_double(value); }); });
    }
    bool string(json::string_t& value) {
        // The parser's own text is moved into the record, not copied.
        return scalar(
            false, [&] { return json(std::move(value)); },
            [&](Member m) { apply(m, false, !value.empty(), [&] { return std::move(value); }); });
    }
    bool binary(json::binary_t& /*value*/) { return true; } // JSON text has none
    bool start_object(std::size_t /*size*/) { return open(true); }
    bool start_array(std::size_t /*size*/) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(json::string_t& name) {
        if (skipping_ > 0)
            return true;
        if (!tree_.empty()) {
            key_ = std::move(name);
        } else if (depth_ == 1) {
            slot_ = name == "top"               ? Slot::top
                    : name == "refresh_seconds" ? Slot::interval
                                                : Slot::skip;
        } else if (depth_ == 3) {
            member_ = record_member(name);
            slot_ = member_ == Member::none ? Slot::skip : Slot::member;
        }
        return true;
    }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& /*token*/,
                     const Exception& /*error*/) {
        if (refused.empty())
            refused = "it is not JSON (a fault at byte " + std::to_string(position) + ")";
        return false;
    }

    // Whether the document was read whole and is a server list.
    bool finish() {
        if (!refused.empty())
            return false;
        if (!top_fault_.empty()) {
            refused = top_fault_;
            return false;
        }
        if (!interval_.is_null()) {
            document.refresh_shown = cut_shown(shown_value(interval_), MAX_REFRESH_SHOWN);
            document.refresh_seconds = whole_seconds(interval_);
        }
        document.online = document.online_count();
        return true;
    }

private:
    // Where the value that begins now goes.
    enum class Slot { root, top, interval, element, member, skip };

    Slot slot() const {
        if (depth_ == 0)
            return Slot::root;
        if (depth_ == 2)
            return in_top_ ? Slot::element : Slot::skip;
        return slot_;
    }

    bool refuse(std::string reason) {
        refused = std::move(reason);
        return false;
    }

    template <typename Shown> void apply(Member member, bool is_null, bool flag, Shown&& shown) {
        assign(document.top.back(), member, is_null, flag, std::forward<Shown>(shown));
    }

    // A new value of `top` replaces what an earlier one read.
    void new_top(const char* fault) {
        document.top.clear();
        top_fault_ = fault;
        in_top_ = false;
        elements_ = 0;
    }

    // An element of `top` begins: whether it is read (within the bound on records).
    bool element_counts() {
        if (elements_ >= MAX_RECORDS)
            return false;
        ++elements_;
        return true;
    }

    void element_is_not_an_object() {
        if (top_fault_.empty())
            top_fault_ = "element " + std::to_string(elements_) + " of top is not an object";
    }

    // One value that is not a container: `make` builds it where a tree or the interval takes
    // it, `assign_to` sets a record's member from it.
    template <typename Make, typename Assign>
    bool scalar(bool is_null, Make&& make, Assign&& assign_to) {
        if (skipping_ > 0)
            return true;
        if (!tree_.empty()) {
            insert(make());
            return true;
        }
        switch (slot()) {
        case Slot::root:
            return refuse("it is not a JSON object");
        case Slot::top:
            new_top(is_null ? "" : "top is not an array");
            return true;
        case Slot::interval:
            interval_ = make();
            return true;
        case Slot::element:
            if (element_counts())
                element_is_not_an_object();
            return true;
        case Slot::member:
            assign_to(member_);
            return true;
        case Slot::skip:
            return true;
        }
        return true;
    }

    json* insert(json&& value) {
        json& parent = *tree_.back();
        if (parent.is_array()) {
            auto& elements = parent.get_ref<json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        json& member = parent.get_ref<json::object_t&>()[key_];
        member = std::move(value);
        return &member;
    }

    bool built() { return ++containers_ <= MAX_CONTAINERS; }

    bool open(bool object) {
        if (depth_ >= MAX_DEPTH)
            return refuse(too_deep_reason());
        const Slot where = skipping_ > 0 || !tree_.empty() ? Slot::skip : slot();
        ++depth_;
        if (skipping_ > 0) {
            ++skipping_;
            return true;
        }
        if (!tree_.empty()) {
            if (!built())
                return refuse(too_large_reason());
            // Pointers into the open containers stay valid: a container only grows while it
            // is the innermost one open.
            tree_.push_back(insert(object ? json::object() : json::array()));
            return true;
        }
        switch (where) {
        case Slot::root:
            if (!object)
                return refuse("it is not a JSON object");
            return built() || refuse(too_large_reason());
        case Slot::top:
            if (object) {
                new_top("top is not an array");
                ++skipping_;
                return true;
            }
            new_top("");
            in_top_ = true;
            return built() || refuse(too_large_reason());
        case Slot::element:
            if (!element_counts()) {
                ++skipping_;
                return true;
            }
            if (!object) {
                element_is_not_an_object();
                ++skipping_;
                return true;
            }
            document.top.emplace_back();
            slot_ = Slot::skip;
            return built() || refuse(too_large_reason());
        case Slot::interval:
        case Slot::member:
            if (!built())
                return refuse(too_large_reason());
            tree_target_ = where;
            tree_value_ = object ? json::object() : json::array();
            tree_.push_back(&tree_value_);
            return true;
        case Slot::skip:
            ++skipping_;
            return true;
        }
        return true;
    }

    bool close() {
        --depth_;
        if (skipping_ > 0) {
            --skipping_;
            return true;
        }
        if (!tree_.empty()) {
            tree_.pop_back();
            if (tree_.empty())
                finish_tree();
            return true;
        }
        if (depth_ == 1)
            in_top_ = false;
        return true;
    }

    // A read member's array or object is complete.
    void finish_tree() {
        json value = std::exchange(tree_value_, json());
        if (tree_target_ == Slot::interval) {
            interval_ = std::move(value);
            return;
        }
        apply(member_, false, !value.empty(), [&] { return shown_value(value); });
    }

    std::string key_;        // the member being built inside a tree
    Slot slot_ = Slot::skip; // where a member's value goes, at depth 1 and 3
    Member member_ = Member::none;
    int depth_ = 0;    // containers open, skipped ones included
    int skipping_ = 0; // of those, the ones inside a skipped value
    bool in_top_ = false;
    std::size_t elements_ = 0; // of `top`, read or refused
    std::size_t containers_ = 0;
    std::string top_fault_;
    json interval_;
    // A read member's array or object while it is built, and the open containers inside it.
    json tree_value_;
    Slot tree_target_ = Slot::skip;
    std::vector<json*> tree_;
};

// How the body's bytes are laid out, from their first bytes.
enum class Layout { utf8, utf8_bom, other };

Layout layout_of(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (starts_with(bytes, "\xEF\xBB\xBF"sv))
        return Layout::utf8_bom;
    if (starts_with(bytes, "\xFE\xFF"sv) || starts_with(bytes, "\xFF\xFE"sv) ||
        starts_with(bytes, "\x00\x00\xFE\xFF"sv))
        return Layout::other;
    if (bytes.size() >= 4 && ((byte(bytes, 0) == 0 && byte(bytes, 1) == 0 && byte(bytes, 2) == 0) ||
                              (byte(bytes, 0) != 0 && byte(bytes, 1) == 0 && byte(bytes, 2) == 0 &&
                               byte(bytes, 3) == 0)))
        return Layout::other;
    if (bytes.size() >= 2 && ((byte(bytes, 0) == 0) != (byte(bytes, 1) == 0)))
        return Layout::other;
    return Layout::utf8;
}

} // namespace

Result<ServerListDocument> read_document(std::string_view body) {
    // UTF-8 is read where it lies; only the other encodings are converted first.
    std::string converted;
    std::string_view text = body;
    switch (layout_of(body)) {
    case Layout::utf8:
        break;
    case Layout::utf8_bom:
        text = body.substr(3);
        break;
    case Layout::other: {
        std::optional<std::string> decoded = decode_body(body);
        if (!decoded)
            return fail("its bytes are not valid in the encoding they show");
        converted = std::move(*decoded);
        text = converted;
        break;
    }
    }
    RecordReader reader(text);
    const bool parsed = json::sax_parse(text.data(), text.data() + text.size(), &reader);
    if (!parsed || !reader.finish())
        return fail(reader.refused.empty() ? std::string("it is not JSON") : reader.refused);
    return std::move(reader.document);
}

} // namespace duskpine::server_list
