// The entry point of the network module, which the program loads once its first frame is on the
// screen (gui/network/network.h).

#include "gui/network/qt_network.h"

extern "C" __attribute__((visibility("default"))) duskpine::network::Network* duskpine_network() {
    return &duskpine::network::linked();
}
