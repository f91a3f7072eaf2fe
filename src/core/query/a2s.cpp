#include "core/query/a2s.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace duskpine::query {

namespace {

constexpr std::string_view REQUEST_BODY = "\xFF\xFF\xFF\xFFTSource Engine Query";
constexpr unsigned char CHALLENGE_HEADER = 0x41;
constexpr unsigned char SOURCE_HEADER = 0x49;
constexpr unsigned char GOLDSRC_HEADER = 0x6D;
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

std::optional<ServerInfo> make_info(std::optional<std::string_view> map,
                                    std::optional<unsigned char> players,
                                    std::optional<unsigned char> max_players) {
    if (!map || !players || !max_players || map->empty() || map->size() > MAX_MAP_BYTES ||
        !is_showable_text(*map))
        return std::nullopt;
    return ServerInfo{std::string(*map), *players, *max_players};
}

// Protocol, name, map, folder, game, app id, players, max players, bots, server type,
// environment, visibility, VAC, [The Ship's three bytes], version; optional extra data after.
std::optional<ServerInfo> read_source_info(Reader& in) {
    in.byte();   // protocol
    in.string(); // name
    const auto map = in.string();
    in.string(); // folder
    in.string(); // game
    const auto app_id = in.little_short();
    const auto players = in.byte();
    const auto max_players = in.byte();
    in.skip(5); // bots, server type, environment, visibility, VAC
    if (app_id && *app_id == THE_SHIP_APP_ID)
        in.skip(3);
    in.string(); // version
    if (!in.ok())
        return std::nullopt;
    return make_info(map, players, max_players);
}

// Address, name, map, folder, game, players, max players, protocol, server type,
// environment, visibility, mod [and the mod's fields when it is 1], VAC, bots.
std::optional<ServerInfo> read_goldsrc_info(Reader& in) {
    in.string(); // address
    in.string(); // name
    const auto map = in.string();
    in.string(); // folder
    in.string(); // game
    const auto players = in.byte();
    const auto max_players = in.byte();
    in.skip(4); // protocol, server type, environment, visibility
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
    in.skip(2); // VAC, bots
    if (!in.ok())
        return std::nullopt;
    return make_info(map, players, max_players);
}

} // namespace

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
    // Only a single-packet reply (header -1) is read: info always fits one, and a split
    // packet (header -2) is never an answer to A2S_INFO worth reassembling.
    if (packet.size() > MAX_REPLY_SIZE || packet.size() < 5 ||
        packet.substr(0, 4) != std::string_view("\xFF\xFF\xFF\xFF", 4))
        return reply;
    Reader in(packet.substr(5));
    switch (static_cast<unsigned char>(packet[4])) {
    case CHALLENGE_HEADER:
        // Exactly four bytes: anything else is not a challenge we could answer.
        if (packet.size() != 9)
            return reply;
        for (std::size_t i = 0; i < 4; ++i)
            reply.challenge[i] = static_cast<unsigned char>(packet[5 + i]);
        reply.kind = ReplyKind::challenge;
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
