#pragma once

// The server query's own name lookups. Game servers' names are looked up on a few threads of
// their own, never in Qt's shared lookup pool: the list's HTTPS fetch looks its host up there,
// and a list full of names that hang must not make it wait. A lookup can't be stopped once
// it runs, so a thread stuck in one is left to it, and the number of threads is bounded.

#include "gui/server_query/query_transport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace duskpine::server_list {

class NameLookups {
public:
    // Looks a name up, blocking; runs on a lookup thread.
    using Resolve = server_list::Resolve;
    // A lookup's answer (empty: none), on the thread of the receiver given at construction.
    using Done = std::function<void(const std::string& key, const std::vector<std::string>& found)>;

    static constexpr int MAX_THREADS = 4;
    // Lookups waiting for a thread; more are refused.
    static constexpr int MAX_QUEUED = 16;

    // Answers go to `done` through `receiver`'s event loop, and never after this is gone.
    NameLookups(QObject* receiver, Done done);
    ~NameLookups();
    NameLookups(const NameLookups&) = delete;
    NameLookups& operator=(const NameLookups&) = delete;

    // The system's resolver unless another is set (a stand-in, in the tests).
    void set_resolve(Resolve resolve);
    // The addresses as text.
    static std::vector<std::string> system_resolve(const std::string& name);

    // Queues a lookup of `name` under `key`; false when the queue is full.
    bool start(const std::string& key, const std::string& name);
    // Drops a lookup that hasn't begun; one that has is left to end, unheard.
    void cancel(const std::string& key);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace duskpine::server_list
