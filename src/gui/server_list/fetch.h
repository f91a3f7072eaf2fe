#pragma once

// One fetch of the server list over HTTPS. The transfer runs off the UI thread inside Qt's
// network stack and reports its outcome on the UI thread, once.

#include "core/server_list/document.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace duskpine::server_list {

// Where the server list comes from. The program uses the build's values; tests point it at
// the local service.
struct Endpoint {
    QUrl url;
    // PEM file of CA certificates trusted besides the system's own; empty for none.
    QString extra_ca_file;
    // Bound on connecting and on every wait for data, not on the whole fetch.
    int wait_timeout_ms = 10000;
};

class Fetch : public QObject {
    Q_OBJECT
public:
    Fetch(QNetworkAccessManager& network, const Endpoint& endpoint, QObject* parent = nullptr);
    ~Fetch() override;

    void start();

Q_SIGNALS:
    void succeeded(const duskpine::server_list::ServerListDocument& document);
    // `reason`: the network's own error text, the HTTP status, or what was wrong with the body.
    void failed(const QString& reason);

private:
    void finish();

    QNetworkAccessManager& network_;
    Endpoint endpoint_;
    QPointer<QNetworkReply> reply_;
    QTimer wait_;
    bool timed_out_ = false;
};

} // namespace duskpine::server_list
