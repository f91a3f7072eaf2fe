/*
 * Runs parse_address over tables of literal texts and checks what comes back: an optional endpoint
 * whose kind, host, port and key() are compared with expected values, or an empty optional for
 * text it must refuse. Further cases probe the length limits from both sides, and is_loopback is
 * checked on endpoints that parse_address produced, so it sees normalised hosts and not raw text.
 * The cases share no state and can run in any order.
 */
#include "core/query/address.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using duskpine::query::HostKind;
using duskpine::query::parse_address;

// One accepted spelling with its normalised result. The key carries the port even when the text
// has none, and puts IPv6 hosts in brackets: "::1" gives host "::1" but key "[::1]:27015".
struct Row {
    const char* text;
    HostKind kind;
    const char* host;
    unsigned port;
    const char* key;
};

TEST(ServerAddress, ReadsHostAndPortWithTheGamePortByDefault) {
    // Different spellings must meet in one key, so the rows cover trimmed blanks, lower-cased
    // names, a dropped trailing dot and shortened IPv6. Only the longest run of zero groups
    // shrinks: 1:0:0:2:0:0:0:3 becomes 1:0:0:2::3. In ::FFFF:7f00:1 the last two groups hold the
    // bytes 7f 00 00 01, hence 127.0.0.1.
    const Row rows[] = {
        {"203.0.113.7:27016", HostKind::ipv4, "203.0.113.7", 27016, "203.0.113.7:27016"},
        {"203.0.113.7", HostKind::ipv4, "203.0.113.7", 27015, "203.0.113.7:27015"},
        {"0.0.0.0:1", HostKind::ipv4, "0.0.0.0", 1, "0.0.0.0:1"},
        {"255.255.255.255:65535", HostKind::ipv4, "255.255.255.255", 65535,
         "255.255.255.255:65535"},
        {"  127.0.0.1:27015\t", HostKind::ipv4, "127.0.0.1", 27015, "127.0.0.1:27015"},
        {"cs.Example.COM:27020", HostKind::name, "cs.example.com", 27020, "cs.example.com:27020"},
        {"cs.example.com.", HostKind::name, "cs.example.com", 27015, "cs.example.com:27015"},
        {"localhost", HostKind::name, "localhost", 27015, "localhost:27015"},
        {"1-2.example", HostKind::name, "1-2.example", 27015, "1-2.example:27015"},
        {"[::1]:27016", HostKind::ipv6, "::1", 27016, "[::1]:27016"},
        {"[::1]", HostKind::ipv6, "::1", 27015, "[::1]:27015"},
        {"::1", HostKind::ipv6, "::1", 27015, "[::1]:27015"},
        {"::", HostKind::ipv6, "::", 27015, "[::]:27015"},
        {"2001:DB8:0:0:0:0:0:1", HostKind::ipv6, "2001:db8::1", 27015, "[2001:db8::1]:27015"},
        {"[2001:0db8:0000:0001:0000:0000:0000:0001]:80", HostKind::ipv6, "2001:db8:0:1::1", 80,
         "[2001:db8:0:1::1]:80"},
        {"2001:db8::", HostKind::ipv6, "2001:db8::", 27015, "[2001:db8::]:27015"},
        {"1:2:3:4:5:6:7:8", HostKind::ipv6, "1:2:3:4:5:6:7:8", 27015, "[1:2:3:4:5:6:7:8]:27015"},
        {"1:0:0:2:0:0:0:3", HostKind::ipv6, "1:0:0:2::3", 27015, "[1:0:0:2::3]:27015"},
        // An IPv4-mapped address is its IPv4 address: one server, one key.
        {"[::ffff:192.0.2.1]:27015", HostKind::ipv4, "192.0.2.1", 27015, "192.0.2.1:27015"},
        {"[::FFFF:7f00:1]:27016", HostKind::ipv4, "127.0.0.1", 27016, "127.0.0.1:27016"},
        {"::ffff:127.0.0.1", HostKind::ipv4, "127.0.0.1", 27015, "127.0.0.1:27015"},
        {"64:ff9b::192.0.2.1", HostKind::ipv6, "64:ff9b::c000:201", 27015,
         "[64:ff9b::c000:201]:27015"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto endpoint = parse_address(row.text);
        // ASSERT, not EXPECT: it leaves the test here, before the lines below would dereference an
        // empty optional.
        ASSERT_TRUE(endpoint.has_value());
        EXPECT_EQ(endpoint->kind, row.kind);
        EXPECT_EQ(endpoint->host, row.host);
        EXPECT_EQ(endpoint->port, row.port);
        EXPECT_EQ(endpoint->key(), row.key);
    }
}

TEST(ServerAddress, RejectsWhatIsNoServerAddress) {
    const char* rows[] = {
        "",
        "   ",
        ":27015",
        "127.0.0.1:",
        "127.0.0.1:0",
        "127.0.0.1:65536",
        "127.0.0.1:027015",
        "127.0.0.1:+27",
        "127.0.0.1:-1",
        "127.0.0.1:27015:1",
        "127.0.0.1: 27015",
        "127.0.0.1 :27015",
        "256.1.1.1",
        "1.2.3",
        "1.2.3.4.5",
        "01.2.3.4",
        "1..3.4",
        "999",
        "cs example.com",
        "-cs.example.com",
        "cs-.example.com",
        "cs..example.com",
        ".example.com",
        "cs_1.example.com",
        "servidor.com/path",
        "steam://connect/127.0.0.1:27015",
        "http://127.0.0.1:27015",
        "[::1",
        "[::1]27015",
        "[::1]:",
        "[::1]:0",
        "[127.0.0.1]:27015",
        "[cs.example.com]:27015",
        "[]:27015",
        "::1:27015:x",
        ":::",
        "1:2:3:4:5:6:7:8:9",
        "1:2:3:4:5:6:7",
        "1::2::3",
        "12345::1",
        "::g",
        "1:",
        ":1::",
        "fe80::1%eth0",
        "[fe80::1%25eth0]:27015",
        "::ffff:1.2.3.256",
        "1:2:3:4:5:6:7:1.2.3.4",
        "servidor\xC3\xA7.com",
    };
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_address(text).has_value());
    }
}

