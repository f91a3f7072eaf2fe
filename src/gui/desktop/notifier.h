#pragma once

// Desktop notifications: the system tray's message on Windows, the freedesktop notification
// service on Linux. Behind an interface so that tests see what would be shown (the offscreen
// platform has no tray).

#include <QObject>
#include <QString>
#include <memory>

class QSystemTrayIcon;

namespace duskpine {

class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Shows `text` (plain text) under `title`; a newer notification takes the older one's place.
    virtual void notify(const QString& title, const QString& text) = 0;

Q_SIGNALS:
    // The last notification shown was clicked.
    void clicked();
};

// The system tray's message: a tray icon, made and shown with the first notification and kept
// for the rest of the run, so that a click on a notification still reaches the launcher.
class TrayNotifier final : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;
    void notify(const QString& title, const QString& text) override;

    // A notification's text as the system shows it: where the notification service reads a
    // subset of markup (freedesktop), the text's own `<` and `&` are escaped.
    static QString body(const QString& text);

private:
    QSystemTrayIcon* tray_ = nullptr;
};

#ifndef Q_OS_WIN
// The freedesktop notification service (org.freedesktop.Notifications) on the session bus,
// which desktops show whether or not they have a tray. It is asked without waiting; when no
// service answers, or there is no session bus, the tray's message is shown instead.
class FreedesktopNotifier final : public Notifier {
    Q_OBJECT
public:
    // `bus` names a connection of QtDBus: the session bus unless a test has its own.
    explicit FreedesktopNotifier(const QString& bus = QString(), QObject* parent = nullptr);
    void notify(const QString& title, const QString& text) override;
    // The service's id of the last notification, 0 until it has answered one.
    uint shown_id() const { return shown_; }

    static constexpr const char* SERVICE = "org.freedesktop.Notifications";
    static constexpr const char* PATH = "/org/freedesktop/Notifications";
    static constexpr const char* INTERFACE = "org.freedesktop.Notifications";

private Q_SLOTS:
    void action_invoked(uint id, const QString& action);

private:
    void fall_back(const QString& title, const QString& text);

    QString bus_;
    bool on_bus_ = false; // a bus to ask: the one named, or a session bus that has an address
    uint shown_ = 0;      // the service's id of the last notification, 0 before one
    TrayNotifier* tray_ = nullptr;
};
#endif

// This system's own notifications.
std::unique_ptr<Notifier> system_notifier();

// Where no session bus is known, gives the process a bus address that can't be reached. Without
// one, the first part of the program to ask for the session bus (the notifier, Qt's tray, the
// store of secrets) would have the bus library start a bus (dbus-launch and a dbus-daemon) that
// outlives the launcher. Programs the launcher starts inherit the address and find no bus, as
// they would have. Called before any thread starts: the environment is changed only then.
void refuse_bus_autolaunch();

} // namespace duskpine
