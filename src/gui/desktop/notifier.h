#pragma once

// Desktop notifications: the system tray's message on Windows, the freedesktop notification on
// Linux, both through QSystemTrayIcon. Behind an interface so that tests see what would be shown
// (the offscreen platform has no tray).

#include <QObject>
#include <QString>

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

// The system's own: a tray icon, made and shown with the first notification and kept for the
// rest of the run, so that a click on a notification still reaches the launcher.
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

} // namespace duskpine
