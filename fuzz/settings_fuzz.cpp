// libFuzzer target for the No-Steam edition's settings file, which the user (or anything else)
// may have edited by hand.
// Build with the `fuzz` preset; run: build/fuzz/fuzz/settings_fuzz -max_len=262144
//   -dict=fuzz/settings.dict fuzz/corpus/settings

#include "base/text.h"
#include "core/settings/config.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace duskpine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto hl_exe = settings::decode_settings(bytes);
    if (!hl_exe)
        return 0;
    // What was read is UTF-8, and writing it back gives a file that reads as the same path.
    if (!is_valid_utf8(*hl_exe))
        std::abort();
    const std::string written = settings::encode_settings(*hl_exe);
    const auto again = settings::decode_settings(written);
    if (!again || *again != *hl_exe)
        std::abort();
    return 0;
}
