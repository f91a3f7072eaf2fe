#include "core/query/a2s.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace duskpine::query {

namespace {

constexpr std::string_view REQUEST_BODY = "\xFF\xFF\xFF\xFFTSource Engine Query";
constexpr unsigned char CHALLENGE_HEADER = 0x41;
constexpr unsigned char SOURCE_HEADER = 0x49;
constexpr unsigned char GOLDSRC_HEADER = 0x6D;
constexpr unsigned char PLAYER_REQUEST_HEADER = 0x55;
constexpr unsigned char PLAYER_HEADER = 0x44;
// Map names are file names of a few dozen characters; a longer one is not a real server's.
constexpr std::size_t MAX_MAP_BYTES = 64;
// The Ship (app 2400) puts three more bytes before the version string.
constexpr int THE_SHIP_APP_ID = 2400;

// Reads fields front to back; every read fails once the packet has run out, and stays failed.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    bool ok() const { return ok_; }

    std::optional<unsigned char> byte() {
        if (!ok_ || data_.empty())
            return fail<unsigned char>();
        const auto value = static_cast<unsigned char>(data_.front());
        data_.remove_prefix(1);
        return value;
    }

    std::optional<int> little_short() {
        const auto low = byte();
        const auto high = byte();
        if (!low || !high)
            return fail<int>();
        return *low | (*high << 8);
    }

    // Four bytes, least significant first.
    std::optional<std::uint32_t> little_long() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const auto next = byte();
            if (!next)
                return fail<std::uint32_t>();
            value |= static_cast<std::uint32_t>(*next) << shift;
        }
        return value;
    }

    bool skip(std::size_t count) {
        if (!ok_ || data_.size() < count) {
            ok_ = false;
            return false;
        }
        data_.remove_prefix(count);
        return true;
    }

    // A string up to its zero byte; without one in the packet the reply is cut off.
    std::optional<std::string_view> string() {
        const std::size_t end = ok_ ? data_.find('\0') : std::string_view::npos;
        if (end == std::string_view::npos)
            return fail<std::string_view>();
        const std::string_view value = data_.substr(0, end);
        data_.remove_prefix(end + 1);
        return value;
    }

private:
    template <typename T> std::optional<T> fail() {
        ok_ = false;
        return std::nullopt;
    }

    std::string_view data_;
    bool ok_ = true;
};

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without
// control characters, so that the name can be shown as it is.
bool is_showable_text(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F)
                return false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code >= 0x80 && code <= 0x9F) // C1 controls
            return false;
        i += length;
    }
    return true;
}

struct InfoFields {
    std::optional<std::string_view> map;
    std::optional<unsigned char> players;
    std::optional<unsigned char> max_players;
    std::optional<unsigned char> bots;
    std::optional<unsigned char> visibility; // 0 public, 1 with a password
    std::optional<unsigned char> vac;        // 0 unsecured, 1 secured
};

std::optional<ServerInfo> make_info(const InfoFields& in) {
    if (!in.map || !in.players || !in.max_players || !in.bots || !in.visibility || !in.vac ||
        in.map->empty() || in.map->size() > MAX_MAP_BYTES || !is_showable_text(*in.map))
        return std::nullopt;
    ServerInfo info;
    info.map = std::string(*in.map);
    info.players = *in.players;
    info.max_players = *in.max_players;
    info.bots = *in.bots;
    // Any value but zero says so: a server that sends 2 still asks for a password.
    info.password = *in.visibility != 0;
    info.vac = *in.vac != 0;
    return info;
}

// Protocol, name, map, folder, game, app id, players, max players, bots, server type,
// environment, visibility, VAC, [The Ship's three bytes], version; optional extra data after.
std::optional<ServerInfo> read_source_info(Reader& in) {
    InfoFields fields;
    in.byte();   // protocol
    in.string(); // name
    fields.map = in.string();
    in.string(); // folder
    in.string(); // game
    const auto app_id = in.little_short();
    fields.players = in.byte();
    fields.max_players = in.byte();
    fields.bots = in.byte();
    in.skip(2); // server type, environment
    fields.visibility = in.byte();
    fields.vac = in.byte();
    if (app_id && *app_id == THE_SHIP_APP_ID)
        in.skip(3); // mode, witnesses, duration
    in.string();    // version
    if (!in.ok())
        return std::nullopt;
    return make_info(fields);
}

// Address, name, map, folder, game, players, max players, protocol, server type,
// environment, visibility, mod [and the mod's fields when it is 1], VAC, bots.
std::optional<ServerInfo> read_goldsrc_info(Reader& in) {
    InfoFields fields;
    in.string(); // address
    in.string(); // name
    fields.map = in.string();
    in.string(); // folder
    in.string(); // game
    fields.players = in.byte();
    fields.max_players = in.byte();
    in.skip(3); // protocol, server type, environment
    fields.visibility = in.byte();
    const auto mod = in.byte();
    if (mod && *mod > 1)
        return std::nullopt;
    if (mod && *mod == 1) {
        in.string(); // link
        in.string(); // download link
        in.skip(1);  // always zero
        in.skip(8);  // version, size
        in.skip(2);  // type, own DLL
    }
    fields.vac = in.byte();
    fields.bots = in.byte();
    if (!in.ok())
        return std::nullopt;
    return make_info(fields);
}

