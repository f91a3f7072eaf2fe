// The Linux program's starter: it loads the program module from beside itself or from the
// installed folder of libraries, hands over main's arguments and the font reading, returns the
// module's status, and maps no Qt library itself.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sched.h>

namespace {

struct Ran {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Ran run(const QString& program, const QStringList& arguments, const QStringList& cpus = {}) {
    QProcess process;
    if (cpus.isEmpty())
        process.start(program, arguments);
    else
        process.start(QStringLiteral("taskset"),
                      QStringList{QStringLiteral("-c")} + cpus + QStringList{program} + arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// The starter, and its module unless `module_at` is empty, copied into `folder` at those paths.
QString place(const QTemporaryDir& folder, const QString& starter_at, const QString& module_at) {
    QString starter = folder.filePath(starter_at);
    QDir().mkpath(QFileInfo(starter).path());
    QFile::copy(QStringLiteral(DUSKPINE_STARTER_PROBE), starter);
    if (!module_at.isEmpty()) {
        const QString module = folder.filePath(module_at);
        QDir().mkpath(QFileInfo(module).path());
        QFile::copy(QStringLiteral(DUSKPINE_STARTER_PROBE_MODULE), module);
    }
    return starter;
}

TEST(Starter, RunsTheModuleBesideItWithMainsArgumentsAndItsStatus) {
    const Ran ran = run(QStringLiteral(DUSKPINE_STARTER_PROBE),
                        {QStringLiteral("7"), QStringLiteral("a b"), QStringLiteral("--x=\"y\"")});
    EXPECT_EQ(ran.status, 7) << ran.err.constData();
    EXPECT_EQ(ran.out,
              "arguments 4\nargument 7\nargument a b\nargument --x=\"y\"\nfonts reading\nfolder " +
                  QFileInfo(QStringLiteral(DUSKPINE_STARTER_PROBE)).canonicalPath().toUtf8() +
                  "\n");
}

// One of the processors this test may run on.
QString one_processor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            return QString::number(cpu);
    return QStringLiteral("0");
}

TEST(Starter, OnOneProcessorItReadsNoFontsAhead) {
    const Ran ran =
        run(QStringLiteral(DUSKPINE_STARTER_PROBE), {QStringLiteral("0")}, {one_processor()});
    EXPECT_EQ(ran.status, 0) << ran.err.constData();
    EXPECT_TRUE(ran.out.contains("\nfonts none\n")) << ran.out.constData();
}

TEST(Starter, FindsTheModuleInTheInstalledFolderOfLibraries) {
    const QTemporaryDir folder;
    const QString starter =
        place(folder, QStringLiteral("bin/probe"),
              QStringLiteral("lib/duskpine-launcher/") +
                  QFileInfo(QStringLiteral(DUSKPINE_STARTER_PROBE_MODULE)).fileName());
    const Ran ran = run(starter, {QStringLiteral("3")});
    EXPECT_EQ(ran.status, 3) << ran.err.constData();
    // Where the launcher then looks for its network module.
    const QByteArray folder_line = "folder " +
                                   QFile::encodeName(QFileInfo(starter).canonicalPath()) +
                                   "/../lib/duskpine-launcher\n";
    EXPECT_TRUE(ran.out.endsWith(folder_line)) << ran.out.constData();
}

TEST(Starter, WithoutItsModuleItSaysWhereItLookedAndFails) {
    const QTemporaryDir folder;
    // A module in the working folder is never taken.
    const QString starter = place(folder, QStringLiteral("bin/probe"), {});
    QFile::copy(
        QStringLiteral(DUSKPINE_STARTER_PROBE_MODULE),
        folder.filePath(QFileInfo(QStringLiteral(DUSKPINE_STARTER_PROBE_MODULE)).fileName()));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(starter, {});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(err.contains(QFile::encodeName(QFileInfo(starter).canonicalPath())))
        << err.constData();
    EXPECT_TRUE(err.contains("../lib/duskpine-launcher")) << err.constData();
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

TEST(Starter, TheProgramsStarterMapsNoQtLibrary) {
    // ldd lists every library the loader maps at start.
    for (const char* program : {DUSKPINE_PROGRAM, DUSKPINE_STARTER_PROBE}) {
        SCOPED_TRACE(program);
        const Ran ldd = run(QStringLiteral("ldd"), {QString::fromUtf8(program)});
        ASSERT_EQ(ldd.status, 0);
        EXPECT_TRUE(ldd.out.contains("libc.so")) << ldd.out.constData();
        EXPECT_FALSE(ldd.out.contains("libQt6")) << ldd.out.constData();
        EXPECT_FALSE(ldd.out.contains("libfontconfig")) << ldd.out.constData();
    }
}

} // namespace
