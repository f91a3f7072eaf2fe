// One launcher at a time, with real processes: a second start of the same edition brings the
// first one's window to the front and ends at once; another edition runs beside it; after a
// killed run, whose endpoint is left behind, the next start cleans it up and runs.

#include "gui/desktop/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using duskpine::SingleInstance;

// A bound for each event, not a speed: a probe is a whole Qt program, and under Wine on a busy
// machine its start alone can take many seconds.
constexpr int WAIT_MS = 60000;

class OneLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        clock.start();
        ASSERT_TRUE(home.isValid());
        runtime = home.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override {
        // What each start said, for a failure's record.
        if (HasFailure()) {
            ADD_FAILURE() << "heard, from the test's start:\n" << timeline.toStdString();
            add_wine_backtraces();
            for (const auto& process : started) {
                ADD_FAILURE() << "state " << process->state() << ", exit code "
                              << process->exitCode() << ", error " << process->error()
                              << "\nstdout: "
                              << QByteArray(output[process.get()] +
                                            process->readAllStandardOutput())
                                     .toStdString()
                              << "\nstderr: " << process->readAllStandardError().toStdString();
            }
        }
        for (const auto& process : started) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // Under Wine, where each thread of every process waits, while the starts still run: a start
    // that hears nothing may be stuck in a wait on another process, which nothing else shows.
    static void add_wine_backtraces() {
#ifdef _WIN32
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
            return;
        QProcess winedbg;
        winedbg.setProcessChannelMode(QProcess::MergedChannels);
        winedbg.start(QStringLiteral("winedbg"),
                      {QStringLiteral("--command"), QStringLiteral("bt all")});
        if (!winedbg.waitForFinished(WAIT_MS))
            winedbg.kill();
        const QList<QByteArray> lines = winedbg.readAll().split('\n');
        ADD_FAILURE() << "under Wine, every thread:\n"
                      << lines.mid(0, 1500).join('\n').replace('\r', "").toStdString();
#endif
    }

    // A start of the program for `edition`, in its own home and runtime folders; `how` is the
    // probe's "minimized" or "busy", or nothing.
    QProcess& start(const char* edition, const char* how = nullptr) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Its warnings go to stderr, for a failure's record, even on Windows without a console.
        environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        environment.remove(QStringLiteral("APPDATA"));
        environment.remove(QStringLiteral("DUSKPINE_EDITION"));
#ifdef _WIN32
        // Windows names the endpoint after the user and the profile folder, which HOME doesn't
        // move, and Wine sets USERNAME itself: the probe takes a user name of this test's own,
        // which keeps tests that run at the same time apart.
        environment.insert(QStringLiteral("DUSKPINE_PROBE_USER"), test_user());
#endif
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        QStringList arguments{QString::fromLatin1(edition)};
        if (how)
            arguments << QString::fromLatin1(how);
        process->start(QStringLiteral(DUSKPINE_SINGLE_INSTANCE_PROBE), arguments);
        EXPECT_TRUE(process->waitForStarted(WAIT_MS));
        started.push_back(std::move(process));
        return *started.back();
    }

    // Waits until `process` has said `line` on stdout `times` times in all.
    bool says(QProcess& process, const QByteArray& line, int times = 1) {
        QByteArray& heard = output[&process];
        return QTest::qWaitFor(
            [&] {
                const QByteArray more = process.readAllStandardOutput();
                for (const QByteArray& said : more.trimmed().split('\n'))
                    if (!said.trimmed().isEmpty())
                        timeline += QByteArray::number(clock.elapsed()) + " ms, start " +
                                    QByteArray::number(index_of(process)) + ": " + said.trimmed() +
                                    '\n';
                heard += more;
                // Windows' C library ends each printed line with \r\n.
                heard.replace("\r", "");
                return heard.split('\n').count(line) >= times;
            },
            WAIT_MS);
    }

    int index_of(const QProcess& process) const {
        for (std::size_t i = 0; i < started.size(); ++i)
            if (started[i].get() == &process)
                return static_cast<int>(i);
        return -1;
    }

#ifdef _WIN32
    QString test_user() const {
        return QStringLiteral("duskpine-test-") + QFileInfo(home.path()).fileName();
    }
#endif

    QString endpoint(const char* edition) const {
#ifdef _WIN32
        return SingleInstance::endpoint_name(QString::fromLatin1(edition), QDir::homePath(),
                                             test_user(), {}, SingleInstance::session_tag());
#else
        QString user = qEnvironmentVariable("USERNAME");
        if (user.isEmpty())
            user = qEnvironmentVariable("USER");
        return SingleInstance::endpoint_name(QString::fromLatin1(edition), home.path(), user,
                                             runtime);
#endif
    }

    QTemporaryDir home;
    QString runtime;
    std::vector<std::unique_ptr<QProcess>> started;
    std::map<QProcess*, QByteArray> output;
    QElapsedTimer clock;
    QByteArray timeline;
};

