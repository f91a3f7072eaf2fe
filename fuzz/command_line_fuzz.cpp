// libFuzzer target for the Windows command line that starts the game: every argument list,
// however odd its quotes, backslashes and spaces, must read back as itself through the
// Microsoft C runtime's rules. The input is the program and its arguments, split at NUL bytes.
// Build with the `fuzz` preset; run: build/fuzz/fuzz/command_line_fuzz -max_len=262144
//   -dict=fuzz/command_line.dict fuzz/corpus/command_line

#include "platform/command_line.h"
#include "support/crt_split.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using duskpine::testing::crt_split;

// argv[0] by its own rule: up to the closing quote when quoted, else up to a space or tab.
std::string program_of(const std::string& line, std::size_t& end) {
    if (!line.empty() && line[0] == '"') {
        end = line.find('"', 1);
        end = end == std::string::npos ? line.size() : end + 1;
        return line.substr(1, end > 1 && line[end - 1] == '"' ? end - 2 : end - 1);
    }
    end = line.find_first_of(" \t");
    end = end == std::string::npos ? line.size() : end;
    return line.substr(0, end);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    const std::string program = parts.front();
    const std::vector<std::string> arguments(parts.begin() + 1, parts.end());
    const std::string line = duskpine::platform::command_line(program, arguments);

    std::size_t end = 0;
    const std::string read_program = program_of(line, end);
    // A program with a quote can't be written in argv[0]'s rules; any other reads back.
    const bool program_readable = program.find('"') == std::string::npos;
    if (program_readable && read_program != program)
        std::abort();
    if (program_readable && crt_split(line.substr(end)) != arguments)
        std::abort();
    for (const std::string& argument : arguments)
        if (crt_split(" " + duskpine::platform::quote_argument(argument)) !=
            std::vector<std::string>{argument})
            std::abort();
    return 0;
}
