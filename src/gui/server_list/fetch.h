#pragma once

// What a fetch of the server list hands the window, and where it comes from. The document is
// handed on shared, so no one copies it, and it is freed on a worker once its last holder lets
// it go.

#include "core/server_list/document.h"
#include "core/server_list/view.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace duskpine::server_list {

// A fetched list as the window receives it. Freeing one of thousands of records takes
// milliseconds, so the last holder to let it go on the UI thread has a worker free it.
using SharedDocument = std::shared_ptr<const ServerListDocument>;
SharedDocument share(ServerListDocument document);
// The player's view's work on a fetched list, done on the worker too; it comes back holding
// the view's old list, which is then freed on a worker as well.
using PreparedView = std::shared_ptr<ServerView::Prepared>;
PreparedView prepare_view(const ServerListDocument& document);
// The same, arranged as the view that gave `snapshot` would show it, with its answers.
PreparedView prepare_view(const ServerListDocument& document, const ServerView::Snapshot& snapshot);
// Takes the view's snapshot on the UI thread when a body is handed to its worker.
using ViewSnapshot = std::function<ServerView::Snapshot()>;
// The C library would keep what a large list freed for itself; the next list, seconds later,
// would come on top of it. This sets the allocator up so that each free hands its room back to
// the system without holding another thread's arena. Once, at the start, before any list.
void keep_freed_lists_small();

// Where the server list comes from. The program uses the build's values; tests point it at
// the local service.
struct Endpoint {
    QUrl url;
    // PEM file of CA certificates trusted besides the system's own; empty for none.
    QString extra_ca_file;
    // Bound on connecting and on every wait for data, not on the whole fetch.
    int wait_timeout_ms = 10000;
};

} // namespace duskpine::server_list
