#pragma once

// Joining a server: which addresses may reach the game or a URI, and how the No-Steam edition
// starts the game. Plain C++.

#include <string>
#include <vector>

namespace duskpine::game {

// The game reads `+word` and `;` on its command line as console commands, and the address
// comes from the network: it passes only when it is a server address by the same rules as the
// query's (a host name, an IPv4 address or a bracketed IPv6 one, and a port from 1 to 65535
// when it names one), written with letters, digits and . - : [ ] alone, so nothing around it
// is trimmed or read as a switch. The empty address passes: it joins nothing.
bool address_is_safe(const std::string& address);

struct LaunchPlan {
    std::string program;
    std::vector<std::string> arguments;
    std::string working_folder;
};

// `hl_exe` with "-game" "cstrike" "+connect" and the address (an empty last argument when
// there is none), in the folder that holds `hl_exe`.
LaunchPlan launch_plan(const std::string& hl_exe, const std::string& address);

} // namespace duskpine::game
