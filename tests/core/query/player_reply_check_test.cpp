// The player reply read two ways from the same stand-in server (tools/game_server/serve_a2s.py):
// by our reader, and by qstat (Debian's quakestat), an A2S client written by others. Where they
// differ, one of them has the format wrong. Linux only: quakestat is a Linux program.

#include "core/query/a2s.h"
#include "support/table.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using duskpine::query::PlayerReply;
using duskpine::query::read_player_reply;
using duskpine::query::ReplyKind;

// Both readers' players are brought to this form. Sorting looks at the name alone, so names in the
// roster must differ for the two lists to line up; equality compares all three fields.
struct Row {
    std::string name;
    long long score = 0;
    long long seconds = 0;
    bool operator<(const Row& other) const { return name < other.name; }
    bool operator==(const Row& other) const {
        return name == other.name && score == other.score && seconds == other.seconds;
    }
};

// GoogleTest finds this through the namespace of `Row`, so it has to stay in the same one. Without
// it, a failed comparison would show raw bytes instead of players.
void PrintTo(const Row& row, std::ostream* out) {
    *out << '"' << row.name << "\" " << row.score << ' ' << row.seconds << 's';
}

// The environment variable wins; unset or empty, it gives way to the path compiled in.
QString source_dir() {
    const QString given = QString::fromLocal8Bit(qgetenv("DUSKPINE_SOURCE_DIR"));
    return given.isEmpty() ? QStringLiteral(DUSKPINE_DEFAULT_SOURCE_DIR) : given;
}

// Owns the Python process and talks to it in lines: one command in, one answer out. `start` must
// succeed before `port` or `command` is of use.
class StandIn {
public:
    StandIn() = default;
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn() {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel(); // end of input stops it
            // Gives it five seconds to end by itself and kills it only after that. The second wait
            // collects a killed process and returns at once if it has already ended.
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }

    bool start(const QString& servers_file) {
        // Errors go to the test's own error output, so that only the protocol's lines arrive on
        // the channel read by `line`.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("python3"),
                       {source_dir() + QStringLiteral("/tools/game_server/serve_a2s.py"),
                        QStringLiteral("--servers-file"), servers_file});
        const auto ready = line();
        if (!ready || !ready->startsWith("READY ")) {
            ADD_FAILURE() << "the stand-in did not start: "
                          << (ready ? ready->toStdString() : std::string("no answer"));
            return false;
        }
        // "READY " has six characters, so "READY 40000" gives 40000. Text that is no number gives
        // 0, and the start counts as failed.
        port_ = ready->mid(6).toInt();
        return port_ > 0;
    }

    int port() const { return port_; }

    // Returns what follows "ok ", or nothing after recording a failure. An empty result then fails
    // the caller's own checks too, as it is neither a player reply nor a number above 0.
    QByteArray command(const QByteArray& text) {
        process_.write(text + '\n');
        const auto answer = line();
        if (!answer || !answer->startsWith("ok ")) {
            ADD_FAILURE() << text.toStdString() << ": "
                          << (answer ? answer->toStdString() : std::string("no answer"));
            return {};
        }
        return answer->mid(3);
    }

private:
    // The 20 seconds cover the whole line, not each wait. The loop is needed because
    // `waitForReadyRead` may return with only part of a line, and a complete line already received
    // is taken even if the process has ended.
    std::optional<QByteArray> line() {
        const QDeadlineTimer deadline(20000);
        while (!process_.canReadLine()) {
            if (process_.state() == QProcess::NotRunning || deadline.hasExpired())
                return std::nullopt;
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
        return process_.readLine().trimmed();
    }

    QProcess process_;
    int port_ = 0;
};

