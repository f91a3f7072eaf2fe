/*
 * Checks the LocalService fixture itself with a real Qt network client. Each test starts its own
 * service, fetches from it through get(), and compares the result with what the fixture was told
 * to serve and with what it reports about the requests it received.
 */
#include "support/local_service.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <gtest/gtest.h>
#include <memory>

namespace duskpine::testing {
namespace {

struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when no HTTP response came, as after a failed TLS handshake.
    int status = 0;
    QByteArray body;
};

// One GET as a client that trusts `ca_file` (none when empty) besides the system's roots.
Answer get(const QUrl& url, const QString& ca_file) {
    // A new manager for each call means a new connection and handshake, so a change of certificate
    // shows at the next get() instead of being hidden by a reused connection.
    QNetworkAccessManager network;
    // Keeps a configured proxy from coming between the client and the loopback service.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("fixture-check/1"));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The authority is added to a copy used by this request alone, so trust doesn't leak into
    // later requests or tests.
    if (!ca_file.isEmpty())
        tls.addCaCertificates(QSslCertificate::fromPath(ca_file));
    request.setSslConfiguration(tls);

    // Declared after the manager, so the reply is deleted before it.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    EXPECT_TRUE(finished.wait(10000)) << "no answer from " << url.toString().toStdString();
    return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->readAll()};
}

TEST(LocalService, ServesTheStandardDocumentOverHttpsToAClientThatTrustsItsAuthority) {
    LocalService service;
    ASSERT_TRUE(service.start());
    EXPECT_EQ(service.url().scheme(), QStringLiteral("https"));
    EXPECT_EQ(service.url().path(), QStringLiteral("/api/public/boost-servers"));

    const Answer answer = get(service.url(), service.ca_file());

    EXPECT_EQ(answer.error, QNetworkReply::NoError);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, LocalService::standard_document());
    EXPECT_FALSE(answer.body.isEmpty());
    // The control commands travel over stdin, so only the GET is counted.
    EXPECT_EQ(service.request_count(), 1);
    EXPECT_EQ(service.last_user_agent(), "fixture-check/1");
    const QByteArray head = service.last_request_head();
    EXPECT_TRUE(head.startsWith("GET /api/public/boost-servers HTTP/1.1\r\n")) << head.data();
    EXPECT_TRUE(head.endsWith("\r\n\r\n")) << head.data();
}

TEST(LocalService, IsRefusedByAClientThatDoesNotTrustItsAuthority) {
    LocalService service;
    ASSERT_TRUE(service.start());

    EXPECT_EQ(get(service.url(), QString()).error, QNetworkReply::SslHandshakeFailedError);
}

TEST(LocalService, SetModeAndSetDocumentChangeTheNextAnswers) {
    const QByteArray document = LocalService::document_from(nlohmann::json{{"top", nullptr}});
    LocalService service;
    // The document is handed over although the mode hides it; the switch to "ok" below must then
    // reveal it.
    ASSERT_TRUE(service.start(document, QStringLiteral("404")));

    const Answer not_found = get(service.url(), service.ca_file());
    EXPECT_EQ(not_found.status, 404);
    EXPECT_EQ(not_found.error, QNetworkReply::ContentNotFoundError);

    service.set_mode(QStringLiteral("ok"));
    const Answer found = get(service.url(), service.ca_file());
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.body, document);

    // The bytes needn't be JSON: the service is expected to pass them on unread.
    service.set_document(QByteArray("not json"));
    EXPECT_EQ(get(service.url(), service.ca_file()).body, "not json");

    // The client still trusts the same authority as before, so the refusal comes from the mode
    // alone. The count after it is 3: the 404, the document and "not json".
    service.set_mode(QStringLiteral("untrusted"));
    EXPECT_EQ(get(service.url(), service.ca_file()).error, QNetworkReply::SslHandshakeFailedError);
    // The refused handshake never got as far as a request.
    EXPECT_EQ(service.request_count(), 3);
}

} // namespace
} // namespace duskpine::testing
