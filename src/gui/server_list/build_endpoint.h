#pragma once

#include "gui/server_list/fetch.h"

namespace duskpine {

// The build's endpoint: API_URL and the extra CA file.
server_list::Endpoint build_endpoint();

} // namespace duskpine
