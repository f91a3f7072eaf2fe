// The window's size, place and maximised state across runs, in window.ini in a temporary
// settings folder: kept, kept per edition, and ignored when on no screen or unreadable.

#include "gui/window_memory.h"
#include "support/test_platform.h"
#include "window/launcher.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using duskpine::Launcher;
using duskpine::WindowMemory;

// The launcher can't be built without an endpoint. A loopback address keeps whatever it requests
// on this machine, so no run depends on the network.
duskpine::Endpoint closed_port() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
    return endpoint;
}

// moveCenter() shifts the rectangle and keeps its 980 by 650 size. The tests compare with this
// result wherever nothing usable was stored.
QRect centred_default() {
    QRect rect(QPoint(0, 0), QSize(980, 650));
    rect.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    return rect;
}

// One run of the program: the real window, its memory restored before it is shown, as main
// does it.
struct ProgramRun {
    // Members are initialised in the order of their declaration, so the launcher is complete when
    // the memory takes it. launcher.size() is read here before anything is restored, which makes
    // it the size to fall back on.
    ProgramRun(const QString& file, const QString& group, duskpine::Edition edition)
        : launcher(edition, closed_port(), platform.services, desktop),
          memory(launcher, file, group, launcher.size()) {
        // The geometry is copied between restore() and show(), so `restored` holds what the memory
        // chose, before the windowing system can adjust the shown window.
        memory.restore();
        restored = launcher.geometry();
        launcher.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    }
    // Changes the window and waits for the memory to write it.
    void change(const std::function<void()>& how) {
        // wait() counts only signals that arrive while it runs the event loop. A save made
        // directly inside how() would not count, and the check would fail after 5 seconds.
        QSignalSpy saved(&memory, &WindowMemory::saved);
        how();
        EXPECT_TRUE(saved.wait(5000));
    }

    // The order matters in both directions: the launcher uses `platform` and `desktop`, and the
    // memory uses the launcher. Destruction runs in reverse, so the memory goes before the window
    // it watches.
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    Launcher launcher;
    WindowMemory memory;
    QRect restored;
};

class Memory : public ::testing::Test {
protected:
    // Only paths are worked out here. The settings folder is left unmade, because the first-run
    // test checks that it still doesn't exist at the end.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        settings_folder = folder.filePath(QStringLiteral("DuskPine Launcher"));
        file = WindowMemory::file_in(settings_folder);
    }
    // Each call is a new run on the same file. In `run()->restored` the temporary lives until the
    // end of the statement, so that run is over before the next begins. Any group other than
    // "steam" gets the nosteam edition.
    std::unique_ptr<ProgramRun> run(const QString& group = QStringLiteral("steam")) {
        return std::make_unique<ProgramRun>(file, group,
                                            group == QLatin1String("steam")
                                                ? duskpine::Edition::steam
                                                : duskpine::Edition::nosteam);
    }
    // WriteOnly truncates, so nothing of an earlier row stays in the file. `out` closes on return,
    // which flushes the bytes before a run reads them.
    void write_file(const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(settings_folder));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QTemporaryDir folder;
    QString settings_folder;
    QString file;
};

TEST_F(Memory, FirstRunOpensAtTheInitialSizeCentredAndWritesNothingUntilAChange) {
    auto first = run();
    EXPECT_EQ(first->restored, centred_default());
    EXPECT_EQ(first->launcher.size(), QSize(980, 650));
    // An explicit save and then the destruction of the run are both chances to write. The folder
    // is checked after the two of them.
    first->memory.save();
    first.reset();
    // Nothing changed, so not even the folder was made.
    EXPECT_FALSE(QFileInfo::exists(settings_folder));
}

TEST_F(Memory, SizeAndPlaceAreKeptAcrossTwoRuns) {
    const QRect moved(40, 60, 900, 560);
    {
        auto first = run();
        first->change([&] { first->launcher.setGeometry(moved); });
        EXPECT_EQ(first->launcher.geometry(), moved);
    }
    // Listing the folder, rather than looking for one name, also shows that saving left no
    // temporary file beside window.ini.
    EXPECT_EQ(QDir(settings_folder).entryList(QDir::Files),
              QStringList{QStringLiteral("window.ini")});
    auto second = run();
    EXPECT_EQ(second->restored, moved);
    EXPECT_EQ(second->launcher.geometry(), moved);
    EXPECT_FALSE(second->launcher.isMaximized());
}

TEST_F(Memory, MaximisedIsKeptWithTheNormalPlaceBehindIt) {
    const QRect moved(30, 20, 800, 520);
    {
        auto first = run();
        // The two changes are waited for separately, so the normal place has been written before
        // the window is maximised. Otherwise the file might only ever see the second state.
        first->change([&] { first->launcher.setGeometry(moved); });
        first->change([&] { first->launcher.showMaximized(); });
    }
    auto second = run();
    EXPECT_TRUE(second->launcher.isMaximized());
    EXPECT_EQ(second->launcher.normalGeometry(), moved);
    // Back to normal, the window returns to where it was before it was maximised.
    second->change([&] { second->launcher.showNormal(); });
    EXPECT_EQ(WindowMemory::read(file, QStringLiteral("steam"))->geometry, moved);
    EXPECT_FALSE(WindowMemory::read(file, QStringLiteral("steam"))->maximized);
}

