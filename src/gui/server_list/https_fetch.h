#pragma once

// One fetch of the server list over HTTPS. The transfer runs off the UI thread inside Qt's
// network stack, the body is decoded and parsed on a worker of Qt's thread pool, and the
// outcome is reported on the UI thread, once.

#include "gui/server_list/fetch.h"
#include "gui/server_list/list_fetcher.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace duskpine::server_list {

// The system's roots with those of `extra_ca_file` added. The first call loads the TLS library,
// tens of milliseconds, so the refresh cycle makes it once, on a worker.
QSslConfiguration with_extra_authorities(const QString& extra_ca_file);

class Fetch : public QObject {
    Q_OBJECT
public:
    Fetch(QNetworkAccessManager& network, const Endpoint& endpoint, QObject* parent = nullptr);
    // Drops the outcome: a transfer still running is aborted, and a parse still running on
    // its worker finishes there without reporting to anyone.
    ~Fetch() override;

    void start();
    // The configuration with the endpoint's extra authorities (with_extra_authorities), which
    // the refresh cycle works out once, off the UI thread; without one the request keeps Qt's
    // default.
    void set_tls_configuration(std::shared_ptr<const QSslConfiguration> configuration) {
        tls_ = std::move(configuration);
    }
    // Where the worker's list is arranged from; without one it is prepared but not arranged.
    void set_view_snapshot(ViewSnapshot snapshot) { view_snapshot_ = std::move(snapshot); }

Q_SIGNALS:
    void succeeded(const duskpine::server_list::SharedDocument& document,
                   const duskpine::server_list::PreparedView& view);
    // `reason`: the network's own error text, the HTTP status, or what was wrong with the body.
    void failed(const QString& reason);

private:
    void check_length();
    void take_body();
    // Ends the transfer now; `finish` then reports `reason`.
    void give_up(const QString& reason);
    void finish();
    void parse(QByteArray body);

    QNetworkAccessManager& network_;
    Endpoint endpoint_;
    QPointer<QNetworkReply> reply_;
    QTimer wait_;
    QByteArray body_;
    // Why the transfer was aborted (a wait that passed, a body too long); empty otherwise.
    QString abort_reason_;
    ViewSnapshot view_snapshot_;
    std::shared_ptr<const QSslConfiguration> tls_;
};

// The program's list fetcher: each fetch a Fetch over one QNetworkAccessManager, made with the
// first fetch (the network stack's set-up is no part of drawing the window), and the extra
// authorities read once, off the UI thread.
class HttpsListFetcher final : public QObject, public ListFetcher {
public:
    HttpsListFetcher(Endpoint endpoint, QObject* owner);
    void fetch(ViewSnapshot snapshot, Succeeded succeeded, Failed failed) override;

private:
    void start(ViewSnapshot snapshot, Succeeded succeeded, Failed failed);
    void ended(Fetch* fetch);

    Endpoint endpoint_;
    QNetworkAccessManager* network_ = nullptr;
    int in_flight_ = 0;
    std::shared_ptr<const QSslConfiguration> tls_;
    bool tls_loading_ = false;
    std::vector<std::function<void()>> waiting_for_tls_;
};

} // namespace duskpine::server_list
