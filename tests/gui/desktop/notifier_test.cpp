// The freedesktop notification as the launcher sends it, to a stand-in notification service on a
// private message bus (a dbus-daemon of the test's own): what it asks the service to show, a
// newer notification in the older one's place, and a click that reaches the launcher only when
// it is on its own last notification.

#include "core/server_list/document.h"
#include "gui/cards/card_list.h"
#include "gui/cards/server_card.h"
#include "gui/desktop/notifier.h"
#include "gui/server_query/server_query.h"
#include "gui/server_query/slot_watch.h"
#include "platform/platform.h"
#include "support/test_platform.h"
#include "support/waits.h"
#include "window/launcher.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocalServer>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using duskpine::FreedesktopNotifier;

// What the stand-in service was asked to show.
struct Shown {
    QString app;
    uint replaces = 0;
    QString summary;
    QString body;
    QStringList actions;
    int timeout = 0;
};

class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<Shown> shown;

public Q_SLOTS:
    // The service's own method, by its own name.
    // NOLINTNEXTLINE(readability-identifier-naming)
    uint Notify(const QString& app, uint replaces, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& /*hints*/,
                int timeout) {
        shown.push_back({app, replaces, summary, body, actions, timeout});
        return replaces != 0 ? replaces : next_id_++;
    }

private:
    uint next_id_ = 41;
};

// Another program on the bus that hears the service's clicks, to know when they have come.
class Listener : public QObject {
    Q_OBJECT
public:
    int heard = 0;
public Q_SLOTS:
    void action_invoked(uint /*id*/, const QString& /*action*/) { ++heard; }
};

class Freedesktop : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        ASSERT_FALSE(daemon.isEmpty()) << "dbus-daemon (scripts/install-deps.sh test)";
        bus_.setProgram(daemon);
        bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        bus_.start();
        ASSERT_TRUE(bus_.waitForStarted(duskpine::testing::EVENT_WAIT_MS));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return bus_.canReadLine(); }, duskpine::testing::EVENT_WAIT_MS));
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        service_link_ = QDBusConnection::connectToBus(address_, QStringLiteral("service_side"));
        ASSERT_TRUE(service_link_.isConnected());
        ASSERT_TRUE(service_link_.registerObject(QString::fromLatin1(FreedesktopNotifier::PATH),
                                                 &service, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(
            service_link_.registerService(QString::fromLatin1(FreedesktopNotifier::SERVICE)));
        ASSERT_TRUE(
            QDBusConnection::connectToBus(address_, QStringLiteral("launcher_side")).isConnected());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("launcher_side"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service_side"));
        bus_.kill();
        bus_.waitForFinished();
    }

    // The service's click on a notification, as every program on the bus hears it.
    void click(uint id, const QString& action = QStringLiteral("default")) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(FreedesktopNotifier::PATH),
            QString::fromLatin1(FreedesktopNotifier::INTERFACE), QStringLiteral("ActionInvoked"));
        signal << id << action;
        ASSERT_TRUE(service_link_.send(signal));
    }

    NotificationService service;

private:
    QProcess bus_;
    QString address_;
    QDBusConnection service_link_{QString()};
};

TEST_F(Freedesktop, ShowsTheTextEscapedReplacesItsLastAndHearsOnlyClicksOnIt) {
    FreedesktopNotifier notifier(QStringLiteral("launcher_side"));
    QSignalSpy clicked(&notifier, &duskpine::Notifier::clicked);

    notifier.notify(QStringLiteral("DuskPine Launcher"),
                    QStringLiteral("Vaga aberta em <b>Zé</b> & Cia"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 1; },
                                duskpine::testing::EVENT_WAIT_MS));
    const Shown& first = service.shown[0];
    EXPECT_EQ(first.app, QStringLiteral("DuskPine Launcher"));
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_EQ(first.summary, QStringLiteral("DuskPine Launcher"));
    // The service may read markup: the server's name is shown as the text it is.
    EXPECT_EQ(first.body, QStringLiteral("Vaga aberta em &lt;b&gt;Zé&lt;/b&gt; &amp; Cia"));
    EXPECT_TRUE(first.actions.contains(QStringLiteral("default")));
    EXPECT_EQ(first.timeout, -1);

    // A newer notification takes the older one's place, once the service has named the older.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.shown_id() == 41u; },
                                duskpine::testing::EVENT_WAIT_MS));
    notifier.notify(QStringLiteral("DuskPine Launcher"), QStringLiteral("Vaga aberta em B"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 2; },
                                duskpine::testing::EVENT_WAIT_MS));
    EXPECT_EQ(service.shown[1].replaces, 41u);
    EXPECT_EQ(service.shown[1].body, QStringLiteral("Vaga aberta em B"));
    const uint id = 41;

    // Clicks on another program's notification, and another action on ours: not a click on it.
    Listener listener;
    ASSERT_TRUE(QDBusConnection(QStringLiteral("launcher_side"))
                    .connect(QString::fromLatin1(FreedesktopNotifier::SERVICE),
                             QString::fromLatin1(FreedesktopNotifier::PATH),
                             QString::fromLatin1(FreedesktopNotifier::INTERFACE),
                             QStringLiteral("ActionInvoked"), &listener,
                             SLOT(action_invoked(uint, QString))));
    click(id + 1);
    click(id, QStringLiteral("Abrir"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return listener.heard == 2; }, duskpine::testing::EVENT_WAIT_MS));
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 0);
    // A click on our last one.
    click(id);
    ASSERT_TRUE(clicked.wait(duskpine::testing::EVENT_WAIT_MS));
    EXPECT_EQ(clicked.count(), 1);
}

