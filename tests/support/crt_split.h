#pragma once

// The Microsoft C runtime's split of a command line's part after argv[0], following its
// documented rules (including the "" inside quotes of the 2008 runtimes): what the game reads
// back from the line the launcher builds. Shared by the quoting tests and the fuzz target.

#include <string>
#include <vector>

namespace duskpine::testing {

inline std::vector<std::string> crt_split(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= n)
            return out;
        std::string arg;
        bool in_quotes = false;
        while (i < n && (in_quotes || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t backslashes = 0;
            while (i < n && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && line[i] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                } else if (in_quotes && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    in_quotes = !in_quotes;
                }
                ++i;
            } else {
                arg.append(backslashes, '\\');
                if (i < n && (in_quotes || (line[i] != ' ' && line[i] != '\t')))
                    arg += line[i++];
            }
        }
        out.push_back(arg);
    }
}

} // namespace duskpine::testing
