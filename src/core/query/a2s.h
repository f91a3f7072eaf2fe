#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The game's own server query (A2S_INFO and A2S_PLAYER over UDP): the requests and the reading
// of their replies.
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
    int bots = 0;          // of the players, how many are bots (0 to 255)
    bool password = false; // joining asks for a password
    bool vac = false;      // secured by Valve's anti-cheat
};

enum class ReplyKind {
    invalid,   // short, cut off, oversized, split, garbled: treated like silence
    challenge, // the server wants the request again with these four bytes
    info,      // the server's info, from either reply layout
    players,   // the server's players (read_player_reply only)
};

struct Reply {
    ReplyKind kind = ReplyKind::invalid;
    Challenge challenge{};
    ServerInfo info;
};

// Reads one datagram. Source-style (0x49) and GoldSrc (0x6D) info replies are accepted, and
// bytes after a reply's last field are ignored: newer servers append optional data there.
// A player reply is not an info reply: it reads as invalid here.
Reply read_reply(std::string_view packet);

// --- A2S_PLAYER ----------------------------------------------------------------------------

// A server has at most this many players, and a name is cut to this many characters.
constexpr std::size_t MAX_PLAYERS = 255;
constexpr std::size_t MAX_PLAYER_NAME_CHARACTERS = 64;
// A time on the server beyond this (about a year) is not a real one; it is shown as this.
constexpr int MAX_PLAYER_SECONDS = 366 * 24 * 60 * 60;

// The A2S_PLAYER request (0x55): without a challenge it asks for one (-1 in its place).
std::string player_request();
std::string player_request(const Challenge& challenge);

struct Player {
    // Well-formed UTF-8 of at most MAX_PLAYER_NAME_CHARACTERS characters: bytes that aren't
    // UTF-8 read as U+FFFD, control characters as spaces. May be empty (a connecting player).
    std::string name;
    int score = 0;
    int seconds = 0; // time on the server, whole seconds from 0 to MAX_PLAYER_SECONDS
};

struct PlayerReply {
    ReplyKind kind = ReplyKind::invalid; // invalid, challenge or players
    Challenge challenge{};
    std::vector<Player> players; // in the server's order
};

// Reads one datagram in answer to A2S_PLAYER: a challenge (0x41) or the player list (0x44),
// single-packet only and at most MAX_REPLY_SIZE bytes, as for info. A list that ends before
// the count it announced is cut off and invalid; bytes after the last player are ignored.
PlayerReply read_player_reply(std::string_view packet);

} // namespace duskpine::query
