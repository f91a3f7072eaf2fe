#include "gui/desktop/notifier.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace duskpine {

void TrayNotifier::notify(const QString& title, const QString& text) {
    if (!tray_) {
        tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
        tray_->setToolTip(QStringLiteral("DuskPine Launcher"));
        QObject::connect(tray_, &QSystemTrayIcon::messageClicked, this, &Notifier::clicked);
    }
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

} // namespace duskpine