// A server's name goes from the list through the window's slot watch to the service: its `&`,
// `<` and `>` escaped there once, by the notifier, and nowhere before.
TEST_F(Freedesktop, AServersNameReachesTheNotificationEscapedOnce) {
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));
    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform.services, desktop);
    FreedesktopNotifier notifier(QStringLiteral("launcher_side"));
    launcher.slot_watch().set_notifier(notifier);
    QSignalSpy outcome(&launcher, &duskpine::Launcher::outcome_shown);
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    ASSERT_TRUE(!outcome.isEmpty() || outcome.wait(duskpine::testing::EVENT_WAIT_MS));

    // A server on this machine that never answers: a port the system picked, kept by the test.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    const std::string key = "127.0.0.1:" + std::to_string(silent.localPort());
    auto document = duskpine::server_list::read_document(
        R"({"top": [{"name": "Zé & <Cia> > B", "online": true, "players": 8, "max_players": 8, )"
        R"("address": ")" +
        key + R"("}]})");
    ASSERT_TRUE(document.has_value());
    launcher.render(*document);

    QWidget* card = launcher.cards()->card(0);
    const QPoint inside = card->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, card->mapToGlobal(inside));
    QApplication::sendEvent(card, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QAction* watch = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Avisar quando abrir vaga"))
            watch = action;
    }
    ASSERT_TRUE(watch && watch->isEnabled());
    watch->trigger();
    menu->close();
    ASSERT_TRUE(launcher.slot_watch().watched(key));

    duskpine::query::Measurement free_slot;
    free_slot.answered = true;
    free_slot.info.players = 7;
    free_slot.info.max_players = 8;
    Q_EMIT launcher.server_query().measured(key, free_slot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 1; },
                                duskpine::testing::EVENT_WAIT_MS));
    // Compared as UTF-8, so that a failure shows the text.
    EXPECT_EQ(service.shown[0].body.toStdString(), "Vaga aberta em Zé &amp; &lt;Cia&gt; &gt; B");
}

// Environment variables as a test sets them (nullopt: unset), put back when it ends.
class Environment {
public:
    using Values = std::vector<std::pair<const char*, std::optional<QByteArray>>>;
    explicit Environment(const Values& values) {
        for (const auto& [name, value] : values) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                          ? std::optional<QByteArray>(qgetenv(name))
                                          : std::nullopt);
            put(name, value);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_)
            put(name, value);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    static void put(const char* name, const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    Values saved_;
};

TEST(SessionBus, IsKnownOnlyWhereItHasAnAddress) {
    enum class Runtime { unset, relative, empty, file_named_bus, socket_named_bus };
    struct Case {
        const char* name;
        std::optional<QByteArray> address;
        Runtime runtime;
        bool known;
    };
    const Case cases[] = {
        {"nothing", std::nullopt, Runtime::unset, false},
        {"an empty address", QByteArray(), Runtime::empty, false},
        {"a runtime folder without a bus", std::nullopt, Runtime::empty, false},
        {"a plain file named bus", std::nullopt, Runtime::file_named_bus, false},
        {"a relative runtime folder", std::nullopt, Runtime::relative, false},
        {"the runtime folder's bus socket", std::nullopt, Runtime::socket_named_bus, true},
        {"an address", QByteArray("unix:path=/nonexistent/bus"), Runtime::unset, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QLocalServer socket;
        std::optional<QString> runtime = folder.path();
        if (row.runtime == Runtime::unset)
            runtime.reset();
        if (row.runtime == Runtime::relative)
            runtime = QStringLiteral("relative");
        if (row.runtime == Runtime::file_named_bus) {
            QFile file(folder.filePath(QStringLiteral("bus")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (row.runtime == Runtime::socket_named_bus) {
            ASSERT_TRUE(socket.listen(folder.filePath(QStringLiteral("bus"))));
        }
        const Environment environment(
            {{"DBUS_SESSION_BUS_ADDRESS", row.address},
             {"XDG_RUNTIME_DIR",
              runtime ? std::optional<QByteArray>(QFile::encodeName(*runtime)) : std::nullopt}});
        EXPECT_EQ(duskpine::platform::session_bus_known(), row.known);
    }
}

// A desktop with a display and no session bus: connecting to the session bus there runs
// dbus-launch from PATH, which starts a bus that outlives the launcher. Here a dbus-launch of the
// test's own, first on PATH, only leaves a mark. Once the launcher's start has refused the
// autolaunch, the notifier shows the tray's message, and neither it nor the tray runs it.
TEST(SessionBus, WithoutOneTheTrayIsShownAndNoBusIsStarted) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString mark = folder.filePath(QStringLiteral("launched"));
    {
        QFile script(folder.filePath(QStringLiteral("dbus-launch")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$@\" > '" + QFile::encodeName(mark) + "'\nexit 1\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QDir runtime(folder.filePath(QStringLiteral("runtime")));
    ASSERT_TRUE(runtime.mkpath(QStringLiteral(".")));
    const Environment environment(
        {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
         {"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())},
         {"DISPLAY", QByteArray(":77")},
         {"PATH", QFile::encodeName(folder.path()) + ':' + qgetenv("PATH")}});

    duskpine::refuse_bus_autolaunch();
    std::unique_ptr<duskpine::Notifier> notifier = duskpine::system_notifier();
    notifier->notify(QStringLiteral("DuskPine Launcher"), QStringLiteral("Vaga aberta em A"));
    notifier->notify(QStringLiteral("DuskPine Launcher"), QStringLiteral("Vaga aberta em B"));
    QCoreApplication::processEvents();
    EXPECT_NE(notifier->findChild<duskpine::TrayNotifier*>(), nullptr);
    EXPECT_FALSE(QFile::exists(mark));
}

} // namespace

#include "notifier_test.moc"
