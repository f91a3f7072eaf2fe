#pragma once

// One fetch of the server list over HTTPS. The transfer runs off the UI thread inside Qt's
// network stack, the body is decoded and parsed on a worker of Qt's thread pool, and the
// outcome is reported on the UI thread, once. The document is handed on shared, so no one
// copies it, and it is freed on a worker once its last holder lets it go.

#include "core/server_list/document.h"
#include "core/server_list/view.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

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

// Where the server list comes from. The program uses the build's values; tests point it at
// the local service.
struct Endpoint {
    QUrl url;
    // PEM file of CA certificates trusted besides the system's own; empty for none.
    QString extra_ca_file;
    // Bound on connecting and on every wait for data, not on the whole fetch.
    int wait_timeout_ms = 10000;
};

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

} // namespace duskpine::server_list
