#pragma once

// The local HTTPS service (tools/local_service/serve.py) for the benchmarks: started on a free
// loopback port with a certificate folder under the build, switched by commands on its stdin.

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace duskpine::bench {

class Service {
public:
    // `document_file` is served in `mode`; exits the program when the service doesn't start.
    Service(const QString& document_file, const QString& mode) {
        const QString source = QStringLiteral(DUSKPINE_BENCH_SOURCE_DIR);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(
            QStringLiteral("python3"),
            {source + QStringLiteral("/tools/local_service/serve.py"), QStringLiteral("--cert-dir"),
             QCoreApplication::applicationDirPath() + QStringLiteral("/bench-service-certs"),
             QStringLiteral("--document"), document_file, QStringLiteral("--mode"), mode});
        const QByteArray ready = line();
        const QList<QByteArray> parts = ready.split(' ');
        if (parts.size() != 4 || parts[0] != "READY") {
            std::fprintf(stderr, "the local service did not start: %s\n", ready.constData());
            std::exit(2);
        }
        port_ = parts[1].toInt();
        ca_file_ = QString::fromLocal8Bit(parts[3]);
    }
    ~Service() {
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(1000);
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    QUrl url() const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/api/public/boost-servers").arg(port_));
    }
    QString ca_file() const { return ca_file_; }

    // One command, and its answer.
    QByteArray command(const QByteArray& text) {
        process_.write(text + '\n');
        return line();
    }

private:
    QByteArray line() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(30000))
                return QByteArray();
        }
        return process_.readLine().trimmed();
    }

    QProcess process_;
    int port_ = 0;
    QString ca_file_;
};

} // namespace duskpine::bench
