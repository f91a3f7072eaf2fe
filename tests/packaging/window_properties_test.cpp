// What a Linux desktop sees of the window: on an Xvfb display of the test's own, each edition's
// window carries the pine icon (_NET_WM_ICON, every size from 16 to 128 pixels) and a class
// (WM_CLASS) that is its desktop entry's name and the entry's StartupWMClass, so that docks
// group the window with its launcher.

#include "support/table.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Runs an X11 tool on `display` and returns its output, empty when it failed.
QString x11_tool(const QString& display, const QString& tool, QStringList arguments) {
    QProcess process;
    arguments.prepend(display);
    arguments.prepend(QStringLiteral("-display"));
    process.start(tool, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

class Display {
public:
    Display() {
        xvfb_.setProgram(QStringLiteral("Xvfb"));
        // Without -noreset the server resets each time its last client leaves (every poll of
        // xwininfo below, until the launcher is connected), and a connection that comes during
        // a reset is turned away: on a busy machine, about 1 start in 30 to 150.
        xvfb_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                            QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x800x24"), QStringLiteral("-noreset"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        xvfb_.start();
        // Xvfb writes the number it chose once it listens.
        while (xvfb_.waitForReadyRead(20000)) {
            output_ += xvfb_.readAllStandardOutput();
            if (output_.contains('\n'))
                break;
        }
        const QByteArray number = output_.trimmed();
        if (!number.isEmpty())
            name_ = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~Display() {
        xvfb_.terminate();
        xvfb_.waitForFinished(10000);
    }
    const QString& name() const { return name_; }

private:
    QProcess xvfb_;
    QByteArray output_;
    QString name_;
};

struct Edition {
    const char* label;
    const char* value;
    const char* title;
    const char* entry;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(Edition)

class WindowProperties : public ::testing::TestWithParam<Edition> {};

TEST_P(WindowProperties, CarryThePineIconAndTheDesktopEntrysClass) {
    Display display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";

    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DUSKPINE_EDITION"), QString::fromLatin1(GetParam().value));
    const QString home = QDir::tempPath() + QStringLiteral("/duskpine-window-properties-") +
                         QString::number(QCoreApplication::applicationPid());
    environment.insert(QStringLiteral("APPDATA"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    // xkbcommon hands strndup the atom names of an X reply, which are not NUL-terminated; a
    // sanitizer build's strict string checks would stop the probe inside the system's library.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":strict_string_checks=0"));
    QDir().mkpath(home);
    launcher.setProcessEnvironment(environment);
    launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher.start(QStringLiteral(DUSKPINE_PROGRAM), QStringList());
    ASSERT_TRUE(launcher.waitForStarted(10000));

    // The window, by its title, once it is on the display.
    const QString title = QString::fromUtf8(GetParam().title);
    QString id;
    QDeadlineTimer deadline(60000);
    while (id.isEmpty() && !deadline.hasExpired() && launcher.state() != QProcess::NotRunning) {
        const QString tree = x11_tool(display.name(), QStringLiteral("xwininfo"),
                                      {QStringLiteral("-root"), QStringLiteral("-tree")});
        for (const QString& line : tree.split(QLatin1Char('\n')))
            if (line.contains(QLatin1Char('"') + title + QLatin1Char('"')))
                id = line.trimmed().section(QLatin1Char(' '), 0, 0);
        if (id.isEmpty())
            QTest::qWait(100);
    }
    ASSERT_FALSE(id.isEmpty()) << "no window titled " << GetParam().title
                               << (launcher.state() == QProcess::NotRunning
                                       ? " (the launcher ended first: exit status " +
                                             std::to_string(launcher.exitCode()) + ")"
                                       : std::string());

    const QString entry_name = QString::fromLatin1(GetParam().entry);
    const QString wm_class = x11_tool(display.name(), QStringLiteral("xprop"),
                                      {QStringLiteral("-id"), id, QStringLiteral("WM_CLASS")});
    EXPECT_TRUE(wm_class.trimmed().endsWith(QLatin1Char('"') + entry_name + QLatin1Char('"')))
        << wm_class.toStdString();

    QFile entry(QStringLiteral(DUSKPINE_SOURCE_DIR "/packaging/linux/") + entry_name +
                QStringLiteral(".desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(entry.readAll())
            .contains(QStringLiteral("\nStartupWMClass=") + entry_name + QLatin1Char('\n')));

    // The icon comes right after the window's first frame: wait for it.
    const auto read_icon = [&] {
        return x11_tool(display.name(), QStringLiteral("xprop"),
                        {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ICON")});
    };
    QString icon = read_icon();
    while (!icon.contains(QStringLiteral("Icon (")) && !deadline.hasExpired()) {
        QTest::qWait(100);
        icon = read_icon();
    }
    // The 256-pixel one (a quarter of a megabyte) is more than one X request carries, and Qt
    // leaves it out.
    for (int size : {16, 24, 32, 48, 64, 128}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.contains(QStringLiteral("Icon (%1 x %1):").arg(size)))
            << QStringList(icon.split(QLatin1Char('\n')).filter(QStringLiteral("Icon (")))
                   .join(QLatin1Char(' '))
                   .toStdString();
    }

    launcher.terminate();
    launcher.waitForFinished(10000);
    QDir(home).removeRecursively();
}

INSTANTIATE_TEST_SUITE_P(Editions, WindowProperties,
                         ::testing::Values(Edition{"Steam", "steam", "DuskPine Launcher — Steam",
                                                   "com.duskpine.Launcher"},
                                           Edition{"NoSteam", "nosteam",
                                                   "DuskPine Launcher — No-Steam",
                                                   "com.duskpine.Launcher.NoSteam"}),
                         duskpine::testing::RowName());

} // namespace
