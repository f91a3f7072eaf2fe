/*
 * Defines the logging categories and can copy Qt's messages into a file of limited size.
 * write_to_file stores the path and installs handle, which trims the file if needed, appends the
 * message and then passes it to the handler it replaced. One mutex guards the path and the file,
 * since messages can come from several threads.
 */
#include "gui/infrastructure/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace duskpine::log {

Q_LOGGING_CATEGORY(fetch, "duskpine.fetch")
Q_LOGGING_CATEGORY(game, "duskpine.game")
Q_LOGGING_CATEGORY(settings, "duskpine.settings")
Q_LOGGING_CATEGORY(start, "duskpine.start", QtInfoMsg)

namespace {

QMutex file_lock;
QString file_path;
QtMessageHandler earlier_handler = nullptr;

// Keeps the newest half of the limit, from a line's start, when the file has grown past it.
void keep_tail(QFile& file) {
    if (file.size() <= FILE_LIMIT)
        return;
    // With a file of 262,145 bytes the read starts at 131,073, possibly inside a line, so
    // everything up to the first line break goes too.
    file.seek(file.size() - FILE_LIMIT / 2);
    QByteArray tail = file.readAll();
    const qsizetype line_start = tail.indexOf('\n');
    tail = line_start < 0 ? QByteArray() : tail.mid(line_start + 1);
    file.resize(0);
    file.seek(0);
    file.write(tail);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        const QMutexLocker locker(&file_lock);
        QDir().mkpath(QFileInfo(file_path).path());
        QFile file(file_path);
        if (file.open(QIODevice::ReadWrite)) {
            keep_tail(file);
            file.seek(file.size());
            const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) %
                                 QLatin1Char(' ') %
                                 QLatin1String(context.category ? context.category : "default") %
                                 QStringLiteral(": ") % message % QLatin1Char('\n');
            file.write(line.toUtf8());
        }
    }
    if (earlier_handler)
        earlier_handler(type, context, message);
}

} // namespace

void write_to_file(const QString& path) {
    const QMutexLocker locker(&file_lock);
    file_path = path;
    QtMessageHandler previous = qInstallMessageHandler(handle);
    // On a second call the replaced handler is handle itself; storing it would make handle call
    // itself without end.
    if (previous != handle)
        earlier_handler = previous;
}

} // namespace duskpine::log
