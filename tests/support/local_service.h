#pragma once

// The local HTTPS service (tools/local_service/serve.py) as a test fixture: one service
// process per object, on a free loopback port, switched between answers by commands on its
// stdin. The process ends with the object, and on its own if the test process dies.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>

namespace duskpine::testing {

class LocalService {
public:
    LocalService() = default;
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Starts the service serving `document` (the standard document when empty) in `mode`
    // ("ok", "404", "hang", "drip", ... as serve.py lists them). Waits until it listens;
    // on failure records a test failure that says why and returns false.
    bool start(const QByteArray& document = {}, const QString& mode = QStringLiteral("ok"));
    // Listens on `port` rather than on one the system picks: for a program whose endpoint is
    // fixed in its build, in a network of the test's own. Before start.
    void set_port(int port) { wanted_port_ = port; }

    // https://127.0.0.1:<port>/api/public/boost-servers
    QUrl url() const;
    // PEM file of the authority that signed the service's certificate.
    QString ca_file() const { return ca_file_; }
    int port() const { return port_; }
    // The plain-HTTP listener that the "redirect-http" mode points at.
    int http_port() const { return http_port_; }

    // Each control call waits for the service's answer; a missing or "error" answer records
    // a test failure.
    void set_mode(const QString& mode);
    // Served as given, even when empty.
    void set_document(const QByteArray& document);
    int request_count();
    // Connections on either listener that are open now, and all accepted so far ({-1, -1}
    // when the service didn't answer).
    struct Connections {
        int open = -1;
        int accepted = -1;
    };
    Connections connections();
    QByteArray last_user_agent();
    // The last request's request line and headers, up to and including the blank line.
    QByteArray last_request_head();

    // The bytes of tools/local_service/demo.json.
    static QByteArray standard_document();
    static QByteArray document_from(const nlohmann::json& document);

    // Where serve.py and demo.json live, and the certificate folder shared by the test run.
    static QString source_dir();
    static QString cert_dir();

private:
    // Sends one command and returns the rest of its "ok" answer, or nothing on failure.
    std::optional<QByteArray> command(const QByteArray& line);
    void stop();

    QProcess process_;
    int wanted_port_ = 0;
    QString ca_file_;
    int port_ = 0;
    int http_port_ = 0;
};

} // namespace duskpine::testing