// A player's name as it can be shown: the game lets players type any bytes, so whatever isn't
// UTF-8 becomes U+FFFD and control characters spaces, then the name is cut.
std::string player_name(std::string_view raw) {
    std::string name;
    std::size_t characters = 0;
    std::size_t i = 0;
    const auto add = [&name, &characters](std::string_view piece) {
        name += piece;
        ++characters;
    };
    while (i < raw.size() && characters < MAX_PLAYER_NAME_CHARACTERS) {
        const auto lead = static_cast<unsigned char>(raw[i]);
        if (lead < 0x80) {
            add(lead < 0x20 || lead == 0x7F ? std::string_view(" ") : raw.substr(i, 1));
            ++i;
            continue;
        }
        // The longest well-formed sequence from here, by the same rules as is_showable_text.
        std::size_t length = 0;
        for (std::size_t candidate = 2; candidate <= 4 && i + candidate <= raw.size();
             ++candidate) {
            if (is_showable_text(raw.substr(i, candidate))) {
                length = candidate;
                break;
            }
        }
        if (length == 0) {
            const auto second = i + 1 < raw.size() ? static_cast<unsigned char>(raw[i + 1]) : 0;
            // A C1 control (U+0080 to U+009F) is well formed but not shown.
            if (lead == 0xC2 && second >= 0x80 && second <= 0x9F) {
                add(" ");
                i += 2;
                continue;
            }
            add("\xEF\xBF\xBD");
            ++i;
            continue;
        }
        add(raw.substr(i, length));
        i += length;
    }
    return name;
}

int player_seconds(std::uint32_t bits) {
    float value = 0;
    static_assert(sizeof value == sizeof bits, "the reply's time is a 32-bit float");
    std::memcpy(&value, &bits, sizeof value);
    // Not a number, negative or endless: none of these is a time anyone has played.
    if (!std::isfinite(value) || value <= 0)
        return 0;
    if (value >= static_cast<float>(MAX_PLAYER_SECONDS))
        return MAX_PLAYER_SECONDS;
    return static_cast<int>(value);
}

// The count, then for each player: index, name, score (signed, 32 bits), time on the server
// in seconds (a 32-bit float). The Ship appends fields of its own after the last player.
std::optional<std::vector<Player>> read_players(Reader& in) {
    const auto count = in.byte();
    if (!count)
        return std::nullopt;
    std::vector<Player> players;
    const std::size_t announced = std::min<std::size_t>(*count, MAX_PLAYERS);
    players.reserve(announced);
    for (std::size_t i = 0; i < announced; ++i) {
        in.byte(); // index, which servers don't keep meaningful
        const auto name = in.string();
        const auto score = in.little_long();
        const auto seconds = in.little_long();
        if (!in.ok())
            return std::nullopt;
        Player player;
        player.name = player_name(*name);
        player.score = static_cast<int>(static_cast<std::int32_t>(*score));
        player.seconds = player_seconds(*seconds);
        players.push_back(std::move(player));
    }
    return players;
}

// The header byte of a single-packet reply (-1) of ours at most, or none. A split reply (-2) is
// never reassembled: info always fits one packet, and a player list that doesn't is ignored.
std::optional<unsigned char> single_packet_header(std::string_view packet) {
    if (packet.size() > MAX_REPLY_SIZE || packet.size() < 5 ||
        packet.substr(0, 4) != std::string_view("\xFF\xFF\xFF\xFF", 4))
        return std::nullopt;
    return static_cast<unsigned char>(packet[4]);
}

// Exactly four bytes after the challenge header: anything else is not a challenge we could answer.
std::optional<Challenge> read_challenge(std::string_view packet) {
    if (packet.size() != 9)
        return std::nullopt;
    Challenge challenge{};
    for (std::size_t i = 0; i < 4; ++i)
        challenge[i] = static_cast<unsigned char>(packet[5 + i]);
    return challenge;
}

} // namespace

std::string player_request() {
    return player_request(Challenge{0xFF, 0xFF, 0xFF, 0xFF});
}

std::string player_request(const Challenge& challenge) {
    std::string packet("\xFF\xFF\xFF\xFF", 4);
    packet += static_cast<char>(PLAYER_REQUEST_HEADER);
    for (const unsigned char c : challenge)
        packet += static_cast<char>(c);
    return packet;
}

PlayerReply read_player_reply(std::string_view packet) {
    PlayerReply reply;
    const std::optional<unsigned char> header = single_packet_header(packet);
    if (header == CHALLENGE_HEADER) {
        if (const auto challenge = read_challenge(packet)) {
            reply.challenge = *challenge;
            reply.kind = ReplyKind::challenge;
        }
        return reply;
    }
    if (header != PLAYER_HEADER)
        return reply;
    Reader in(packet.substr(5));
    if (auto players = read_players(in)) {
        reply.kind = ReplyKind::players;
        reply.players = std::move(*players);
    }
    return reply;
}

std::string info_request() {
    return std::string(REQUEST_BODY) + '\0';
}

std::string info_request(const Challenge& challenge) {
    std::string packet = info_request();
    for (const unsigned char c : challenge)
        packet += static_cast<char>(c);
    return packet;
}

Reply read_reply(std::string_view packet) {
    Reply reply;
    const std::optional<unsigned char> header = single_packet_header(packet);
    if (!header)
        return reply;
    Reader in(packet.substr(5));
    switch (*header) {
    case CHALLENGE_HEADER:
        if (const auto challenge = read_challenge(packet)) {
            reply.challenge = *challenge;
            reply.kind = ReplyKind::challenge;
        }
        return reply;
    case SOURCE_HEADER:
        if (auto info = read_source_info(in)) {
            reply.kind = ReplyKind::info;
            reply.info = std::move(*info);
        }
        return reply;
    case GOLDSRC_HEADER:
        if (auto info = read_goldsrc_info(in)) {
            reply.kind = ReplyKind::info;
            reply.info = std::move(*info);
        }
        return reply;
    default:
        return reply;
    }
}

} // namespace duskpine::query
