#include "core/server_list/document.h"

#include "base/text.h"
#include "base/whole_number.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

namespace duskpine::server_list {

using nlohmann::json;

int ServerListDocument::online_count() const {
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
        return 20000;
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
        if (const json* value = member(name))
            target = shown_value(*value);
    };
    auto flag = [&](const char* name) {
        const json* value = member(name);
        return value != nullptr && flag_set(*value);
    };
    text("name", record.name);
    text("address", record.address);
    text("map", record.map);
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

std::string cut_shown(std::string_view text, std::size_t max_characters) {
    std::size_t at = 0;
    for (std::size_t characters = 0; characters < max_characters && at < text.size(); ++characters)
        next_code_point(text, at);
    if (at >= text.size())
        return std::string(text);
    return std::string(text.substr(0, at)) + "\xE2\x80\xA6"; // …
}

namespace {

// Builds the document from the parser's events, within the bounds: a container that would be
// nested deeper than MAX_DEPTH, or one past MAX_CONTAINERS, stops the parse; the elements of
// `top` past MAX_RECORDS, and members of the document or of a record that nothing reads, are
// skipped without being built. Its own stack is on the heap, so no depth can overflow ours.
// (nlohmann's own builder with a callback rescans each array after every element it ends.)
class BoundedBuilder {
public:
    json root;
    bool too_deep = false;
    bool too_large = false;

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(json::number_integer_t value) { return scalar(value); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(value); }
    bool number_float(json::number_float_t value, const json::string_t& /*text*/) {
        return scalar(value);
    }
    bool string(json::string_t& value) { return scalar(std::move(value)); }
    bool binary(json::binary_t& value) { return scalar(json::binary(std::move(value))); }
    bool start_object(std::size_t /*size*/) { return open(json::object()); }
    bool start_array(std::size_t /*size*/) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(json::string_t& name) {
        if (skipping_ > 0)
            return true;
        if (depth_ == 1) {
            key_is_top_ = name == "top";
            unread_ = !key_is_top_ && name != "refresh_seconds";
        } else if (depth_ == 3 && in_top_) {
            unread_ = !is_record_member(name);
        }
        key_ = std::move(name);
        return true;
    }
    template <typename Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const Exception& /*error*/) {
        return false;
    }

private:
    // Whether the value that begins now is built: not inside a skipped one, and not an
    // element of `top` past the last one read.
    static bool is_record_member(const std::string& name) {
        for (const char* member : {"name", "address", "map", "players", "max_players", "online",
                                   "sponsored", "duskpine", "days_remaining", "connect_uri"})
            if (name == member)
                return true;
        return false;
    }

    bool counts() {
        if (skipping_ > 0)
            return false;
        if (std::exchange(unread_, false))
            return false;
        if (depth_ == 2 && in_top_) {
            if (records_ >= MAX_RECORDS)
                return false;
            ++records_;
        }
        return true;
    }

    json* insert(json&& value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            auto& elements = parent.get_ref<json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        json& member = parent.get_ref<json::object_t&>()[key_];
        member = std::move(value);
        return &member;
    }

    bool scalar(json&& value) {
        if (counts())
            insert(std::move(value));
        return true;
    }

    bool open(json&& container) {
        if (depth_ >= MAX_DEPTH) {
            too_deep = true;
            return false;
        }
        const bool built = counts();
        if (built && ++containers_ > MAX_CONTAINERS) {
            too_large = true;
            return false;
        }
        if (depth_ == 1) {
            in_top_ = built && key_is_top_ && container.is_array();
            records_ = 0;
        }
        ++depth_;
        if (!built) {
            ++skipping_;
            return true;
        }
        // Pointers into the open containers stay valid: a container only grows while it is
        // the innermost one open.
        open_.push_back(insert(std::move(container)));
        return true;
    }

    bool close() {
        --depth_;
        if (skipping_ > 0) {
            --skipping_;
            return true;
        }
        open_.pop_back();
        if (depth_ == 1)
            in_top_ = false;
        return true;
    }

    std::vector<json*> open_;
    std::string key_;
    int depth_ = 0;    // containers open, skipped ones included
    int skipping_ = 0; // of those, the ones inside a skipped value
    bool key_is_top_ = false;
    bool in_top_ = false;
    // The value that comes next is a member that nothing reads.
    bool unread_ = false;
    std::size_t records_ = 0;
    std::size_t containers_ = 0;
};

} // namespace

std::optional<ServerListDocument> read_document(std::string_view body) {
    const std::optional<std::string> text = decode_body(body);
    if (!text)
        return std::nullopt;
    BoundedBuilder builder;
    if (!json::sax_parse(*text, &builder) || builder.too_deep || builder.too_large)
        return std::nullopt;
    const json& root = builder.root;
    if (!root.is_object())
        return std::nullopt;

    ServerListDocument document;
    const auto top = root.find("top");
    if (top != root.end() && !top->is_null()) {
        if (!top->is_array())
            return std::nullopt;
        document.top.reserve(top->size());
        for (const json& element : *top) {
            if (!element.is_object())
                return std::nullopt;
            document.top.push_back(read_record(element));
        }
    }
    const auto interval = root.find("refresh_seconds");
    if (interval != root.end() && !interval->is_null()) {
        document.refresh_shown = cut_shown(shown_value(*interval), MAX_REFRESH_SHOWN);
        document.refresh_seconds = whole_seconds(*interval);
    }
    return document;
}

} // namespace duskpine::server_list
