// libFuzzer target for what the game-server query reads from outside: info and player reply
// datagrams, and server addresses from the list. Build with the `fuzz` preset; run:
//   build/fuzz/fuzz/query_fuzz -max_len=1500 -dict=fuzz/query.dict fuzz/corpus/query

#include "core/query/a2s.h"
#include "core/query/address.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Well-formed UTF-8 without control characters, of at most `limit` code points.
bool showable(std::string_view text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead < 0x20 || lead == 0x7F || (lead >= 0x80 && lead < 0xC2) || lead > 0xF4 ||
            i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        if (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return false; // C1 controls
        i += length;
    }
    return characters <= limit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const duskpine::query::Reply reply = duskpine::query::read_reply(input);
    if (reply.kind != duskpine::query::ReplyKind::invalid &&
        (size > duskpine::query::MAX_REPLY_SIZE || size < 9))
        std::abort();
    if (reply.kind == duskpine::query::ReplyKind::info &&
        (reply.info.map.empty() || reply.info.map.size() > 64 || reply.info.players < 0 ||
         reply.info.players > 255 || reply.info.max_players < 0 || reply.info.max_players > 255))
        std::abort();

    namespace query = duskpine::query;
    const query::PlayerReply players = query::read_player_reply(input);
    if (players.kind == query::ReplyKind::info ||
        (players.kind != query::ReplyKind::invalid && (size > query::MAX_REPLY_SIZE || size < 6)))
        std::abort();
    if (players.kind != query::ReplyKind::players && !players.players.empty())
        std::abort();
    if (players.players.size() > query::MAX_PLAYERS)
        std::abort();
    for (const query::Player& player : players.players) {
        if (!showable(player.name, query::MAX_PLAYER_NAME_CHARACTERS) || player.seconds < 0 ||
            player.seconds > query::MAX_PLAYER_SECONDS)
            std::abort();
    }
    if (reply.kind == query::ReplyKind::info && (reply.info.bots < 0 || reply.info.bots > 255))
        std::abort();

    // An address that reads gives a key that reads back as itself.
    if (const auto endpoint = duskpine::query::parse_address(input)) {
        const auto again = duskpine::query::parse_address(endpoint->key());
        if (!again || again->key() != endpoint->key() || endpoint->port == 0)
            std::abort();
    }
    return 0;
}
