#pragma once

// What the server query asks of the network: one UDP socket for every game server, and the
// lookups of their names. The program's transport is Qt Network's (udp_transport.h); tests may
// attach one of their own. Addresses travel as text.

#include <QtGlobal>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace duskpine::server_list {

// A name looked up, blocking, on a lookup thread: its addresses as text, none when it has none.
using Resolve = std::function<std::vector<std::string>(const std::string& name)>;

class QueryTransport {
public:
    // A datagram's sender, as the query scheduler keys destinations ("1.2.3.4:27015",
    // "[2001:db8::1]:27015"), and its bytes.
    using Take = std::function<void(const std::string& from, std::string_view data)>;
    // A lookup's addresses as text; empty when none was found.
    using Resolved =
        std::function<void(const std::string& key, const std::vector<std::string>& addresses)>;

    QueryTransport() = default;
    virtual ~QueryTransport() = default;
    QueryTransport(const QueryTransport&) = delete;
    QueryTransport& operator=(const QueryTransport&) = delete;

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

} // namespace duskpine::server_list
