#include "gui/server_query/server_query.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <algorithm>

namespace duskpine::server_list {

namespace {

// Datagrams read in one go; the rest wait for the next notification, a turn of the event loop
// later, so that a flood of them can't hold up the window.
constexpr int READ_BATCH = 256;

// A dual-stack socket reports IPv4 senders as IPv4-mapped IPv6 addresses.
QHostAddress plain(const QHostAddress& address) {
    bool is_v4 = false;
    const quint32 v4 = address.toIPv4Address(&is_v4);
    return is_v4 ? QHostAddress(v4) : address;
}

// The destination key of an address and port, as the scheduler writes it.
std::string destination_key(const QHostAddress& address, quint16 port) {
    const QHostAddress shown = plain(address);
    const std::string host = shown.toString().toStdString();
    const auto endpoint = query::parse_address(shown.protocol() == QAbstractSocket::IPv6Protocol
                                                   ? '[' + host + "]:" + std::to_string(port)
                                                   : host + ':' + std::to_string(port));
    return endpoint ? endpoint->key() : std::string();
}

bool loopback_endpoint(const query::ServerAddress& endpoint) {
    if (endpoint.kind == query::HostKind::name)
        return endpoint.host == "localhost";
    return QHostAddress(QString::fromStdString(endpoint.host)).isLoopback();
}

} // namespace

ServerQuery::ServerQuery(bool loopback_only, QObject* parent)
    : QObject(parent), loopback_only_(loopback_only),
      clock_(std::make_unique<query::SteadyClock>()), scheduler_(*clock_),
      names_(this, [this](const std::string& key, const QList<QHostAddress>& found) {
          resolved(key, found);
      }) {
    // Game servers are asked directly, as the game itself reaches them. Without this the bind
    // asks the system for its proxy settings (libproxy, WinHTTP) before the first frame.
    socket_.setProxy(QNetworkProxy::NoProxy);
    // One socket for IPv4 and IPv6 where the system has both.
    if (!socket_.bind(QHostAddress::Any, 0))
        socket_.bind(QHostAddress::AnyIPv4, 0);
    QObject::connect(&socket_, &QUdpSocket::readyRead, this, [this] {
        notified_ = true;
        read_datagrams();
    });
    if (loopback_only_)
        scheduler_.set_filter(loopback_endpoint);
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake_, &QTimer::timeout, this, &ServerQuery::wake);
}

ServerQuery::~ServerQuery() = default;

void ServerQuery::set_resolve(NameLookups::Resolve resolve) {
    names_.set_resolve(std::move(resolve));
}

bool ServerQuery::local_service(const QUrl& url) {
    const QString host = url.host();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

std::string ServerQuery::key_of(const ServerRecord& record) const {
    if (!record.online || record.address.empty())
        return {};
    const auto endpoint = query::parse_address(record.address);
    if (!endpoint || (loopback_only_ && !loopback_endpoint(*endpoint)))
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
    const query::Step step = scheduler_.poll();
    for (const query::Action& action : step.actions) {
        if (action.kind == query::Action::Kind::look_up) {
            // A full queue is a lookup that found nothing.
            if (!names_.start(action.key, QString::fromStdString(action.endpoint.host)) &&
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
        // A packet the system refuses (no route, no IPv6) is silence, like a lost one.
        socket_.writeDatagram(packet.data(), static_cast<qint64>(packet.size()),
                              QHostAddress(QString::fromStdString(action.endpoint.host)),
                              action.endpoint.port);
    }
    for (const std::string& key : step.settled) {
        names_.cancel(key); // a lookup that took too long, if it hasn't begun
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

void ServerQuery::resolved(const std::string& key, const QList<QHostAddress>& addresses) {
    // IPv4 first: most game servers have only that, and where both exist it is the likelier
    // path to work.
    auto chosen = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress& a) {
        return plain(a).protocol() == QAbstractSocket::IPv4Protocol;
    });
    if (chosen == addresses.end())
        chosen = addresses.begin();
    const auto name = query::parse_address(key);
    std::optional<query::ServerAddress> destination;
    if (chosen != addresses.end() && name && (!loopback_only_ || chosen->isLoopback()))
        destination = query::parse_address(destination_key(*chosen, name->port));
    if (scheduler_.looked_up(key, destination))
        announce(key);
    pump();
}

void ServerQuery::read_datagrams() {
    // Qt turns the socket's notifier off when it fires again while it still counts a readyRead
    // as unanswered, and only a receive turns it back on: a handler that returns without one
    // (the socket was emptied meanwhile, or held only an error such as a port unreachable)
    // leaves the socket deaf for good. So every call receives at least once, and reads on
    // until the system has nothing left or the batch is done; the rest then comes with the
    // next notification, which the receive has turned on again.
    for (int i = 0; i < READ_BATCH; ++i) {
        // One byte more than the largest reply, so that a larger datagram is seen as such.
        const QNetworkDatagram datagram =
            socket_.receiveDatagram(static_cast<qint64>(query::MAX_REPLY_SIZE) + 1);
        if (!datagram.isValid()) {
            // Nothing left, or an error the system reported in a datagram's place: only the
            // first ends the reading.
            if (!socket_.hasPendingDatagrams())
                break;
            continue;
        }
        take(datagram);
    }
    pump();
}

void ServerQuery::take(const QNetworkDatagram& datagram) {
    if (datagram.senderPort() <= 0)
        return;
    // Only a reply from exactly the address and port asked counts; the scheduler knows which.
    const std::string from =
        destination_key(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    if (from.empty() || !scheduler_.known(from))
        return; // from nobody we asked
    const QByteArray data = datagram.data();
    const std::string_view packet(data.constData(), static_cast<std::size_t>(data.size()));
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
    for (const std::string& key : scheduler_.receive(from, reply))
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
    const bool waiting = socket_.hasPendingDatagrams();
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
