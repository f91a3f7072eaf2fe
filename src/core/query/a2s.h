#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The game's own server query (A2S_INFO over UDP): the request and the reading of its replies.
// Replies come from the network, so reading never trusts a length or a terminator it hasn't
// seen inside the packet.
namespace duskpine::query {

// Larger than any single reply a server sends; anything bigger is not a reply of ours.
constexpr std::size_t MAX_REPLY_SIZE = 1400;

using Challenge = std::array<unsigned char, 4>;

// The A2S_INFO request, and the same request with a server's challenge appended.
std::string info_request();
std::string info_request(const Challenge& challenge);

struct ServerInfo {
    std::string map; // UTF-8, no control characters, never empty
    int players = 0;
    int max_players = 0;
};

enum class ReplyKind {
    invalid,   // short, cut off, oversized, split, garbled: treated like silence
    challenge, // the server wants the request again with these four bytes
    info,      // the server's info, from either reply layout
};

struct Reply {
    ReplyKind kind = ReplyKind::invalid;
    Challenge challenge{};
    ServerInfo info;
};

// Reads one datagram. Source-style (0x49) and GoldSrc (0x6D) info replies are accepted, and
// bytes after a reply's last field are ignored: newer servers append optional data there.
Reply read_reply(std::string_view packet);

} // namespace duskpine::query