TEST_F(Memory, AChangeWrittenByAMomentLaterSurvivesACrash) {
    const QRect moved(50, 70, 880, 540);
    auto first = run();
    first->change([&] { first->launcher.setGeometry(moved); });
    // The file holds it while the first run is still going: a crash now loses nothing.
    const auto kept = WindowMemory::read(file, QStringLiteral("steam"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->geometry, moved);
}

// Both groups live in one file. Steam's place is read again after the nosteam run has saved, which
// shows that writing one group keeps the other.
TEST_F(Memory, EachEditionHasItsOwnPlace) {
    const QRect steam_place(10, 20, 900, 600);
    const QRect nosteam_place(120, 90, 800, 520);
    {
        auto steam = run(QStringLiteral("steam"));
        steam->change([&] { steam->launcher.setGeometry(steam_place); });
    }
    {
        auto nosteam = run(QStringLiteral("nosteam"));
        EXPECT_EQ(nosteam->restored, centred_default());
        nosteam->change([&] { nosteam->launcher.setGeometry(nosteam_place); });
    }
    EXPECT_EQ(run(QStringLiteral("steam"))->restored, steam_place);
    EXPECT_EQ(run(QStringLiteral("nosteam"))->restored, nosteam_place);
}

TEST_F(Memory, APlaceOnNoScreenOfTodayIsIgnored) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Row {
        const char* name;
        QRect geometry;
    };
    // The rows are built from the real screen, so they hold at any resolution. With a screen of x
    // 0 to 1279, right() is 1279: the first row starts at 1779, and the sliver row at 1269 shows
    // 11 pixels. In the last row the lower 300 pixels of the window reach the screen, yet the
    // place is refused because its top edge is out of reach.
    const Row rows[] = {
        {"far right", QRect(screen.right() + 500, 100, 900, 600)},
        {"far below", QRect(100, screen.bottom() + 500, 900, 600)},
        {"left of everything", QRect(-5000, 100, 900, 600)},
        // Only a sliver of the top edge would show: it couldn't be grabbed.
        {"top edge off the right side", QRect(screen.right() - 10, 100, 900, 600)},
        {"top edge above the screen", QRect(100, screen.top() - 300, 900, 600)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(QStringLiteral("[steam]\nx=%1\ny=%2\nwidth=%3\nheight=%4\nmaximized=false\n")
                       .arg(row.geometry.x())
                       .arg(row.geometry.y())
                       .arg(row.geometry.width())
                       .arg(row.geometry.height())
                       .toUtf8());
        // The stored values must be readable, or the default below would only show that parsing
        // failed and not that the place was refused.
        ASSERT_TRUE(WindowMemory::read(file, QStringLiteral("steam")));
        EXPECT_EQ(run()->restored, centred_default());
    }
}

TEST_F(Memory, AnUnreadableOrDamagedFileIsIgnored) {
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    // Most rows start from a complete [steam] section and spoil one thing in it, so one bad value
    // is enough to drop the whole place: nothing is restored from the keys that are still good.
    const Row rows[] = {
        {"binary junk", QByteArray::fromHex("00fffe5b737465616d015d0a783d8081")},
        {"not numbers", "[steam]\nx=left\ny=top\nwidth=wide\nheight=tall\nmaximized=false\n"},
        {"a key missing", "[steam]\nx=10\ny=10\nwidth=900\nmaximized=false\n"},
        {"a zero width", "[steam]\nx=10\ny=10\nwidth=0\nheight=600\nmaximized=false\n"},
        {"a negative height", "[steam]\nx=10\ny=10\nwidth=900\nheight=-600\nmaximized=false\n"},
        {"numbers too big",
         "[steam]\nx=99999999999\ny=10\nwidth=900\nheight=600\nmaximized=false\n"},
        {"maximised neither true nor false",
         "[steam]\nx=10\ny=10\nwidth=900\nheight=600\nmaximized=maybe\n"},
        {"another edition only", "[nosteam]\nx=10\ny=10\nwidth=900\nheight=600\nmaximized=false\n"},
        {"empty", ""},
        {"far too long", "[steam]\nx=10\ny=10\nwidth=900\nheight=600\nmaximized=false\n" +
                             QByteArray(qsizetype{64} * 1024, '#')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(row.bytes);
        EXPECT_EQ(run()->restored, centred_default());
    }

    // A damaged file gives way to the next change.
    write_file(rows[0].bytes);
    const QRect moved(40, 60, 900, 560);
    {
        auto again = run();
        again->change([&] { again->launcher.setGeometry(moved); });
    }
    EXPECT_EQ(run()->restored, moved);
}

TEST_F(Memory, AFolderInPlaceOfTheFileIsIgnored) {
    // mkpath() makes a folder with the file's own name, so the path exists but can be opened
    // neither for reading nor for writing.
    ASSERT_TRUE(QDir().mkpath(file));
    auto first = run();
    EXPECT_EQ(first->restored, centred_default());
    // Writing fails quietly; the window goes on.
    QSignalSpy saved(&first->memory, &WindowMemory::saved);
    // change() is not used here: it waits for `saved`, which must not come, and would fail.
    // Calling save() directly forces the attempt at once.
    first->launcher.setGeometry(40, 60, 900, 560);
    first->memory.save();
    EXPECT_TRUE(saved.isEmpty());
}

} // namespace
