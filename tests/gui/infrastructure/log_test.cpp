/*
 * Logs more than the file may hold, then reads it back to check that the oldest line is gone, the
 * newest is kept and the size stays within the limit.
 */
#include "gui/infrastructure/log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(LogFile, KeepsTheNewestLinesWithinItsLimit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder doesn't exist yet: it is made with the first message.
    const QString path = dir.filePath(QStringLiteral("DuskPine Launcher/launcher.log"));
    duskpine::log::write_to_file(path);
    EXPECT_FALSE(QFile::exists(path));

    const QString filler(500, QLatin1Char('x'));
    for (int i = 0; i < 1200; ++i) // about 600 KB in all
        qCWarning(duskpine::log::fetch).noquote() << "line" << i << filler;

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_LE(text.size(), duskpine::log::FILE_LIMIT);
    // Nearly all of each message is filler, so a cut in mid-line would most likely leave an x
    // first.
    EXPECT_TRUE(text.startsWith(QByteArray("20"))) << "starts at a whole line";
    EXPECT_TRUE(text.contains("duskpine.fetch: line 1199 "));
    EXPECT_FALSE(text.contains("duskpine.fetch: line 0 "));
}

} // namespace