TEST_F(OneLauncher, ASecondStartBringsTheFirstToTheFrontAndEnds) {
    // Minimised, so that coming to the front shows: restored, then active.
    QProcess& first = start("steam", "minimized");
    ASSERT_TRUE(says(first, "ready"));

    QProcess& second = start("steam");
    ASSERT_TRUE(second.waitForFinished(WAIT_MS));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(says(second, "handed over"));
    EXPECT_FALSE(output[&second].contains("ready"));

    EXPECT_TRUE(says(first, "in front"));
    EXPECT_EQ(first.state(), QProcess::Running);

    // And again: the first keeps answering.
    QProcess& third = start("steam");
    ASSERT_TRUE(third.waitForFinished(WAIT_MS));
    EXPECT_TRUE(says(third, "handed over"));
    EXPECT_TRUE(says(first, "in front", 2));
}

// A start made while the running launcher is busy (here for 6 s, with its UI thread blocked)
// waits for its answer: on Windows a request whose sender hung up before it was read is lost.
TEST_F(OneLauncher, ALauncherBusyStartingUpStillAnswersAStartMadeMeanwhile) {
    QProcess& first = start("steam", "busy");
    ASSERT_TRUE(says(first, "ready"));

    QProcess& second = start("steam");
    ASSERT_TRUE(second.waitForFinished(WAIT_MS));
    EXPECT_TRUE(says(second, "handed over"));
    EXPECT_TRUE(says(first, "in front"));
}

TEST_F(OneLauncher, TheOtherEditionRunsBesideIt) {
    QProcess& steam = start("steam");
    ASSERT_TRUE(says(steam, "ready"));
    QProcess& nosteam = start("nosteam");
    EXPECT_TRUE(says(nosteam, "ready"));
    EXPECT_EQ(nosteam.state(), QProcess::Running);
    EXPECT_EQ(steam.state(), QProcess::Running);
}

TEST_F(OneLauncher, AStartAfterAKilledRunCleansUpAndRuns) {
    QProcess& crashed = start("steam");
    ASSERT_TRUE(says(crashed, "ready"));
    crashed.kill(); // SIGKILL: nothing is closed on the way out
    ASSERT_TRUE(crashed.waitForFinished(WAIT_MS));
#ifndef _WIN32
    // What it listened on is still there.
    EXPECT_TRUE(QFileInfo::exists(endpoint("steam")));
#endif

    QProcess& next = start("steam");
    ASSERT_TRUE(says(next, "ready"));
    EXPECT_EQ(next.state(), QProcess::Running);

    // The new one is the launcher now.
    QProcess& later = start("steam");
    ASSERT_TRUE(later.waitForFinished(WAIT_MS));
    EXPECT_TRUE(says(later, "handed over"));
    EXPECT_TRUE(says(next, "in front"));
}

#ifndef _WIN32
// A name in a shared folder can be taken by another user; such an endpoint is neither asked
// nor removed, and the start runs without the check.
TEST_F(OneLauncher, AnotherUsersEndpointIsNeitherAskedNorTaken) {
    QLocalServer stranger;
    ASSERT_TRUE(stranger.listen(endpoint("steam")));
    EXPECT_FALSE(SingleInstance::belongs_to_another_user(endpoint("steam")));
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give the socket file to another user";
    ASSERT_EQ(::chown(QFile::encodeName(endpoint("steam")).constData(), 65534, 65534), 0);
    EXPECT_TRUE(SingleInstance::belongs_to_another_user(endpoint("steam")));

    QProcess& mine = start("steam");
    EXPECT_TRUE(says(mine, "ready"));
    EXPECT_EQ(mine.state(), QProcess::Running);
    EXPECT_FALSE(stranger.hasPendingConnections());
    EXPECT_TRUE(QFileInfo::exists(endpoint("steam")));
}

