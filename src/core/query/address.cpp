/*
 * Turns the written address of a game server into one canonical ServerAddress, so that different
 * spellings of a server share one key. parse_address() trims the text and picks the form by
 * brackets and colons; the strict parsers below it read the host, and host_endpoint() or
 * ipv6_endpoint() writes it back as canonical text. Parsing is all or nothing: a nullopt from a
 * helper becomes the result. No state is kept between calls, but key() and is_loopback() work on
 * the host text as it stands, so they rely on its canonical form.
 */
#include "core/query/address.h"

#include "base/text.h"

#include <array>
#include <cstdio>
#include <utility>

namespace duskpine::query {

namespace {

// Compared with the raw text, so surrounding spaces count too. The longest name with a root dot, a
// colon and a five-digit port takes 260 characters and still fits.
constexpr std::size_t MAX_ADDRESS_LENGTH = 300;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Gives 0 to 15, or -1 for a character that is no hex digit, which makes parse_ipv6() refuse the
// address.
int hex_value(char c) {
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decimal digits only (at most five, which is all a port or an address part needs).
std::optional<unsigned> read_decimal(std::string_view text) {
    // With five digits the value is at most 99999, so the sum below can't overflow. Leading zeros
    // pass here; parse_ipv4() refuses them itself.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (!is_digit(c))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// Port 0 is refused, and the range check is what makes the narrowing cast lossless. "08080" reads
// as 8080, while "65536" and the empty text give nothing.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    const std::optional<unsigned> value = read_decimal(text);
    if (!value || *value == 0 || *value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// Four decimal parts of 0 to 255 without leading zeros, which some resolvers read as octal.
std::optional<std::array<unsigned, 4>> parse_ipv4(std::string_view text) {
    std::array<unsigned, 4> parts{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.');
        // The fourth part takes all that is left, dots included: "1.2.3.4.5" ends with the part
        // "4.5", which read_decimal() refuses for its dot.
        const std::string_view part = i < 3 ? text.substr(0, dot) : text;
        if ((i < 3 && dot == std::string_view::npos) || part.empty() || part.size() > 3 ||
            (part.size() > 1 && part[0] == '0'))
            return std::nullopt;
        const std::optional<unsigned> value = read_decimal(part);
        if (!value || *value > 255)
            return std::nullopt;
        parts[i] = *value;
        if (i < 3)
            text.remove_prefix(dot + 1);
    }
    return parts;
}

std::string ipv4_text(const std::array<unsigned, 4>& parts) {
    return std::to_string(parts[0]) + '.' + std::to_string(parts[1]) + '.' +
           std::to_string(parts[2]) + '.' + std::to_string(parts[3]);
}

using Groups = std::array<std::uint16_t, 8>;

// Up to eight groups of one to four hex digits, at most one "::", and optionally an IPv4
// address in place of the last two groups.
std::optional<Groups> parse_ipv6(std::string_view text) {
    // Groups before the "::" go to head and those after it to tail, because the length of the gap
    // is known only once both are counted.
    Groups head{};
    Groups tail{};
    std::size_t head_count = 0;
    std::size_t tail_count = 0;
    bool compressed = false;
    // The loop below expects a group first, so a leading "::" is taken off here. The text "::"
    // alone leaves nothing to loop over and becomes eight zero groups.
    if (text.substr(0, 2) == "::") {
        compressed = true;
        text.remove_prefix(2);
    } else if (!text.empty() && text[0] == ':') {
        return std::nullopt;
    }
    while (!text.empty()) {
        Groups& groups = compressed ? tail : head;
        std::size_t& count = compressed ? tail_count : head_count;
        const std::size_t colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
            const auto v4 = parse_ipv4(group);
            if (!v4 || head_count + tail_count + 2 > 8)
                return std::nullopt;
            groups[count++] = static_cast<std::uint16_t>(((*v4)[0] << 8) | (*v4)[1]);
            groups[count++] = static_cast<std::uint16_t>(((*v4)[2] << 8) | (*v4)[3]);
            text = {};
            break;
        }
        // An empty group is a colon too many, as in ":::1". The count check also keeps the write
        // below inside the arrays.
        if (group.empty() || group.size() > 4 || head_count + tail_count >= 8)
            return std::nullopt;
        unsigned value = 0;
        for (const char c : group) {
            const int digit = hex_value(c);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        groups[count++] = static_cast<std::uint16_t>(value);
        if (colon == std::string_view::npos)
            break;
        // Past the group's own colon, a second one directly behind it is the "::"; from then on
        // groups go to tail.
        text.remove_prefix(colon + 1);
        if (text.empty())
            return std::nullopt; // ends in a single colon
        if (text[0] == ':') {
            if (compressed)
                return std::nullopt; // a second "::"
            compressed = true;
            text.remove_prefix(1);
        }
    }
    const std::size_t total = head_count + tail_count;
    // A "::" has to stand for at least one group, so seven is the most that may be written beside
    // it. Without it all eight must be there.
    if (compressed ? total > 7 : total != 8)
        return std::nullopt;
    Groups result{};
    for (std::size_t i = 0; i < head_count; ++i)
        result[i] = head[i];
    // The tail is set against the right end and the gap stays zero: "1::2:3" puts 1 in group 0, 2
    // in group 6 and 3 in group 7.
    for (std::size_t i = 0; i < tail_count; ++i)
        result[8 - tail_count + i] = tail[i];
    return result;
}

// The recommended text form: lower case, no leading zeros, the longest run of two or more
// zero groups (the first of equal runs) as "::", IPv4-mapped addresses in dotted form.
std::string ipv6_text(const Groups& groups) {
    const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                        groups[4] == 0 && groups[5] == 0xFFFF;
    if (mapped)
        return "::ffff:" + ipv4_text({static_cast<unsigned>(groups[6] >> 8),
                                      static_cast<unsigned>(groups[6] & 0xFF),
                                      static_cast<unsigned>(groups[7] >> 8),
                                      static_cast<unsigned>(groups[7] & 0xFF)});
    // A start of 8 means no run was found, as the writing loop doesn't reach it. The length begins
    // at 1 so that a single zero group is written out as "0".
    std::size_t best_start = 8;
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && groups[end] == 0)
            ++end;
        // Strictly longer, so the first of equal runs wins: 2001:db8:0:0:1:0:0:1 becomes
        // "2001:db8::1:0:0:1".
        if (end - i > best_length) {
            best_start = i;
            best_length = end - i;
        }
        i = end;
    }
    std::string text;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            text += "::";
            // One less than the run, because the loop's own increment takes the last step.
            i += best_length - 1;
            continue;
        }
        // The text ends in a colon only right after "::", which already separates the next group.
        if (!text.empty() && text.back() != ':')
            text += ':';
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(groups[i]));
        text += buffer;
    }
    return text;
}

