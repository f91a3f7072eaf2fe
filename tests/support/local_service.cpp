#include "support/local_service.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QStringList>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace duskpine::testing {

namespace {

// Starting includes making the certificates on the first run; both take well under a second,
// so these bounds only catch a service that is stuck or gone.
constexpr int START_TIMEOUT_MS = 10000;
constexpr int ANSWER_TIMEOUT_MS = 5000;
constexpr int STOP_TIMEOUT_MS = 2000;
constexpr int START_ATTEMPTS = 3;

QString setting(const char* variable, const char* fallback) {
    // A variable that is set but empty counts as unset, so the compiled-in folder is used then
    // too.
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// One line of the service's output, without its line end; nothing if the service ended or
// the deadline passed first.
std::optional<QByteArray> read_line(QProcess& process, const QDeadlineTimer& deadline) {
    // Buffered output is looked at before the process state, so a line printed just before the
    // service ended is still returned. Each wait gets only the time left, so output that arrives
    // in pieces can't stretch the deadline.
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return std::nullopt;
        process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    return process.readLine().trimmed();
}

std::string why_not_ready(const QProcess& process, const std::optional<QByteArray>& line) {
    if (line)
        return "it said \"" + line->toStdString() + "\"";
    // This has to come before the state check: a process that failed to start is also NotRunning,
    // and would be reported with a meaningless exit code.
    if (process.error() == QProcess::FailedToStart)
        return "python3 could not be run: " + process.errorString().toStdString();
    if (process.state() == QProcess::NotRunning)
        return "it ended with exit code " + std::to_string(process.exitCode());
    return "no READY line within " + std::to_string(START_TIMEOUT_MS / 1000) + " seconds";
}

} // namespace

LocalService::~LocalService() {
    stop();
}

QString LocalService::source_dir() {
    return setting("DUSKPINE_SOURCE_DIR", DUSKPINE_DEFAULT_SOURCE_DIR);
}

QString LocalService::cert_dir() {
    return setting("DUSKPINE_TEST_CERT_DIR", DUSKPINE_DEFAULT_CERT_DIR);
}

bool LocalService::start(const QByteArray& document, const QString& mode) {
    stop();
    const QString script = source_dir() + QStringLiteral("/tools/local_service/serve.py");
    // The service's own error messages go straight to the test's output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    std::optional<QByteArray> ready;
    // Under Wine a process start now and then fails in Wine's own set-up of the new process
    // ("failed to map the shared user data", on a busy machine): such a start is said and tried
    // again, twice at most. A python3 that can't be run fails every time.
    for (int attempt = 1; attempt <= START_ATTEMPTS; ++attempt) {
        process_.start(QStringLiteral("python3"),
                       {script, QStringLiteral("--port"), QString::number(wanted_port_),
                        QStringLiteral("--cert-dir"), cert_dir(), QStringLiteral("--mode"), mode});
        ready = read_line(process_, QDeadlineTimer(START_TIMEOUT_MS));
        if (ready || process_.error() != QProcess::FailedToStart || attempt == START_ATTEMPTS)
            break;
        std::fprintf(stderr, "the local service's python3 did not start (%s); starting it again\n",
                     qPrintable(process_.errorString()));
    }
    // "READY <https_port> <http_port> <ca_pem_path>"; the path may hold spaces.
    const QList<QByteArray> fields = ready ? ready->split(' ') : QList<QByteArray>{};
    if (fields.size() < 4 || fields[0] != "READY") {
        ADD_FAILURE() << "the local service (" << script.toStdString()
                      << ") did not start: " << why_not_ready(process_, ready);
        stop();
        return false;
    }
    port_ = fields[1].toInt();
    http_port_ = fields[2].toInt();
    ca_file_ =
        QString::fromUtf8(ready->mid(fields[0].size() + fields[1].size() + fields[2].size() + 3));
    if (!document.isEmpty())
        set_document(document);
    return true;
}

void LocalService::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // The end of its input is the service's signal to stop.
    process_.closeWriteChannel();
    // A service that ignores the end of its input is killed, so stop() takes at most about two
    // waits of STOP_TIMEOUT_MS.
    if (!process_.waitForFinished(STOP_TIMEOUT_MS)) {
        process_.kill();
        process_.waitForFinished(STOP_TIMEOUT_MS);
    }
}

QUrl LocalService::url() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/api/public/boost-servers").arg(port_));
}

// The line must not contain a line end, since the service would read it as two commands and the
// answers would no longer match.
std::optional<QByteArray> LocalService::command(const QByteArray& line) {
    // Failure messages quote only the first 60 bytes, because a document command can be very long.
    const std::string shown = line.left(60).toStdString();
    if (process_.state() != QProcess::Running) {
        ADD_FAILURE() << "the local service is not running for \"" << shown << "\"";
        return std::nullopt;
    }
    const QByteArray terminated = line + '\n';
    process_.write(terminated);
    const std::optional<QByteArray> answer = read_line(process_, QDeadlineTimer(ANSWER_TIMEOUT_MS));
    if (!answer) {
        ADD_FAILURE() << "the local service gave no answer to \"" << shown << "\"";
        return std::nullopt;
    }
    if (*answer != "ok" && !answer->startsWith("ok ")) {
        ADD_FAILURE() << "the local service refused \"" << shown << "\": " << answer->toStdString();
        return std::nullopt;
    }
    // Skips "ok" and the space: "ok 3" gives "3", and a bare "ok" gives an empty array, which
    // still counts as success.
    return answer->mid(3);
}

void LocalService::set_mode(const QString& mode) {
    command("mode " + mode.toUtf8());
}

void LocalService::set_document(const QByteArray& document) {
    // Base64 keeps a document with line ends, or any other bytes, on one command line.
    command("document " + document.toBase64());
}

int LocalService::request_count() {
    // A failed command gives -1, which can't be mistaken for a service that has had no requests.
    return command("requests").value_or("-1").toInt();
}

LocalService::Connections LocalService::connections() {
    // "3 7" becomes 3 open and 7 accepted. A failed command becomes an empty array, which splits
    // into one field, so the defaults of -1 are returned.
    const QList<QByteArray> counts = command("connections").value_or(QByteArray()).split(' ');
    if (counts.size() != 2)
        return {};
    return {counts[0].toInt(), counts[1].toInt()};
}

QByteArray LocalService::last_user_agent() {
    return command("last-user-agent").value_or(QByteArray());
}

QByteArray LocalService::last_request_head() {
    return QByteArray::fromBase64(command("last-headers").value_or(QByteArray()));
}

QByteArray LocalService::standard_document() {
    QFile file(source_dir() + QStringLiteral("/tools/local_service/demo.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "can't read " << file.fileName().toStdString() << ": "
                      << file.errorString().toStdString();
        return {};
    }
    return file.readAll();
}

QByteArray LocalService::document_from(const nlohmann::json& document) {
    return QByteArray::fromStdString(document.dump());
}

} // namespace duskpine::testing
