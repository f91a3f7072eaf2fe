#pragma once

// What the refresh cycle asks of the network: fetches of the server list. The program's fetcher
// is HTTPS over Qt Network (https_fetch.h); tests hand the cycle one of their own, with canned
// lists, failures and answers that come late.

#include "gui/server_list/fetch.h"

#include <QString>
#include <functional>

namespace duskpine::server_list {

// The fetches of one refresh cycle, over one set of connections.
class ListFetcher {
public:
    using Succeeded = std::function<void(const SharedDocument& document, const PreparedView& view)>;
    // `reason`: the network's own error text, the HTTP status, or what was wrong with the body.
    using Failed = std::function<void(const QString& reason)>;

    ListFetcher() = default;
    virtual ~ListFetcher() = default;
    ListFetcher(const ListFetcher&) = delete;
    ListFetcher& operator=(const ListFetcher&) = delete;

    // Starts a fetch. Exactly one of the two is called later, on the UI thread, unless this is
    // destroyed first; a destroyed fetcher aborts what it has under way and calls neither.
    // `snapshot` (may be empty) is taken when the body goes to its worker.
    virtual void fetch(ViewSnapshot snapshot, Succeeded succeeded, Failed failed) = 0;
};

} // namespace duskpine::server_list
