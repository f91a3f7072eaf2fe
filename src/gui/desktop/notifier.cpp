/*
 * Shows a notification through the freedesktop service over D-Bus or through a tray icon, and
 * turns a click on it into clicked(). Off Windows, the D-Bus notifier sends its call without
 * blocking and hands the same title and text to a tray notifier when there is no bus or the reply
 * is an error. The id in each good reply is kept, both to replace that notification next time and
 * to recognise clicks on it.
 */
#include "gui/desktop/notifier.h"

#include "platform/platform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#endif

namespace duskpine {

void TrayNotifier::notify(const QString& title, const QString& text) {
    if (!tray_) {
        // The icon is read once, here; a window icon set later doesn't reach an existing tray
        // icon.
        tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
        tray_->setToolTip(QStringLiteral("DuskPine Launcher"));
        QObject::connect(tray_, &QSystemTrayIcon::messageClicked, this, &Notifier::clicked);
    }
    // Comes before showMessage(), which needs a visible tray icon; repeating it on later calls
    // changes nothing.
    tray_->show();
    tray_->showMessage(title, body(text), QSystemTrayIcon::Information);
}

QString TrayNotifier::body(const QString& text) {
#ifdef Q_OS_WIN
    return text; // a balloon shows its text as it is
#else
    return text.toHtmlEscaped();
#endif
}

#ifdef Q_OS_WIN

void refuse_bus_autolaunch() {}

std::unique_ptr<Notifier> system_notifier() {
    return std::make_unique<TrayNotifier>();
}

#else

void refuse_bus_autolaunch() {
    if (!platform::session_bus_known())
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/bus");
}

namespace {

// A name only looks up a connection opened earlier; an unknown one gives an unconnected object,
// which callers catch with isConnected().
QDBusConnection connection(const QString& name) {
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(const QString& bus, QObject* parent)
    : Notifier(parent), bus_(bus), on_bus_(!bus.isEmpty() || platform::session_bus_known()) {
    // Returning here keeps sessionBus() from being called at all when no bus is known.
    if (!on_bus_)
        return;
    QDBusConnection link = connection(bus_);
    if (link.isConnected())
        link.connect(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH),
                     QString::fromLatin1(INTERFACE), QStringLiteral("ActionInvoked"), this,
                     SLOT(action_invoked(uint, QString)));
}

void FreedesktopNotifier::notify(const QString& title, const QString& text) {
    if (!on_bus_) {
        fall_back(title, text);
        return;
    }
    QDBusConnection link = connection(bus_);
    if (!link.isConnected()) {
        fall_back(title, text);
        return;
    }
    // The arguments are matched by position and type, hence the explicit qint32. The second is the
    // id to replace: 0 asks for a new notification, 7 takes the place of number 7. The final -1
    // leaves the display time to the service.
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH),
                                       QString::fromLatin1(INTERFACE), QStringLiteral("Notify"));
    QVariantMap hints;
    if (!QGuiApplication::desktopFileName().isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
    // "default" is the action of a click on the notification itself.
    call << QStringLiteral("DuskPine Launcher") << shown_ << QStringLiteral("com.duskpine.Launcher")
         << title << TrayNotifier::body(text)
         << QStringList{QStringLiteral("default"), QStringLiteral("Abrir")} << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(link.asyncCall(call), this);
    // The title and text are captured by value, since the caller's strings may be gone when the
    // reply comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, title, text](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         const QDBusPendingReply<uint> reply = *done;
                         if (reply.isError())
                             fall_back(title, text);
                         else
                             shown_ = reply.value();
                     });
}

void FreedesktopNotifier::action_invoked(uint id, const QString& action) {
    // The service tells every program of each click: only ours, on the last one, counts.
    if (shown_ != 0 && id == shown_ && action == QLatin1String("default"))
        Q_EMIT clicked();
}

// The text is passed on unescaped because the tray notifier's notify() calls body() itself;
// escaping here too would show the escapes.
void FreedesktopNotifier::fall_back(const QString& title, const QString& text) {
    if (!tray_) {
        tray_ = new TrayNotifier(this);
        QObject::connect(tray_, &Notifier::clicked, this, &Notifier::clicked);
    }
    tray_->notify(title, text);
}

std::unique_ptr<Notifier> system_notifier() {
    return std::make_unique<FreedesktopNotifier>();
}

#endif

} // namespace duskpine
