#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace duskpine::query {

// The game's own port, used when a server's address names none.
constexpr std::uint16_t DEFAULT_PORT = 27015;

enum class HostKind { ipv4, ipv6, name };

struct ServerAddress {
    HostKind kind = HostKind::name;
    // IPv4 in dotted form, IPv6 in its shortest form (no brackets), a name in lower case.
    std::string host;
    std::uint16_t port = DEFAULT_PORT;

    // One text per server, whichever way its address was written: "host:port", with IPv6
    // in brackets. Measurements are kept under it.
    std::string key() const;
};

// A server record's address: "host:port" or "host", where host is an IPv4 address, a host
// name, or an IPv6 address in brackets ("[::1]:27016", "[::1]") or bare ("::1", no port then).
// Anything else (empty, spaces inside, a bad port, a URI, a zone index) gives nothing.
std::optional<ServerAddress> parse_address(std::string_view text);

// Whether the address is this machine's own: the name "localhost", 127.0.0.0/8 or ::1 (an
// IPv4-mapped address reads as IPv4 already).
bool is_loopback(const ServerAddress& address);

} // namespace duskpine::query
