// Linked into a program (the Windows launcher, the tests, the benchmarks) whose network parts
// are its own rather than the module's: it sets the source before main runs.

#include "gui/network/qt_network.h"

namespace {

const bool LINKED_NETWORK_SET = [] {
    duskpine::network::set_source([] { return &duskpine::network::linked(); });
    return true;
}();

} // namespace
