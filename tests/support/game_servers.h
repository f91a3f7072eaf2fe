#pragma once

// Local stand-in game servers (tools/game_server/serve_a2s.py) for the tests: one process for all
// of them on loopback, driven by commands on its stdin.

#include "support/local_service.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace duskpine::testing {

// The stand-in servers, one process for all of them, ended with the object.
class GameServers {
public:
    GameServers() = default;
    GameServers(const GameServers&) = delete;
    GameServers& operator=(const GameServers&) = delete;
    ~GameServers() {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel(); // end of input stops them
            if (!process_.waitForFinished(2000))
                process_.kill();
            process_.waitForFinished(2000);
        }
    }

    // One server per field list ("reply=goldsrc,challenge=1,delay=100", ...), on loopback.
    bool start(const std::vector<QString>& server_fields,
               const QString& host = QStringLiteral("127.0.0.1")) {
        QStringList arguments{LocalService::source_dir() +
                                  QStringLiteral("/tools/game_server/serve_a2s.py"),
                              QStringLiteral("--host"), host};
        for (const QString& server : server_fields)
            arguments << QStringLiteral("--server") << server;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("python3"), arguments);
        const auto ready = line();
        const QList<QByteArray> fields = ready ? ready->split(' ') : QList<QByteArray>{};
        if (fields.size() != static_cast<qsizetype>(server_fields.size()) + 1 ||
            fields[0] != "READY") {
            ADD_FAILURE() << "the stand-in game servers did not start: "
                          << (ready ? ready->toStdString() : std::string("no answer"));
            return false;
        }
        for (qsizetype i = 1; i < fields.size(); ++i)
            ports_.push_back(fields[i].toInt());
        return true;
    }

    int port(std::size_t index) const { return ports_.at(index); }

    // "ok <rest>" -> rest; a test failure otherwise.
    QByteArray command(const QByteArray& text) {
        process_.write(text + '\n');
        const auto answer = line();
        if (!answer || !answer->startsWith("ok")) {
            ADD_FAILURE() << text.toStdString() << ": "
                          << (answer ? answer->toStdString() : std::string("no answer"));
            return {};
        }
        return answer->mid(3);
    }
    // A command whose answer takes a while, with the event loop running meanwhile.
    void command_running_events(const QByteArray& text) {
        process_.write(text + '\n');
        EXPECT_TRUE(QTest::qWaitFor([&] { return process_.canReadLine(); }, 10000))
            << text.toStdString();
        const auto answer = line();
        EXPECT_TRUE(answer && answer->startsWith("ok")) << text.toStdString();
    }
    int requests(std::size_t index) {
        return command("requests " + QByteArray::number(static_cast<int>(index))).toInt();
    }
    int answers(std::size_t index) {
        return command("answers " + QByteArray::number(static_cast<int>(index))).toInt();
    }

private:
    std::optional<QByteArray> line() {
        const QDeadlineTimer deadline(10000);
        while (!process_.canReadLine()) {
            if (process_.state() == QProcess::NotRunning || deadline.hasExpired())
                return std::nullopt;
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
        return process_.readLine().trimmed();
    }

    QProcess process_;
    std::vector<int> ports_;
};

} // namespace duskpine::testing
