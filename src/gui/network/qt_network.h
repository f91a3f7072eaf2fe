#pragma once

// The network's parts as Qt Network makes them: what the module hands the window on Linux, and
// what is linked in elsewhere and in the tests.

#include "gui/network/network.h"

namespace duskpine::network {

// The one set, made on first use.
Network& linked();

} // namespace duskpine::network
