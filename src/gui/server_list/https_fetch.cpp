#include "gui/server_list/https_fetch.h"

#include "gui/infrastructure/log.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

namespace duskpine::server_list {

namespace {

// Shared already on the worker: a result dropped with its fetch is freed off the UI thread too.
struct Listing {
    SharedDocument document;
    PreparedView view;
};
using Parsed = Result<Listing>;

// How much of the body Qt holds before we take it; beyond it the transfer waits for us.
constexpr qint64 READ_BUFFER_BYTES = qint64{1024} * 1024;

QString too_long() {
    return QStringLiteral("the body is longer than %1 bytes").arg(MAX_BODY_BYTES);
}

} // namespace

QSslConfiguration with_extra_authorities(const QString& extra_ca_file) {
    // Added to the system's roots, never in place of them; verification stays on.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(
        extra_ca_file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    // Otherwise all the player would see is a certificate "not trusted", with no word of where
    // the missing authority was looked for.
    if (authorities.isEmpty())
        qCWarning(log::fetch).noquote()
            << "no CA certificate could be read from the extra CA file" << extra_ca_file;
    configuration.addCaCertificates(authorities);
    return configuration;
}

Fetch::Fetch(QNetworkAccessManager& network, const Endpoint& endpoint, QObject* parent)
    : QObject(parent), network_(network), endpoint_(endpoint) {
    wait_.setSingleShot(true);
    wait_.setInterval(endpoint_.wait_timeout_ms);
    QObject::connect(&wait_, &QTimer::timeout, this, [this] {
        give_up(QStringLiteral("no answer within %1 ms").arg(endpoint_.wait_timeout_ms));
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
    if (tls_)
        request.setSslConfiguration(*tls_);

    reply_ = network_.get(request);
    reply_->setReadBufferSize(READ_BUFFER_BYTES);
    wait_.start();
    // Every step that ends a wait starts the next one afresh.
    auto restart = [this] { wait_.start(); };
    QObject::connect(reply_, &QNetworkReply::socketStartedConnecting, this, restart);
    QObject::connect(reply_, &QNetworkReply::encrypted, this, restart);
    QObject::connect(reply_, &QNetworkReply::requestSent, this, restart);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, restart);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, &Fetch::check_length);
    QObject::connect(reply_, &QNetworkReply::redirected, this, restart);
    QObject::connect(reply_, &QNetworkReply::downloadProgress, this, restart);
    QObject::connect(reply_, &QNetworkReply::readyRead, this, &Fetch::take_body);
    QObject::connect(reply_, &QNetworkReply::finished, this, &Fetch::finish);
}

void Fetch::check_length() {
    // A declared length over the bound fails the fetch before any of the body is taken. A
    // redirect's own length says nothing about the final body, which is checked afresh.
    if (!reply_ || reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return;
    bool ok = false;
    const qlonglong length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (ok && length > static_cast<qlonglong>(MAX_BODY_BYTES))
        give_up(too_long() + QStringLiteral(" (Content-Length %1)").arg(length));
    else if (ok && length > body_.size())
        // The body's room in one piece, rather than grown as it arrives.
        body_.reserve(static_cast<qsizetype>(length));
}

void Fetch::take_body() {
    if (!reply_)
        return;
    // At most one byte past the bound is ever kept: that byte is what shows the body too long.
    const qint64 room = static_cast<qint64>(MAX_BODY_BYTES) - body_.size() + 1;
    // Asked for no more than is there: a read sets aside all it may return before it reads.
    body_ += reply_->read(std::min(room, reply_->bytesAvailable()));
    if (body_.size() > static_cast<qsizetype>(MAX_BODY_BYTES))
        give_up(too_long());
}

void Fetch::give_up(const QString& reason) {
    if (!reply_ || !abort_reason_.isEmpty())
        return;
    abort_reason_ = reason;
    body_.clear();
    // Emits finished, which reports the reason.
    reply_->abort();
}

void Fetch::finish() {
    wait_.stop();
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();

    if (!abort_reason_.isEmpty()) {
        Q_EMIT failed(abort_reason_);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        reply->close();
        QString reason;
        if (status != 0)
            reason = QStringLiteral("HTTP status %1").arg(status);
        if (reply->error() != QNetworkReply::NoError)
            reason += (reason.isEmpty() ? QString() : QStringLiteral(": ")) + reply->errorString();
        Q_EMIT failed(reason);
        return;
    }
    // What is left in Qt's buffer, within the same bound.
    body_ += reply->read(
        std::min(static_cast<qint64>(MAX_BODY_BYTES) - body_.size() + 1, reply->bytesAvailable()));
    reply->close();
    if (body_.size() > static_cast<qsizetype>(MAX_BODY_BYTES)) {
        body_.clear();
        Q_EMIT failed(too_long());
        return;
    }
    parse(std::exchange(body_, QByteArray()));
}

void Fetch::parse(QByteArray body) {
    // The worker owns the body and the document it makes; the watcher is this fetch's own, so
    // a fetch destroyed before the worker is done takes the watcher with it and nothing is
    // reported. The finished document is moved out, not copied, on the UI thread.
    auto* watcher = new QFutureWatcher<Parsed>(this);
    const qsizetype size = body.size();
    QObject::connect(watcher, &QFutureWatcher<Parsed>::finished, this, [this, watcher, size] {
        watcher->deleteLater();
        Parsed parsed = watcher->future().takeResult();
        if (parsed)
            Q_EMIT succeeded(parsed->document, parsed->view);
        else
            Q_EMIT failed(QStringLiteral("the body is not a server list (%1 bytes): %2")
                              .arg(size)
                              .arg(QString::fromStdString(parsed.error())));
    });
    std::optional<ServerView::Snapshot> snapshot;
    if (view_snapshot_)
        snapshot = view_snapshot_();
    watcher->setFuture(QtConcurrent::run([body = std::move(body),
                                          snapshot = std::move(snapshot)]() mutable -> Parsed {
        Result<ServerListDocument> read = read_document(
            std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        // The records hold their own text: the body's room goes before the view's is taken.
        body = QByteArray();
        if (!read)
            return fail(read.error());
        SharedDocument document = share(std::move(read).value());
        PreparedView view = snapshot ? prepare_view(*document, *snapshot) : prepare_view(*document);
        snapshot.reset();
        return Listing{std::move(document), std::move(view)};
    }));
}

HttpsListFetcher::HttpsListFetcher(Endpoint endpoint, QObject* owner)
    : QObject(owner), endpoint_(std::move(endpoint)) {}

void HttpsListFetcher::fetch(ViewSnapshot snapshot, Succeeded succeeded, Failed failed) {
    ++in_flight_;
    start(std::move(snapshot), std::move(succeeded), std::move(failed));
}

void HttpsListFetcher::start(ViewSnapshot snapshot, Succeeded succeeded, Failed failed) {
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
        QThread* reader = QThread::create(
            [read, file = endpoint_.extra_ca_file] { *read = with_extra_authorities(file); });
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
                     [this, fetch, succeeded = std::move(succeeded)](const SharedDocument& document,
                                                                     const PreparedView& view) {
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

void HttpsListFetcher::ended(Fetch* fetch) {
    fetch->deleteLater();
    // Qt keeps a finished connection for the next request, TLS context and all, and that
    // context's session cache takes every session the service hands out (two per
    // connection with TLS 1.3) until OpenSSL's limit of 20,480: about 8 KB per fetch,
    // 125 MB in the end, when the service closes each connection. Refreshes are seconds
    // apart, so nothing is lost by starting each one on a fresh connection.
    if (--in_flight_ == 0)
        network_->clearConnectionCache();
}

} // namespace duskpine::server_list