// The socket is this user's alone, with nothing left beside it from its making, and a launcher
// that closes removes it: unless another one has taken the name over since.
TEST_F(OneLauncher, TheEndpointIsTheUsersAloneAndGoesWithItsOwnLauncherOnly) {
    struct Row {
        const char* name;
        const char* edition;
        bool taken_over;
    };
    for (const Row& row :
         {Row{"still its own", "steam", false}, Row{"taken over", "nosteam", true}}) {
        SCOPED_TRACE(row.name);
        const QString name = endpoint(row.edition);
        QLocalServer later;
        {
            SingleInstance instance(name);
            ASSERT_TRUE(instance.claim());
            const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::WriteOther | QFile::ExeOther;
            EXPECT_EQ((QFileInfo(name).permissions() & others).toInt(), 0);
            EXPECT_TRUE(
                QFileInfo(name).permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner));
            const QStringList beside = QDir(runtime).entryList(QDir::AllEntries | QDir::Hidden |
                                                               QDir::System | QDir::NoDotAndDotDot);
            EXPECT_EQ(beside.join(QLatin1Char(' ')).toStdString(),
                      QFileInfo(name).fileName().toStdString());
            if (row.taken_over) {
                ASSERT_TRUE(QFile::remove(name));
                ASSERT_TRUE(later.listen(name));
            }
        }
        EXPECT_EQ(QFileInfo::exists(name), row.taken_over);
    }
}
#endif

TEST_F(OneLauncher, AnythingElseOnTheEndpointIsTurnedAway) {
    QProcess& first = start("steam");
    ASSERT_TRUE(says(first, "ready"));

    // Someone else knocks and says something else: the launcher hangs up and stays behind.
    QLocalSocket stranger;
    stranger.connectToServer(endpoint("steam"));
    ASSERT_TRUE(stranger.waitForConnected(WAIT_MS));
    stranger.write("nonsense, and a lot more of it\n");
    // The launcher may hang up before the whole line is written: the write need not succeed.
    stranger.waitForBytesWritten(WAIT_MS);
    EXPECT_TRUE(stranger.state() == QLocalSocket::UnconnectedState ||
                stranger.waitForDisconnected(WAIT_MS));
    EXPECT_FALSE(stranger.readAll().contains("ok"));

    // A real second start is still answered, and only it brings the window forward.
    QProcess& second = start("steam");
    ASSERT_TRUE(second.waitForFinished(WAIT_MS));
    EXPECT_TRUE(says(second, "handed over"));
    EXPECT_TRUE(says(first, "in front"));
    EXPECT_EQ(output[&first].split('\n').count("in front"), 1);
}

TEST(EndpointName, OnePerUserAndEdition) {
    const QString home = QStringLiteral("/home/ana");
    const QString runtime = QStringLiteral("/run/user/1000");
    const QString steam = SingleInstance::endpoint_name(QStringLiteral("steam"), home,
                                                        QStringLiteral("ana"), runtime);
    struct Row {
        const char* name;
        QString other;
    };
    const Row rows[] = {
        {"other edition", SingleInstance::endpoint_name(QStringLiteral("nosteam"), home,
                                                        QStringLiteral("ana"), runtime)},
        {"other home",
         SingleInstance::endpoint_name(QStringLiteral("steam"), QStringLiteral("/home/bia"),
                                       QStringLiteral("ana"), runtime)},
        {"other user", SingleInstance::endpoint_name(QStringLiteral("steam"), home,
                                                     QStringLiteral("bia"), runtime)},
        {"other session",
         SingleInstance::endpoint_name(QStringLiteral("steam"), home, QStringLiteral("ana"),
                                       runtime, QStringLiteral("S-1-5-21-1-2-3-1001/2"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(steam, row.other);
    }
#ifndef _WIN32
    // In the user's own runtime folder when there is one; otherwise a name the system places.
    EXPECT_TRUE(steam.startsWith(runtime + QLatin1Char('/')));
    for (const QString& no_folder : {QString(), QStringLiteral("relative/run")}) {
        const QString name = SingleInstance::endpoint_name(QStringLiteral("steam"), home,
                                                           QStringLiteral("ana"), no_folder);
        EXPECT_FALSE(name.contains(QLatin1Char('/'))) << name.toStdString();
    }
#endif
}

// Named pipes are one namespace for the whole machine: the running account and its session are
// part of the name there.
TEST(EndpointName, NamesTheAccountAndTheSessionOnWindows) {
    const QString tag = SingleInstance::session_tag();
#ifdef _WIN32
    EXPECT_TRUE(tag.startsWith(QStringLiteral("S-1-"))) << tag.toStdString();
    EXPECT_TRUE(tag.contains(QLatin1Char('/'))) << tag.toStdString();
    const QString user = qEnvironmentVariable("USERNAME");
    EXPECT_EQ(
        SingleInstance::endpoint_name(QStringLiteral("steam")),
        SingleInstance::endpoint_name(QStringLiteral("steam"), QDir::homePath(), user, {}, tag));
    EXPECT_NE(SingleInstance::endpoint_name(QStringLiteral("steam")),
              SingleInstance::endpoint_name(QStringLiteral("steam"), QDir::homePath(), user, {}));
#else
    EXPECT_TRUE(tag.isEmpty()) << tag.toStdString();
#endif
}

} // namespace