// Letters, digits and hyphens in labels of 1 to 63 characters, none starting or ending with a
// hyphen; a last label of digits only would be a mistyped IPv4 address, not a name.
std::optional<std::string> parse_name(std::string_view text) {
    // Only one dot is taken off; a second one leaves an empty last label, which is refused below.
    if (!text.empty() && text.back() == '.')
        text.remove_suffix(1); // the root, as in "example.com."
    if (text.empty() || text.size() > 253)
        return std::nullopt;
    std::string name;
    std::size_t label_length = 0;
    bool label_all_digits = true;
    // Goes one step past the end so that the last label is checked by the same branch as the
    // others.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            // The length is tested first, which keeps back() from being called on an empty name.
            if (label_length == 0 || label_length > 63 || name.back() == '-')
                return std::nullopt;
            // Not reset after the last label: label_all_digits must still describe it for the
            // check after the loop.
            if (i < text.size()) {
                name += '.';
                label_length = 0;
                label_all_digits = true;
            }
            continue;
        }
        const char c = ascii_lower(text[i]);
        const bool letter = c >= 'a' && c <= 'z';
        if (!letter && !is_digit(c) && c != '-')
            return std::nullopt;
        if (c == '-' && label_length == 0)
            return std::nullopt;
        label_all_digits = label_all_digits && is_digit(c);
        name += c;
        ++label_length;
    }
    if (label_all_digits)
        return std::nullopt;
    return name;
}

std::optional<ServerAddress> host_endpoint(std::string_view host, std::uint16_t port) {
    if (const auto v4 = parse_ipv4(host))
        return ServerAddress{HostKind::ipv4, ipv4_text(*v4), port};
    if (auto name = parse_name(host))
        return ServerAddress{HostKind::name, std::move(*name), port};
    return std::nullopt;
}

// An IPv4-mapped IPv6 address is the IPv4 address itself: one server, one key.
ServerAddress ipv6_endpoint(const Groups& groups, std::uint16_t port) {
    const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                        groups[4] == 0 && groups[5] == 0xFFFF;
    if (mapped)
        return ServerAddress{HostKind::ipv4,
                             ipv4_text({static_cast<unsigned>(groups[6] >> 8),
                                        static_cast<unsigned>(groups[6] & 0xFF),
                                        static_cast<unsigned>(groups[7] >> 8),
                                        static_cast<unsigned>(groups[7] & 0xFF)}),
                             port};
    return ServerAddress{HostKind::ipv6, ipv6_text(groups), port};
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// For a parsed address the key can itself be parsed again and gives the same address. The brackets
// are needed for that, to tell the port's colon from those of the IPv6 address.
std::string ServerAddress::key() const {
    const std::string port_text = std::to_string(port);
    if (kind == HostKind::ipv6)
        return '[' + host + "]:" + port_text;
    return host + ':' + port_text;
}

std::optional<ServerAddress> parse_address(std::string_view text) {
    if (text.size() > MAX_ADDRESS_LENGTH)
        return std::nullopt;
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;

    // Whatever follows the bracket must be a colon and a valid port: "[::1]" takes DEFAULT_PORT,
    // while "[::1]27016" and "[::1]:" give nothing.
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        const auto groups = parse_ipv6(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        std::optional<std::uint16_t> port = DEFAULT_PORT;
        if (!rest.empty())
            port = rest.front() == ':' ? parse_port(rest.substr(1)) : std::nullopt;
        if (!groups || !port)
            return std::nullopt;
        return ipv6_endpoint(*groups, *port);
    }

    // Without brackets the number of colons decides the form. So "::1:8080" is wholly an address,
    // with 8080 as its last group and DEFAULT_PORT as its port.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return host_endpoint(text, DEFAULT_PORT);
    if (text.find(':', colon + 1) != std::string_view::npos) {
        // Two colons or more: a bare IPv6 address, which can't carry a port.
        const auto groups = parse_ipv6(text);
        if (!groups)
            return std::nullopt;
        return ipv6_endpoint(*groups, DEFAULT_PORT);
    }
    const auto port = parse_port(text.substr(colon + 1));
    if (!port)
        return std::nullopt;
    return host_endpoint(text.substr(0, colon), *port);
}

// Compares the canonical text, so it counts on an address from parse_address():
// "[0:0:0:0:0:0:0:1]" has become "::1" by then, and "LOCALHOST." has become "localhost".
bool is_loopback(const ServerAddress& address) {
    switch (address.kind) {
    case HostKind::name:
        return address.host == "localhost";
    case HostKind::ipv4:
        return address.host.compare(0, 4, "127.") == 0;
    case HostKind::ipv6:
        return address.host == "::1";
    }
    return false;
}

} // namespace duskpine::query
