/*
 * Builds the endpoint from two macros, which must expand to string literals for QStringLiteral.
 */
#include "launcher.h"

namespace duskpine {

Endpoint build_endpoint() {
    Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral(DUSKPINE_API_URL));
    endpoint.extra_ca_file = QStringLiteral(DUSKPINE_EXTRA_CA_FILE);
    return endpoint;
}

} // namespace duskpine
