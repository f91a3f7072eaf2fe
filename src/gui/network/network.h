#pragma once

// What the window asks of the network: fetches of the server list over HTTPS, and the game
// servers' own query over UDP with its name lookups. Both are Qt Network's, whose libraries are
// the largest part of what the program loads, and neither is needed for the first frame. So on
// Linux they live in a module of their own that the window loads once its first frame is on the
// screen; on Windows, and in the tests, they are linked in. Nothing here names a Qt Network
// type: addresses travel as text.

#include "gui/server_list/fetch.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace duskpine::network {

// The fetches of one refresh cycle, over one set of connections.
class ListFetcher {
public:
    using Succeeded = std::function<void(const server_list::SharedDocument& document,
                                         const server_list::PreparedView& view)>;
    // `reason`: the network's own error text, the HTTP status, or what was wrong with the body.
    using Failed = std::function<void(const QString& reason)>;

    virtual ~ListFetcher() = default;
    // Starts a fetch. Exactly one of the two is called later, on the UI thread, unless this is
    // destroyed first; a destroyed fetcher aborts what it has under way and calls neither.
    // `snapshot` (may be empty) is taken when the body goes to its worker.
    virtual void fetch(server_list::ViewSnapshot snapshot, Succeeded succeeded, Failed failed) = 0;
};

// A name looked up, blocking, on a lookup thread: its addresses as text, none when it has none.
using Resolve = std::function<std::vector<std::string>(const std::string& name)>;

// One UDP socket for every game server, and the lookups of their names.
class QueryTransport {
public:
    // A datagram's sender, as the query scheduler keys destinations ("1.2.3.4:27015",
    // "[2001:db8::1]:27015"), and its bytes.
    using Take = std::function<void(const std::string& from, std::string_view data)>;
    // A lookup's addresses as text; empty when none was found.
    using Resolved =
        std::function<void(const std::string& key, const std::vector<std::string>& addresses)>;

    virtual ~QueryTransport() = default;
    // `ready`: datagrams may be waiting. `resolved`: a lookup's answer. Both on the UI thread,
    // never after this is destroyed.
    virtual void set_handlers(std::function<void()> ready, Resolved resolved) = 0;
    // A datagram the system refuses (no route, no IPv6) is dropped, like a lost one.
    virtual void send(const std::string& host, quint16 port, std::string_view packet) = 0;
    // Reads what waits, a batch at most (the rest comes with the next `ready`), and hands each
    // datagram to `take`. Receives at least once, whatever waits.
    virtual void read(const Take& take) = 0;
    virtual bool has_pending() const = 0;
    virtual quint16 local_port() const = 0;

    // Queues a lookup of `name` under `key`; false when the queue is full.
    virtual bool look_up(const std::string& key, const std::string& name) = 0;
    // Drops a lookup that hasn't begun; one that has is left to end, unheard.
    virtual void cancel_look_up(const std::string& key) = 0;
    // The system's resolver unless another is set (a stand-in, in the tests).
    virtual void set_resolve(Resolve resolve) = 0;
};

class Network {
public:
    virtual ~Network() = default;
    // Destroyed with `owner`, as its child.
    virtual ListFetcher* list_fetcher(const server_list::Endpoint& endpoint, QObject* owner) = 0;
    virtual std::unique_ptr<QueryTransport> query_transport() = 0;
};

// Where the process's network comes from: set once, before any window. `set_source` takes parts
// made at once on the UI thread at the first ask (those linked in, in the tests and on Windows);
// `set_module_source` takes the module from the first of `folders` that has it (the Linux
// program), loaded on a thread of its own: mapping its libraries takes milliseconds the window
// shouldn't wait for, and far more from a cold disk.
void set_source(std::function<Network*()> make);
void set_module_source(std::vector<QString> folders);
// Calls `ready` on the UI thread with the network, or nullptr when there is none (no source, or
// a module that can't be loaded, which is logged once): at once when it is there or its source
// is made at once, otherwise once the worker is done, and then never after `context` is gone.
void when_ready(QObject* context, std::function<void(Network*)> ready);
// The network when it is there, made at once from a `set_source` source; nullptr while the module
// is being loaded, or when there is none.
Network* get();

// Loads the module from the first of `folders` that has it, on Linux; nullptr elsewhere or
// when none has it.
Network* load_module(const std::vector<QString>& folders);

} // namespace duskpine::network
