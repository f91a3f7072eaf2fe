/*
 * Trims the text, checks the sign by hand and leaves the digits to std::from_chars, whose outcome
 * decides between a value, a saturated limit and no number.
 */
#include "base/whole_number.h"

#include "base/text.h"

#include <charconv>
#include <climits>

namespace duskpine {

std::optional<long long> read_whole_number(std::string_view text) {
    text = trim_ascii_space(text);
    // from_chars takes a '-' but no '+'; a sign must be followed by a digit.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    // After a '+' no '-' is accepted, so "+-5" fails the digit check below.
    const std::size_t first_digit = !plus && !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() <= first_digit || text[first_digit] < '0' || text[first_digit] > '9')
        return std::nullopt;
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Checked before the range error because from_chars consumes every digit even on overflow:
    // twenty nines followed by "x" are refused, not saturated.
    if (stop != end)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return text.front() == '-' ? LLONG_MIN : LLONG_MAX;
    if (error != std::errc())
        return std::nullopt;
    return value;
}

} // namespace duskpine
