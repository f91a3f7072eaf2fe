#include "gui/network/qt_network.h"

#include "core/query/a2s.h"
#include "core/query/address.h"
#include "gui/server_list/https_fetch.h"
#include "gui/server_query/name_lookups.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QObject>
#include <QSslConfiguration>
#include <QThread>
#include <QUdpSocket>
#include <utility>
#include <vector>

namespace duskpine::network {

namespace {

using server_list::Endpoint;
using server_list::Fetch;
using server_list::PreparedView;
using server_list::SharedDocument;
using server_list::ViewSnapshot;

class HttpsListFetcher final : public QObject, public ListFetcher {
public:
    HttpsListFetcher(Endpoint endpoint, QObject* owner)
        : QObject(owner), endpoint_(std::move(endpoint)) {}

    void fetch(ViewSnapshot snapshot, Succeeded succeeded, Failed failed) override {
        ++in_flight_;
        start(std::move(snapshot), std::move(succeeded), std::move(failed));
    }

private:
    void start(ViewSnapshot snapshot, Succeeded succeeded, Failed failed) {
        // Reading the extra authorities loads the TLS library: a frame's time or more, kept
        // off the UI thread and done once.
        if (!endpoint_.extra_ca_file.isEmpty() && !tls_) {
            waiting_for_tls_.push_back([this, snapshot = std::move(snapshot),
                                        succeeded = std::move(succeeded),
                                        failed = std::move(failed)]() mutable {
                start(std::move(snapshot), std::move(succeeded), std::move(failed));
            });
            if (tls_loading_)
                return;
            tls_loading_ = true;
            // On a thread of its own that ends with the reading: the TLS library keeps state for
            // each thread that used it and frees it when that thread ends, which a pooled thread
            // doesn't do before the process ends.
            auto read = std::make_shared<QSslConfiguration>();
            QThread* reader = QThread::create([read, file = endpoint_.extra_ca_file] {
                *read = server_list::with_extra_authorities(file);
            });
            QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
            QObject::connect(reader, &QThread::finished, this, [this, read] {
                tls_ = read;
                for (auto& waiting : std::exchange(waiting_for_tls_, {}))
                    waiting();
            });
            reader->start();
            return;
        }
        // Made with the first fetch: the network stack's set-up is no part of drawing the
        // window.
        if (!network_)
            network_ = new QNetworkAccessManager(this);
        auto* fetch = new Fetch(*network_, endpoint_, this);
        fetch->set_view_snapshot(std::move(snapshot));
        fetch->set_tls_configuration(tls_);
        QObject::connect(fetch, &Fetch::succeeded, this,
                         [this, fetch, succeeded = std::move(succeeded)](
                             const SharedDocument& document, const PreparedView& view) {
                             ended(fetch);
                             succeeded(document, view);
                         });
        QObject::connect(fetch, &Fetch::failed, this,
                         [this, fetch, failed = std::move(failed)](const QString& reason) {
                             ended(fetch);
                             failed(reason);
                         });
        fetch->start();
    }

    void ended(Fetch* fetch) {
        fetch->deleteLater();
        // Qt keeps a finished connection for the next request, TLS context and all, and that
        // context's session cache takes every session the service hands out (two per
        // connection with TLS 1.3) until OpenSSL's limit of 20,480: about 8 KB per fetch,
        // 125 MB in the end, when the service closes each connection. Refreshes are seconds
        // apart, so nothing is lost by starting each one on a fresh connection.
        if (--in_flight_ == 0)
            network_->clearConnectionCache();
    }

    Endpoint endpoint_;
    QNetworkAccessManager* network_ = nullptr;
    int in_flight_ = 0;
    std::shared_ptr<const QSslConfiguration> tls_;
    bool tls_loading_ = false;
    std::vector<std::function<void()>> waiting_for_tls_;
};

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

class UdpTransport final : public QObject, public QueryTransport {
public:
    UdpTransport()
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

    void set_handlers(std::function<void()> ready, Resolved resolved) override {
        ready_ = std::move(ready);
        resolved_ = std::move(resolved);
    }

    void send(const std::string& host, quint16 port, std::string_view packet) override {
        socket_.writeDatagram(packet.data(), static_cast<qint64>(packet.size()),
                              QHostAddress(QString::fromStdString(host)), port);
    }

    void read(const Take& take) override {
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
            take(destination_key(datagram.senderAddress(),
                                 static_cast<quint16>(datagram.senderPort())),
                 std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        }
    }

    bool has_pending() const override { return socket_.hasPendingDatagrams(); }
    quint16 local_port() const override { return socket_.localPort(); }

    bool look_up(const std::string& key, const std::string& name) override {
        return names_.start(key, name);
    }
    void cancel_look_up(const std::string& key) override { names_.cancel(key); }
    void set_resolve(Resolve resolve) override { names_.set_resolve(std::move(resolve)); }

private:
    QUdpSocket socket_;
    std::function<void()> ready_;
    Resolved resolved_;
    server_list::NameLookups names_;
};

class QtNetworkParts final : public Network {
public:
    ListFetcher* list_fetcher(const Endpoint& endpoint, QObject* owner) override {
        return new HttpsListFetcher(endpoint, owner);
    }
    std::unique_ptr<QueryTransport> query_transport() override {
        return std::make_unique<UdpTransport>();
    }
};

} // namespace

Network& linked() {
    static QtNetworkParts network;
    return network;
}

} // namespace duskpine::network
