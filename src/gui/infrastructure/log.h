#pragma once

// What went wrong where the user sees only a fixed text (a failed fetch, an opener that didn't
// work, settings that weren't saved): recorded under the duskpine.* logging categories.

#include <QLoggingCategory>
#include <QString>

namespace duskpine::log {

Q_DECLARE_LOGGING_CATEGORY(fetch)
Q_DECLARE_LOGGING_CATEGORY(game)
Q_DECLARE_LOGGING_CATEGORY(settings)
// How the launcher started: debug lines only, off unless QT_LOGGING_RULES turns them on.
Q_DECLARE_LOGGING_CATEGORY(start)

// The most the log file keeps: older lines are dropped first.
inline constexpr qint64 FILE_LIMIT = qint64{256} * 1024;

// Sends every message to `path` as well, one line each, keeping only its last FILE_LIMIT bytes.
// The file and its folder are made with the first message, so a run without failures leaves
// nothing behind. For Windows, where a GUI program has no console.
void write_to_file(const QString& path);

} // namespace duskpine::log
