// The program as it ships, started as a player starts it: from the build folder, from an
// installed prefix, and as a copy under another name in a folder of its own. Its endpoint is the
// build's own (a fixed loopback port), so the whole test runs in a network of its own (a new
// network namespace with only a loopback), where that port is this test's alone, and the local
// service listens there. Each start must fetch the list (the service sees its GET) and title
// its window after the edition its name gives.

#include "support/local_service.h"
#include "support/table.h"
#include "support/waits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* OWN_NETWORK = "DUSKPINE_TEST_OWN_NETWORK";

// Before main: the test starts itself again inside a network namespace of its own (unshare, as
// the user's own root there), with the loopback up. If that can't be done the test says so.
const bool STARTED_IN_OWN_NETWORK = [] {
    if (std::getenv(OWN_NETWORK))
        return true;
    std::vector<std::string> words = {
        "unshare",
        "--net",
        "--map-root-user",
        "sh",
        "-c",
        std::string("ip link set lo up && ") + OWN_NETWORK + "=1 exec \"$0\" \"$@\""};
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0)
        return false;
    self.resize(static_cast<std::size_t>(length));
    words.push_back(self);
    std::FILE* arguments = std::fopen("/proc/self/cmdline", "rb");
    if (arguments) {
        std::string argument;
        bool first = true;
        for (int c; (c = std::fgetc(arguments)) != EOF;) {
            if (c != '\0') {
                argument += static_cast<char>(c);
                continue;
            }
            if (!first)
                words.push_back(argument);
            first = false;
            argument.clear();
        }
        std::fclose(arguments);
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::perror("unshare");
    return false;
}();

struct Start {
    const char* label;
    // How the program is put where it starts from: "build" (as built), "installed" (cmake
    // --install into a prefix of the test's own) or "copy" (copied to a folder of its own).
    const char* place;
    // The program's path below that place.
    const char* program;
    const char* title;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Start)

class ShippedProgram : public ::testing::TestWithParam<Start> {};

// Runs a command to its end; its output on failure.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(duskpine::testing::EVENT_WAIT_MS) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("failed: ") + program + QLatin1Char(' ') +
               arguments.join(QLatin1Char(' ')) + QLatin1Char('\n') +
               QString::fromLocal8Bit(process.readAll());
    return {};
}

TEST_P(ShippedProgram, FetchesTheListAndTitlesItsEdition) {
    ASSERT_TRUE(STARTED_IN_OWN_NETWORK)
        << "the test could not start itself in a network of its own (unshare --net)";
    const QUrl endpoint(QStringLiteral(DUSKPINE_API_URL));
    ASSERT_EQ(endpoint.host(), QStringLiteral("127.0.0.1"))
        << "this build's endpoint is not on this machine: " << DUSKPINE_API_URL;

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString place = QString::fromLatin1(GetParam().place);
    QString program;
    if (place == QStringLiteral("build")) {
        program = QStringLiteral(DUSKPINE_BUILD_DIR "/") + QString::fromLatin1(GetParam().program);
    } else if (place == QStringLiteral("installed")) {
        const QString prefix = folder.filePath(QStringLiteral("prefix"));
        const QString failed = run(QStringLiteral(DUSKPINE_CMAKE_COMMAND),
                                   {QStringLiteral("--install"), QStringLiteral(DUSKPINE_BUILD_DIR),
                                    QStringLiteral("--prefix"), prefix});
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        program = prefix + QLatin1Char('/') + QString::fromLatin1(GetParam().program);
    } else {
        const QString own = folder.filePath(QStringLiteral("Jogos/CS"));
        ASSERT_TRUE(QDir().mkpath(own));
        program = own + QLatin1Char('/') + QString::fromLatin1(GetParam().program);
        ASSERT_TRUE(QFile::copy(QStringLiteral(DUSKPINE_PROGRAM), program));
    }

    duskpine::testing::LocalService service;
    service.set_port(endpoint.port());
    ASSERT_TRUE(service.start());

    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString home = folder.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("APPDATA"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("duskpine.start.debug=true"));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    environment.remove(QStringLiteral("DUSKPINE_EDITION"));
    launcher.setProcessEnvironment(environment);
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    launcher.setWorkingDirectory(folder.path());
    launcher.start(program, QStringList());
    ASSERT_TRUE(launcher.waitForStarted(duskpine::testing::EVENT_WAIT_MS))
        << launcher.errorString().toStdString();

    // The window's title, as the program says it once the window is shown, and the fetch.
    const QByteArray shown = "shown: " + QByteArray(GetParam().title);
    QByteArray said;
    const QDeadlineTimer deadline(duskpine::testing::EVENT_WAIT_MS);
    while (!said.contains(shown) && launcher.state() == QProcess::Running && !deadline.hasExpired())
        if (launcher.waitForReadyRead(100))
            said += launcher.readAll();
    said += launcher.readAll();
    EXPECT_TRUE(said.contains(shown)) << said.toStdString();
    while (service.request_count() < 1 && launcher.state() == QProcess::Running &&
           !deadline.hasExpired())
        QTest::qWait(50);
    EXPECT_GE(service.request_count(), 1) << "the service saw no request";
    EXPECT_EQ(service.last_user_agent(), QByteArray("DuskPine-Launcher/1.0"));
    EXPECT_EQ(launcher.state(), QProcess::Running)
        << "the program ended: " << launcher.exitCode() << '\n'
        << QByteArray(said + launcher.readAll()).toStdString();

    launcher.terminate();
    if (!launcher.waitForFinished(duskpine::testing::EVENT_WAIT_MS))
        launcher.kill();
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ShippedProgram,
    ::testing::Values(Start{"FromTheBuildFolder", "build", "duskpine-launcher",
                            "DuskPine Launcher — Steam"},
                      Start{"FromTheBuildFoldersNoSteamLink", "build", "duskpine-launcher-nosteam",
                            "DuskPine Launcher — No-Steam"},
                      Start{"FromAnInstalledPrefix", "installed", "bin/duskpine-launcher",
                            "DuskPine Launcher — Steam"},
                      Start{"AsACopyUnderAnotherName", "copy", "Launcher-NoSteam",
                            "DuskPine Launcher — No-Steam"}),
    duskpine::testing::RowName());

} // namespace
