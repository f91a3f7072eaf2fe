#include "gui/server_query/udp_transport.h"

#include "core/query/a2s.h"
#include "core/query/address.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <utility>

namespace duskpine::server_list {

namespace {

// Datagrams read in one go; the rest wait for the next notification, a turn of the event loop
// later, so that a flood of them can't hold up the window.
constexpr int READ_BATCH = 256;

// The destination key of an address and port, as the scheduler writes it. A dual-stack socket
// reports IPv4 senders as IPv4-mapped IPv6 addresses, which the address reader keys as IPv4.
std::string destination_key(const QHostAddress& address, quint16 port) {
    const std::string host = address.toString().toStdString();
    const auto endpoint = query::parse_address(address.protocol() == QAbstractSocket::IPv6Protocol
                                                   ? '[' + host + "]:" + std::to_string(port)
                                                   : host + ':' + std::to_string(port));
    return endpoint ? endpoint->key() : std::string();
}

} // namespace

UdpTransport::UdpTransport()
    : names_(this, [this](const std::string& key, const std::vector<std::string>& found) {
          if (resolved_)
              resolved_(key, found);
      }) {
    // Game servers are asked directly, as the game itself reaches them. Without this the
    // bind asks the system for its proxy settings (libproxy, WinHTTP).
    socket_.setProxy(QNetworkProxy::NoProxy);
    // One socket for IPv4 and IPv6 where the system has both.
    if (!socket_.bind(QHostAddress::Any, 0))
        socket_.bind(QHostAddress::AnyIPv4, 0);
    QObject::connect(&socket_, &QUdpSocket::readyRead, this, [this] {
        if (ready_)
            ready_();
    });
}

void UdpTransport::set_handlers(std::function<void()> ready, Resolved resolved) {
    ready_ = std::move(ready);
    resolved_ = std::move(resolved);
}

void UdpTransport::send(const std::string& host, quint16 port, std::string_view packet) {
    socket_.writeDatagram(packet.data(), static_cast<qint64>(packet.size()),
                          QHostAddress(QString::fromStdString(host)), port);
}

void UdpTransport::read(const Take& take) {
    // Qt turns the socket's notifier off when it fires again while it still counts a
    // readyRead as unanswered, and only a receive turns it back on: a handler that returns
    // without one (the socket was emptied meanwhile, or held only an error such as a port
    // unreachable) leaves the socket deaf for good. So every call receives at least once,
    // and reads on until the system has nothing left or the batch is done; the rest then
    // comes with the next notification, which the receive has turned on again.
    for (int i = 0; i < READ_BATCH; ++i) {
        // One byte more than the largest reply, so that a larger datagram is seen as such.
        const QNetworkDatagram datagram =
            socket_.receiveDatagram(static_cast<qint64>(query::MAX_REPLY_SIZE) + 1);
        if (!datagram.isValid()) {
            // Nothing left, or an error the system reported in a datagram's place: only
            // the first ends the reading.
            if (!socket_.hasPendingDatagrams())
                break;
            continue;
        }
        if (datagram.senderPort() <= 0)
            continue;
        const QByteArray data = datagram.data();
        take(destination_key(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort())),
             std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    }
}

} // namespace duskpine::server_list