// What quakestat read: its raw output, one line for the server and one per player ("name",
// score, whole seconds, tab-separated), names as the bytes they were (-nnx).
std::optional<std::vector<Row>> qstat_players(const QString& program, int port) {
    QProcess qstat;
    qstat.start(program,
                {QStringLiteral("-a2s"), QStringLiteral("127.0.0.1:") + QString::number(port),
                 QStringLiteral("-P"), QStringLiteral("-nh"), QStringLiteral("-nnx"),
                 QStringLiteral("-raw"), QStringLiteral("\t")});
    if (!qstat.waitForFinished(60000) || qstat.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "quakestat did not finish";
        // An empty optional means the run failed, while an empty list means a server without
        // players.
        return std::nullopt;
    }
    const QList<QByteArray> lines = qstat.readAllStandardOutput().split('\n');
    if (lines.isEmpty() || !lines.front().startsWith("A2S\t")) {
        ADD_FAILURE() << "quakestat found no server: " << lines.value(0).toStdString();
        return std::nullopt;
    }
    std::vector<Row> rows;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The output ends in a line break, so the split leaves an empty last piece.
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> fields = lines[i].split('\t');
        // A tab inside a player's name would give a fourth field, so the roster must not use one.
        if (fields.size() != 3) {
            ADD_FAILURE() << "unexpected line from quakestat: " << lines[i].toStdString();
            return std::nullopt;
        }
        rows.push_back({fields[0].toStdString(), fields[1].toLongLong(), fields[2].toLongLong()});
    }
    return rows;
}

// `fields` is pasted into an open JSON object and followed by a comma, so it needs at least one
// member and no comma at its end.
struct Form {
    const char* name;
    const char* fields; // the server's fields, as JSON members
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Form)

class PlayerReplyAgainstQstat : public ::testing::TestWithParam<Form> {};

TEST_P(PlayerReplyAgainstQstat, BothReadTheSamePlayers) {
    const QString qstat = QStandardPaths::findExecutable(QStringLiteral("quakestat"));
    ASSERT_FALSE(qstat.isEmpty()) << "quakestat is missing: bash scripts/install-deps.sh test";

    // Declared before the server, so it is destroyed after it: the process has stopped by the time
    // its folder is removed.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString servers_file = folder.filePath(QStringLiteral("servers.json"));
    QFile file(servers_file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Accents, a symbol, a negative score, a fraction of a second and less than one second.
    file.write(QByteArray(R"({"servers": [{)") + GetParam().fields + QByteArray(R"(, "roster": [
        {"name": "Zé Mané", "score": -2, "seconds": 754.9},
        {"name": "[BR] Ana", "score": 31, "seconds": 61},
        {"name": "Bia \u2606 10", "score": 0, "seconds": 0.4},
        {"name": "Kid", "score": 2147483647, "seconds": 86400.5}]}]})"));
    // Closing writes out what is still buffered; the server must not start on a half-written file.
    file.close();

    StandIn server;
    ASSERT_TRUE(server.start(servers_file));
    // The packet comes as hex so that its zeros and line breaks survive the line protocol. The
    // view below takes an explicit size for the same reason.
    const QByteArray sent = QByteArray::fromHex(server.command("player_reply 0"));
    const PlayerReply reply = read_player_reply(
        std::string_view(sent.constData(), static_cast<std::size_t>(sent.size())));
    ASSERT_EQ(reply.kind, ReplyKind::players);
    std::vector<Row> ours;
    for (const auto& player : reply.players)
        ours.push_back({player.name, player.score, player.seconds});

    const auto theirs = qstat_players(qstat, server.port());
    ASSERT_TRUE(theirs);
    // quakestat really asked for the list, the handshake included when there is one.
    EXPECT_GE(server.command("player_answers 0").toInt(), 1);

    std::vector<Row> sorted_theirs = *theirs;
    std::sort(ours.begin(), ours.end());
    std::sort(sorted_theirs.begin(), sorted_theirs.end());
    // Without this, two lists that lacked the same player would compare equal.
    ASSERT_EQ(ours.size(), 4u);
    EXPECT_EQ(ours, sorted_theirs);
}

// One form makes the client fetch a challenge first, the other answers the first request.
INSTANTIATE_TEST_SUITE_P(Forms, PlayerReplyAgainstQstat,
                         ::testing::Values(Form{"AfterAChallenge",
                                                R"("challenge": 1, "reply": "source")"},
                                           Form{"AtOnce", R"("challenge": 0, "reply": "goldsrc")"}),
                         duskpine::testing::RowName());

} // namespace
