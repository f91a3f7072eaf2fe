#include "gui/server_query/server_query.h"

#include <algorithm>

namespace duskpine::server_list {

ServerQuery::ServerQuery(bool loopback_only, QObject* parent)
    : QObject(parent), loopback_only_(loopback_only),
      clock_(std::make_unique<query::SteadyClock>()), scheduler_(*clock_) {
    if (loopback_only_)
        scheduler_.set_filter(query::is_loopback);
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake_, &QTimer::timeout, this, &ServerQuery::wake);
}

ServerQuery::~ServerQuery() = default;

void ServerQuery::attach(std::unique_ptr<QueryTransport> transport) {
    if (transport_ || !transport)
        return;
    transport_ = std::move(transport);
    if (resolve_)
        transport_->set_resolve(std::exchange(resolve_, {}));
    transport_->set_handlers(
        [this] {
            notified_ = true;
            read_datagrams();
        },
        [this](const std::string& key, const std::vector<std::string>& addresses) {
            resolved(key, addresses);
        });
    pump();
}

void ServerQuery::set_resolve(Resolve resolve) {
    if (transport_)
        transport_->set_resolve(std::move(resolve));
    else
        resolve_ = std::move(resolve);
}

bool ServerQuery::local_service(const QUrl& url) {
    const auto host = query::parse_address(url.host().toStdString());
    return host && query::is_loopback(*host);
}

std::string ServerQuery::key_of(const ServerRecord& record) const {
    if (!record.online || record.address.empty())
        return {};
    const auto endpoint = query::parse_address(record.address);
    if (!endpoint || (loopback_only_ && !query::is_loopback(*endpoint)))
        return {};
    return endpoint->key();
}

void ServerQuery::listed(const SharedDocument& document) {
    if (document == list_)
        return;
    list_ = document;
    Q_EMIT list_changed();
}

void ServerQuery::set_list(const SharedDocument& document) {
    // The scheduler reads an address when its turn comes, from the list it shares: a list of
    // thousands costs the rebuild nothing.
    scheduler_.set_list(document->top.size(), [document](std::size_t i) {
        const ServerRecord& record = document->top[i];
        return record.online ? record.address : std::string();
    });
    pump();
    listed(document);
}

void ServerQuery::set_list(const SharedDocument& document, std::vector<std::size_t> order) {
    const std::size_t size = order.size();
    scheduler_.set_list(size, [document, order = std::move(order)](std::size_t i) {
        if (order[i] >= document->top.size())
            return std::string();
        const ServerRecord& record = document->top[order[i]];
        return record.online ? record.address : std::string();
    });
    pump();
    listed(document);
}

void ServerQuery::set_near_view(int first, int last) {
    scheduler_.set_near_view(static_cast<std::size_t>(std::max(0, first)),
                             static_cast<std::size_t>(std::max(0, last)));
    pump();
}

const query::Measurement* ServerQuery::measurement(const std::string& key) const {
    return key.empty() ? nullptr : scheduler_.measurement(key);
}

void ServerQuery::set_watched(const std::vector<std::string>& keys) {
    scheduler_.set_watched(keys);
    pump();
}

void ServerQuery::set_players_asked(const std::vector<std::string>& keys) {
    scheduler_.set_players_asked(keys);
    pump();
}

const query::PlayerList* ServerQuery::players(const std::string& key) const {
    return key.empty() ? nullptr : scheduler_.players(key);
}

void ServerQuery::pump() {
    // Nothing is asked, given up or timed before there is a socket to ask with.
    if (!transport_)
        return;
    const query::Step step = scheduler_.poll();
    for (const query::Action& action : step.actions) {
        if (action.kind == query::Action::Kind::look_up) {
            // A full queue is a lookup that found nothing.
            if (!transport_->look_up(action.key, action.endpoint.host) &&
                scheduler_.looked_up(action.key, std::nullopt))
                announce(action.key);
            continue;
        }
        const bool players = action.kind == query::Action::Kind::send_players;
        const std::string packet =
            players ? (action.challenge ? query::player_request(*action.challenge)
                                        : query::player_request())
                    : (action.challenge ? query::info_request(*action.challenge)
                                        : query::info_request());
        // Each packet's own time, as it leaves: a step of many leaves over some time. A packet
        // the system refuses (no route, no IPv6) is silence, like a lost one.
        scheduler_.sent(action.key, clock_->now_precise());
        transport_->send(action.endpoint.host, action.endpoint.port, packet);
    }
    for (const std::string& key : step.settled) {
        transport_->cancel_look_up(key); // a lookup that took too long, if it hasn't begun
        announce(key);
    }
    for (const std::string& key : step.players_settled)
        Q_EMIT players_measured(key);

    const auto next = scheduler_.next_wake();
    if (!next) {
        wake_.stop();
        return;
    }
    const auto delay = std::max<query::Millis::rep>(0, (*next - clock_->now()).count());
    wake_.start(static_cast<int>(std::min<query::Millis::rep>(delay, 60'000)));
}

void ServerQuery::resolved(const std::string& key, const std::vector<std::string>& addresses) {
    const auto name = query::parse_address(key);
    // IPv4 first: most game servers have only that, and where both exist it is the likelier
    // path to work.
    std::optional<query::ServerAddress> destination;
    for (const std::string& address : addresses) {
        auto found = name ? query::parse_address(address) : std::nullopt;
        if (!found || found->kind == query::HostKind::name)
            continue;
        found->port = name->port;
        if (!destination ||
            (found->kind == query::HostKind::ipv4 && destination->kind != query::HostKind::ipv4))
            destination = std::move(found);
    }
    if (destination && loopback_only_ && !query::is_loopback(*destination))
        destination.reset();
    if (scheduler_.looked_up(key, destination))
        announce(key);
    pump();
}

void ServerQuery::read_datagrams() {
    transport_->read(
        [this](const std::string& from, std::string_view packet) { take(from, packet); });
    pump();
}

void ServerQuery::take(const std::string& from, std::string_view packet) {
    // The time it was read, before anything is made of it.
    const query::Micros read_at = clock_->now_precise();
    // Only a reply from exactly the address and port asked counts; the scheduler knows which.
    if (from.empty() || !scheduler_.known(from))
        return; // from nobody we asked
    // What is under way there says how the reply reads: one query per destination at a time.
    if (scheduler_.asks_players(from)) {
        const query::PlayerReply reply = query::read_player_reply(packet);
        if (reply.kind == query::ReplyKind::invalid)
            return;
        for (const std::string& key : scheduler_.receive_players(from, reply))
            Q_EMIT players_measured(key);
        return;
    }
    const query::Reply reply = query::read_reply(packet);
    if (reply.kind == query::ReplyKind::invalid)
        return;
    for (const std::string& key : scheduler_.receive(from, reply, read_at))
        announce(key);
}

void ServerQuery::announce(const std::string& key) {
    if (const query::Measurement* measurement = scheduler_.measurement(key))
        Q_EMIT measured(key, *measurement);
}

void ServerQuery::wake() {
    // Whatever waits is read before any query is given up. A socket that has stopped notifying
    // anyway is counted here: datagrams waiting at two wakes in a row with no notification
    // between. At one wake alone it is no sign: the notification may be due in the same turn
    // of the event loop.
    if (!transport_)
        return;
    const bool waiting = transport_->has_pending();
    if (waiting && waiting_at_wake_ && !notified_)
        ++stalls_;
    waiting_at_wake_ = waiting;
    notified_ = false;
    if (waiting)
        read_datagrams();
    else
        pump();
}

} // namespace duskpine::server_list
