/*
 * Reads a decimal whole number with an optional sign and white space around it, giving nothing for
 * other text.
 */
#include "whole_number.h"

#include <climits>

namespace duskpine {

namespace {
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
} // namespace

std::optional<long long> read_whole_number(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    long long magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tested before multiplying, so nothing overflows: for digit 8 the bound is (LLONG_MAX -
        // 8) / 10, and a larger magnitude becomes LLONG_MAX and stays there.
        magnitude = magnitude > (LLONG_MAX - digit) / 10 ? LLONG_MAX : magnitude * 10 + digit;
    }
    if (!negative)
        return magnitude;
    return magnitude == LLONG_MAX ? LLONG_MIN : -magnitude;
}

} // namespace duskpine
