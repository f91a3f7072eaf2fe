#include "platform/command_line.h"

namespace duskpine::platform {

namespace {
bool needs_quotes(const std::string& text) {
    return text.empty() || text.find_first_of(" \t") != std::string::npos;
}
} // namespace

std::string quote_argument(const std::string& argument) {
    const bool quoted = needs_quotes(argument);
    std::string out;
    out.reserve(argument.size() + 2);
    if (quoted)
        out += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Each backslash before a quote becomes two, and the quote itself gets one.
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    // Trailing backslashes stand before the closing quote only when there is one.
    out.append(quoted ? backslashes * 2 : backslashes, '\\');
    if (quoted)
        out += '"';
    return out;
}

std::string command_line(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = needs_quotes(program) ? '"' + program + '"' : program;
    for (const auto& argument : arguments) {
        line += ' ';
        line += quote_argument(argument);
    }
    return line;
}

} // namespace duskpine::platform
