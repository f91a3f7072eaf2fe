// libFuzzer target for what the server list reads from the network: the body's bytes through
// the decoding, the bounded parse and the reading rules to the document.
// Build with the `fuzz` preset; run: build/fuzz/fuzz/document_fuzz -max_len=262144
//   -dict=fuzz/document.dict fuzz/corpus/document

#include "base/text.h"
#include "core/server_list/document.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace duskpine::server_list;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto document = read_document(body);
    if (!document)
        return 0;
    // The bounds hold whatever came in.
    if (document->top.size() > MAX_RECORDS)
        std::abort();
    std::size_t characters = 0;
    for (std::size_t at = 0; at < document->refresh_shown.size(); ++characters)
        duskpine::next_code_point(document->refresh_shown, at);
    if (characters > MAX_REFRESH_SHOWN + 1)
        std::abort();
    if (document->online_count() < 0 ||
        static_cast<std::size_t>(document->online_count()) > document->top.size())
        std::abort();
    (void)refresh_delay_ms(document->refresh_seconds);
    return 0;
}
