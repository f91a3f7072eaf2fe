#pragma once

// The one text that Windows hands a new process as its command line. Programs built with the
// Microsoft C runtime split it back into argv; the quoting here is the inverse of that split, so
// the program receives exactly the elements that were passed.

#include <string>
#include <vector>

namespace duskpine::platform {

// `program` followed by `arguments`, each quoted for the C runtime's parser:
// - an argument that is empty or holds a space or a tab is enclosed in double quotes;
// - a double quote inside an argument is preceded by a backslash, and the backslashes standing
//   before a double quote (also the closing one) are doubled; other backslashes stay as they are.
// The program is read by other rules (no backslash escapes in argv[0]), so it is only enclosed
// in double quotes when it is empty or holds a space or a tab. Works on UTF-8 text unchanged,
// since every byte that matters is ASCII.
std::string command_line(const std::string& program, const std::vector<std::string>& arguments);

// One argument quoted as above.
std::string quote_argument(const std::string& argument);

} // namespace duskpine::platform