TEST(ServerAddress, BoundsNamesAndTheWholeText) {
    const std::string label63(63, 'a');
    EXPECT_TRUE(parse_address(label63 + ".example").has_value());
    // One more letter makes a 64-character label, while the whole name stays far below the total
    // limit.
    EXPECT_FALSE(parse_address(label63 + "a.example").has_value());
    std::string name253;
    // Ten characters a turn: 25 turns give 250, and "com" makes 253.
    while (name253.size() < 250)
        name253 += "abcdefghi.";
    name253 += "com";
    ASSERT_EQ(name253.size(), 253u);
    EXPECT_TRUE(parse_address(name253).has_value());
    // The first label grows only to ten characters, so the total of 254 is what gets this refused.
    EXPECT_FALSE(parse_address("a" + name253).has_value());
    // Blanks around an address are normally trimmed, yet 400 of them are refused: the bound counts
    // the padding too.
    EXPECT_FALSE(parse_address(std::string(400, ' ') + "127.0.0.1").has_value());
}

} // namespace

TEST(ServerAddress, TellsThisMachinesOwnAddresses) {
    const std::pair<const char*, bool> rows[] = {
        {"localhost:27015", true},    {"LocalHost", true},
        {"127.0.0.1", true},          {"127.255.0.9:1", true},
        {"[::1]:27016", true},        {"::ffff:127.0.0.2", true},
        {"localhost.example", false}, {"128.0.0.1", false},
        {"12.7.0.1", false},          {"[::2]", false},
        {"::ffff:10.0.0.1", false},   {"0.0.0.0", false},
    };
    for (const auto& [text, loopback] : rows) {
        SCOPED_TRACE(text);
        const auto endpoint = parse_address(text);
        ASSERT_TRUE(endpoint.has_value());
        EXPECT_EQ(duskpine::query::is_loopback(*endpoint), loopback);
    }
}
