// libFuzzer target for what the game-server query reads from outside: reply datagrams, and
// server addresses from the list. Build with the `fuzz` preset; run:
//   build/fuzz/fuzz/query_fuzz -max_len=1500 -dict=fuzz/query.dict fuzz/corpus/query

#include "core/query/a2s.h"
#include "core/query/address.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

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

    // An address that reads gives a key that reads back as itself.
    if (const auto endpoint = duskpine::query::parse_address(input)) {
        const auto again = duskpine::query::parse_address(endpoint->key());
        if (!again || again->key() != endpoint->key() || endpoint->port == 0)
            std::abort();
    }
    return 0;
}
