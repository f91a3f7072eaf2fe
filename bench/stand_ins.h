#pragma once

// What the latency benchmarks share: the stand-in game servers (tools/game_server/serve_a2s.py)
// started from a servers file, and a line read from a child within a bound.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace duskpine::bench {

// The next line `process` writes, trimmed; none when it ends or `bound_ms` passes first.
inline std::optional<QByteArray> read_line(QProcess& process, int bound_ms) {
    const QDeadlineTimer deadline(bound_ms);
    while (!process.canReadLine()) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return std::nullopt;
        process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    return process.readLine().trimmed();
}

// Starts the `count` stand-ins that `servers_json` describes (written to `servers_file`) in
// `servers` and returns their ports, in order; none when they didn't start.
inline std::optional<std::vector<int>> start_stand_ins(QProcess& servers, const QString& source_dir,
                                                       const QString& servers_file,
                                                       const std::string& servers_json, int count) {
    {
        QFile file(servers_file);
        if (!file.open(QIODevice::WriteOnly))
            return std::nullopt;
        file.write(servers_json.data(), static_cast<qint64>(servers_json.size()));
    }
    servers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    servers.start(QStringLiteral("python3"),
                  {source_dir + QStringLiteral("/tools/game_server/serve_a2s.py"),
                   QStringLiteral("--servers-file"), servers_file});
    const auto ready = read_line(servers, 20000);
    const QList<QByteArray> fields = ready ? ready->split(' ') : QList<QByteArray>{};
    if (fields.size() != count + 1)
        return std::nullopt;
    std::vector<int> ports;
    for (qsizetype i = 1; i < fields.size(); ++i)
        ports.push_back(fields[i].toInt());
    return ports;
}

} // namespace duskpine::bench
