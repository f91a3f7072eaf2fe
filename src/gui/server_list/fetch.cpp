#include "gui/server_list/fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace duskpine::server_list {

namespace {

QSslConfiguration with_extra_authorities(const QString& extra_ca_file) {
    // Added to the system's roots, never in place of them; verification stays on.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(
        extra_ca_file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
    return configuration;
}

} // namespace

Fetch::Fetch(QNetworkAccessManager& network, const Endpoint& endpoint, QObject* parent)
    : QObject(parent), network_(network), endpoint_(endpoint) {
    wait_.setSingleShot(true);
    wait_.setInterval(endpoint_.wait_timeout_ms);
    QObject::connect(&wait_, &QTimer::timeout, this, [this] {
        if (reply_) {
            timed_out_ = true;
            reply_->abort();
        }
    });
}

Fetch::~Fetch() {
    // A fetch destroyed with its window drops its outcome.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        delete reply_;
    }
}

void Fetch::start() {
    QNetworkRequest request(endpoint_.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("DuskPine-Launcher/1.0"));
    // Redirects are followed, but never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Without extra authorities the request keeps the default configuration, which Qt sets
    // up on its network thread rather than on ours.
    if (!endpoint_.extra_ca_file.isEmpty())
        request.setSslConfiguration(with_extra_authorities(endpoint_.extra_ca_file));

    reply_ = network_.get(request);
    wait_.start();
    // Every step that ends a wait starts the next one afresh.
    auto restart = [this] { wait_.start(); };
    QObject::connect(reply_, &QNetworkReply::socketStartedConnecting, this, restart);
    QObject::connect(reply_, &QNetworkReply::encrypted, this, restart);
    QObject::connect(reply_, &QNetworkReply::requestSent, this, restart);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, restart);
    QObject::connect(reply_, &QNetworkReply::redirected, this, restart);
    QObject::connect(reply_, &QNetworkReply::downloadProgress, this, restart);
    QObject::connect(reply_, &QNetworkReply::finished, this, &Fetch::finish);
}

void Fetch::finish() {
    wait_.stop();
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        reply->close();
        // A timed-out wait aborts the reply, whose own text then says only "canceled".
        QString reason;
        if (timed_out_)
            reason = QStringLiteral("no answer within %1 ms").arg(endpoint_.wait_timeout_ms);
        else if (status != 0)
            reason = QStringLiteral("HTTP status %1").arg(status);
        if (!timed_out_ && reply->error() != QNetworkReply::NoError)
            reason += (reason.isEmpty() ? QString() : QStringLiteral(": ")) + reply->errorString();
        Q_EMIT failed(reason);
        return;
    }
    const QByteArray body = reply->readAll();
    reply->close();
    std::optional<ServerListDocument> document =
        read_document(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (document)
        Q_EMIT succeeded(*document);
    else
        Q_EMIT failed(QStringLiteral("the body is not a server list (%1 bytes)").arg(body.size()));
}

} // namespace duskpine::server_list
