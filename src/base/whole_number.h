#pragma once

#include <optional>
#include <string_view>

namespace duskpine {

// A text read as a whole decimal number: white space around it and a leading sign allowed,
// nothing else. A number too large to hold saturates (to the largest or smallest long long)
// rather than wrapping, so it still reads as the whole number it is and never as a small one.
std::optional<long long> read_whole_number(std::string_view text);

} // namespace duskpine
