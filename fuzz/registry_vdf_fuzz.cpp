// libFuzzer target for Steam's registry.vdf, a file that any program of the user can write.
// Build with the `fuzz` preset; run: build/fuzz/fuzz/registry_vdf_fuzz -max_len=262144
//   -dict=fuzz/registry_vdf.dict fuzz/corpus/registry_vdf

#include "platform/registry_vdf.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace duskpine::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto keys = vdf::parse(text);
    const auto found =
        vdf::read_current_user(text, "Software\\Valve\\Steam\\Apps\\10", "Installed");
    // A value is found only in a text that parses.
    if (found && !keys)
        std::abort();
    if (keys)
        (void)vdf::find_text(*keys, {"Registry", "HKCU", "Software"});
    return 0;
}
