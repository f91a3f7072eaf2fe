#pragma once

// Messages sent to Qt's log while a LogCapture exists, for tests that check what is logged.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>

namespace duskpine::testing {

class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }
    bool contains(const QString& text) const {
        return std::any_of(lines().cbegin(), lines().cend(),
                           [&](const QString& line) { return line.contains(text); });
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        lines().append(message);
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace duskpine::testing
