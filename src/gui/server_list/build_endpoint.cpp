/*
 * Fills an endpoint from two string macros set at compile time, keeping the default wait timeout.
 */
#include "gui/server_list/build_endpoint.h"

namespace duskpine {

server_list::Endpoint build_endpoint() {
    server_list::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral(DUSKPINE_API_URL));
    endpoint.extra_ca_file = QStringLiteral(DUSKPINE_EXTRA_CA_FILE);
    return endpoint;
}

} // namespace duskpine
