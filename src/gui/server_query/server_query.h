#pragma once

// The game servers' own query (A2S over UDP): every online server of the list is asked for its
// info and the round trip is measured, the live latency on the cards; the servers the player
// watches, and those whose players are shown, are asked through the same pace. All of it runs on
// the UI thread's event loop: one socket for every server, names looked up asynchronously, and the
// pace (how many, how often) set by the query scheduler, so that no list can make it a flood.
// The socket and the lookups are a transport (query_transport.h): until one is attached, nothing
// is asked and the pace waits.

#include "core/query/scheduler.h"
#include "core/server_list/document.h"
#include "gui/server_list/fetch.h"
#include "gui/server_query/query_transport.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duskpine::server_list {

class ServerQuery : public QObject {
    Q_OBJECT
public:
    // With `loopback_only` only servers on this machine are asked: a launcher whose list comes
    // from a service on this machine (the tests, the demo) never reaches any other host.
    explicit ServerQuery(bool loopback_only, QObject* parent = nullptr);
    ~ServerQuery() override;

    // The socket and the name lookups; what waited for them is asked now. Once.
    void attach(std::unique_ptr<QueryTransport> transport);
    bool attached() const { return transport_ != nullptr; }

    // True when the list's endpoint is on this machine.
    static bool local_service(const QUrl& url);

    // The name under which a record's measurement is kept; empty when the record isn't asked
    // (offline, no usable address).
    std::string key_of(const ServerRecord& record) const;

    // A new list, in its order: its online servers are asked in a new round when the pace
    // allows, those near the view first.
    void set_list(const SharedDocument& document);
    // The same in the order of `order`, indices into the list's records: the player's view of
    // it. An index past the list stands for a server that isn't asked.
    void set_list(const SharedDocument& document, std::vector<std::size_t> order);
    // The list last set, or none.
    const SharedDocument& list() const { return list_; }
    // The records [first, last) have cards near the visible part.
    void set_near_view(int first, int last);

    // The last measurement under key, or nullptr while there is none.
    const query::Measurement* measurement(const std::string& key) const;

    // Servers (keys, as key_of gives them) asked every ten seconds, list or no list.
    void set_watched(const std::vector<std::string>& keys);
    // Servers whose player lists are asked, each at most every five seconds, while set.
    void set_players_asked(const std::vector<std::string>& keys);
    // The last player list under key while it is asked, or nullptr while there is none.
    const query::PlayerList* players(const std::string& key) const;

    // 0 until the socket is attached.
    quint16 local_port() const { return transport_ ? transport_->local_port() : 0; }
    // The name lookups' resolver: the system's unless a stand-in is set (before any lookup).
    void set_resolve(Resolve resolve);
    // How often the socket was found to have stopped notifying, and was read at a wake.
    int stalls() const { return stalls_; }

Q_SIGNALS:
    // The measurement under key changed: an answer, or no answer after the retry.
    void measured(const std::string& key, const duskpine::query::Measurement& measurement);
    // The player list under key changed: an answer, or no answer after the retry.
    void players_measured(const std::string& key);
    // set_list was given another list than the last.
    void list_changed();

private:
    void pump();
    void listed(const SharedDocument& document);
    void read_datagrams();
    void take(const std::string& from, std::string_view packet);
    void wake();
    void announce(const std::string& key);
    void resolved(const std::string& key, const std::vector<std::string>& addresses);

    bool loopback_only_;
    std::unique_ptr<query::Clock> clock_;
    query::Scheduler scheduler_;
    std::unique_ptr<QueryTransport> transport_;
    Resolve resolve_; // a stand-in resolver set before the transport came
    QTimer wake_;
    bool notified_ = false;        // a notification came since the last wake
    bool waiting_at_wake_ = false; // datagrams were waiting at the last wake
    int stalls_ = 0;
    SharedDocument list_;
};

} // namespace duskpine::server_list
