// The window's size, place and maximised state across runs, in window.ini in a temporary
// settings folder: kept, kept per edition, and ignored when on no screen or unreadable.

#include "gui/desktop/window_memory.h"
#include "support/test_platform.h"
#include "window/launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using duskpine::Launcher;
using duskpine::WindowMemory;

// The address is on this machine, so a request the launcher makes during a test isn't sent out to
// the network. Each ProgramRun gets a fresh copy.
duskpine::Endpoint closed_port() {
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
    return endpoint;
}

// The test screen is narrower than the initial 980 × 650: the window, with the 2-pixel frame
// of the test platform, fills its width.
QRect centred_default() {
    // On an 800 × 800 screen the centre is (399, 399), so the 980 × 650 rectangle first lands at
    // (-90, 75). Taking off the 2-pixel frame leaves 796 of width, and the result is (2, 75) with
    // size 796 × 650. The expected place comes from fit() itself, which the WindowFit test checks
    // against fixed numbers.
    QRect rect(QPoint(0, 0), QSize(980, 650));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    rect.moveCenter(available.center());
    return WindowMemory::fit(rect, QMargins(2, 2, 2, 2), available, QSize(760, 500));
}

// One run of the program: the real window, its memory restored before it is shown, as main
// does it.
struct ProgramRun {
    // The launcher's size is read before anything is restored, so the memory gets the initial size
    // as its fallback. `restored` is taken between restore() and show(): it holds what the memory
    // chose, before the platform has had a chance to move the window.
    ProgramRun(const QString& file, const QString& group, duskpine::Edition edition)
        : launcher(edition, closed_port(), platform.services, desktop),
          memory(launcher, file, group, launcher.size()) {
        memory.restore();
        restored = launcher.geometry();
        launcher.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    }
    // Changes the window and waits for the memory to write it.
    void change(const std::function<void()>& how) {
        // QSignalSpy::wait() counts signals that arrive while it waits, so the write has to come
        // from the event loop after `how` has returned. A change that leads to no write fails here
        // after 5 s.
        QSignalSpy saved(&memory, &WindowMemory::saved);
        how();
        EXPECT_TRUE(saved.wait(5000));
    }

    // The order of these members matters. The launcher is built from the platform and the desktop,
    // and the memory from the launcher; destruction runs the other way, so the memory goes while
    // its window still exists.
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    Launcher launcher;
    WindowMemory memory;
    QRect restored;
};

// Each test has its own temporary folder, and the file in it is what one run hands to the next.
// Destroying the ProgramRun ends a run, so tests put a run in a block, or use a temporary as in
// `run()->restored`, to have it over before the next one starts.
class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The path is just worked out here and the folder isn't made: the first-run test relies on
        // its absence to show that nothing was written.
        settings_folder = folder.filePath(QStringLiteral("DuskPine Launcher"));
        file = WindowMemory::file_in(settings_folder);
    }
    // The group names the section of the file and also picks the edition: "steam" gives the steam
    // edition, and any other name gives nosteam.
    std::unique_ptr<ProgramRun> run(const QString& group = QStringLiteral("steam")) {
        return std::make_unique<ProgramRun>(file, group,
                                            group == QLatin1String("steam")
                                                ? duskpine::Edition::steam
                                                : duskpine::Edition::nosteam);
    }
    // Replaces the whole file, since opening with WriteOnly truncates it. A failed assertion
    // leaves this helper but not the test that called it. The bytes are on disk once `out` is
    // destroyed, before a run can read them.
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
    EXPECT_EQ(first->launcher.size(), centred_default().size());
    // The size alone doesn't prove that the window fits: the frame lies outside geometry(), so the
    // frame's rectangle is checked too.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(
        first->launcher.frameGeometry()));
    // Both ways to a write are tried without a change: a direct save() and the end of the run.
    first->memory.save();
    first.reset();
    // Nothing changed, so not even the folder was made.
    EXPECT_FALSE(QFileInfo::exists(settings_folder));
}

// The values are checked at three points: in the file during the first run, after restore() in the
// second, and once the second window is on screen.
TEST_F(Memory, SizeAndPlaceAreKeptAcrossTwoRuns) {
    const QRect moved(20, 30, 770, 520);
    {
        auto first = run();
        first->change([&] { first->launcher.setGeometry(moved); });
        // What was written is the window's own place, not the frame around it.
        const auto kept = WindowMemory::read(file, QStringLiteral("steam"));
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->geometry, moved);
        EXPECT_FALSE(kept->maximized);
    }
    // Writing leaves no other visible file beside window.ini.
    EXPECT_EQ(QDir(settings_folder).entryList(QDir::Files),
              QStringList{QStringLiteral("window.ini")});
    auto second = run();
    EXPECT_EQ(second->restored, moved);
    // `restored` was taken before show(), so this second check shows that showing the window
    // didn't shift it, for example by the width of its frame.
    EXPECT_EQ(second->launcher.geometry(), moved);
    EXPECT_FALSE(second->launcher.isMaximized());
}

TEST_F(Memory, MaximisedIsKeptWithTheNormalPlaceBehindIt) {
    const QRect moved(30, 20, 760, 520);
    {
        auto first = run();
        // Each change waits for its own write, so the normal place is already in the file when the
        // window is maximised. The second write must then keep that place and not replace it with
        // the maximised rectangle.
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
    const QRect moved(10, 50, 780, 540);
    auto first = run();
    first->change([&] { first->launcher.setGeometry(moved); });
    // The file holds it while the first run is still going: a crash now loses nothing.
    const auto kept = WindowMemory::read(file, QStringLiteral("steam"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->geometry, moved);
}

// The nosteam run starts with a file that has just a [steam] section and must open at the default
// place. The two runs at the end show that writing one section left the other as it was.
TEST_F(Memory, EachEditionHasItsOwnPlace) {
    const QRect steam_place(10, 20, 780, 560);
    const QRect nosteam_place(30, 70, 760, 510);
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
    // The rows are built from the screen's real edges. On an 800 × 800 screen "top edge off the
    // right side" starts at x = 789, so 11 columns show. "Top edge above the screen" covers y =
    // -300 to 299: its lower half is visible, yet it is refused because its top edge can't be
    // reached.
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
        // The file must parse, or the default place below would prove nothing: the place has to be
        // refused for where it lies, not for how it is written.
        ASSERT_TRUE(WindowMemory::read(file, QStringLiteral("steam")));
        EXPECT_EQ(run()->restored, centred_default());
    }
}

TEST_F(Memory, AnUnreadableOrDamagedFileIsIgnored) {
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    // Most rows have one fault among otherwise good values. An accepted 900 × 600 at (10, 10)
    // would come back with another height and top than the centred default, so a row wrongly let
    // through shows. In the last row the section is complete, and the 65,536 extra bytes after it
    // are what must get it refused.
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
    const QRect moved(20, 30, 770, 520);
    {
        auto again = run();
        again->change([&] { again->launcher.setGeometry(moved); });
    }
    EXPECT_EQ(run()->restored, moved);
}

// Ends the test program when the UI thread stays blocked for far longer than any working step
// takes, so that a window frozen for good fails in seconds rather than at the runner's limit.
class Watchdog {
public:
    // The thread keeps the pointer `what`, so the text must outlive this object; the rows pass
    // string literals. The predicate makes an early wake-up go back to waiting, and the branch is
    // taken when 60 s have passed with `done_` still false. _Exit() skips destructors and exit
    // handlers, which could themselves wait on the blocked thread.
    explicit Watchdog(const char* what)
        : thread_([this, what] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
                  std::fprintf(stderr, "the window stayed blocked: %s\n", what);
                  std::_Exit(1);
              }
          }) {}
    // The flag is set under the mutex so that the change can't fall between the thread's check and
    // its wait, where the notification would be lost. The lock is released before notifying, and
    // join() keeps the members alive until the thread has finished with them.
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    // Declared last because members are built in this order: the thread starts at once and uses
    // the mutex, the condition variable and the flag, which must exist by then.
    std::thread thread_;
};

// Each row puts something awkward where the file belongs, then asks three things of the program:
// it opens on the screen, it still saves a change, and the next run reads that change back.
TEST_F(Memory, HostileFilesInItsPlaceLeaveTheWindowResponsive) {
    const QString target = folder.filePath(QStringLiteral("target.txt"));
    struct Row {
        const char* name;
        std::function<void()> put;
    };
    const std::vector<Row> rows = {
        {"a huge size within the accepted numbers",
         [&] { write_file("[steam]\nx=0\ny=0\nwidth=100000\nheight=100000\nmaximized=false\n"); }},
        {"a 200 MB file",
         [&] {
             write_file("[steam]\n");
             QFile big(file);
             // The section header is followed by 209,715,200 bytes less its own length, made by
             // extending the file rather than writing data. Reading it all in would hold up the
             // window's start.
             ASSERT_TRUE(big.resize(qint64{200} * 1024 * 1024));
         }},
#ifndef _WIN32
        {"a FIFO",
         [&] {
             ASSERT_TRUE(QDir().mkpath(settings_folder));
             // Opening a FIFO for reading normally blocks until something opens it for writing,
             // and here nothing does: a plain open would freeze the UI thread.
             ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
         }},
        {"a link",
         [&] {
             ASSERT_TRUE(QDir().mkpath(settings_folder));
             std::ofstream(QFile::encodeName(target).constData()) << "the link's target";
             // A write that followed the link would land in the target, so its text is compared
             // once all rows are done.
             ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                                 QFile::encodeName(file).constData()),
                       0);
         }},
#endif
    };
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect moved(20, 30, 770, 520);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears away the file the row before has left: mkfifo() and symlink() fail when the name
        // is already taken.
        QDir(settings_folder).removeRecursively();
        row.put();
        // Lives to the end of the loop body, so its 60 s cover both runs of this row, and each row
        // starts a new count.
        const Watchdog watchdog(row.name);
        {
            auto program = run();
            EXPECT_TRUE(available.contains(program->launcher.frameGeometry()));
            program->change([&] { program->launcher.setGeometry(moved); });
        }
        // The file is now a small regular file of the window's own.
        const QFileInfo written(file);
        // Asked separately because isFile() follows links and would also be true for a link to a
        // regular file.
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
        EXPECT_LT(written.size(), 1024);
        EXPECT_EQ(run()->restored, moved);
    }
#ifndef _WIN32
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the link's target"));
#endif
}

// A minimised window's place is where the system parks it, not where it comes back to.
TEST_F(Memory, AMinimisedWindowKeepsItsNormalPlace) {
    const QRect normal(20, 30, 770, 520);
    {
        auto first = run();
        first->change([&] { first->launcher.setGeometry(normal); });
        first->launcher.showMinimized();
        // The state change may arrive through the event loop. Without this wait the geometry below
        // could be set on a window that isn't minimised yet and count as its normal place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->launcher.isMinimized(); }, 5000));
        // Where Windows puts a minimised window.
        first->launcher.setGeometry(-32000, -32000, 800, 600);
        // Saves directly instead of waiting for a signal, while the window is still minimised: a
        // memory that took the current geometry would now store the place at -32000.
        first->memory.save();
    }
    const auto kept = WindowMemory::read(file, QStringLiteral("steam"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->geometry, normal);
}

// Set for the run of this program that the two-screen test starts for itself.
constexpr const char* TWO_SCREEN_RUN = "DUSKPINE_TWO_SCREEN_RUN";

// The offscreen platform's configuration for that run: a primary screen as the usual one, and a
// larger second screen to its right.
constexpr const char* TWO_SCREENS = R"({"screens": [
    {"name": "primeira", "x": 0, "y": 0, "width": 800, "height": 800},
    {"name": "segunda", "x": 800, "y": 0, "width": 1280, "height": 1024}]})";

// The platform's screens are fixed when the program starts, so the test runs itself again, alone,
// on two screens, and passes when that run does.
TEST_F(Memory, APlaceOnASecondScreenIsRestoredThere) {
    const char* test = "Memory.APlaceOnASecondScreenIsRestoredThere";
    if (!qEnvironmentVariableIsSet(TWO_SCREEN_RUN)) {
        QFile screens(folder.filePath(QStringLiteral("screens.json")));
        ASSERT_TRUE(screens.open(QIODevice::WriteOnly));
        screens.write(TWO_SCREENS);
        // Closed before the start, so that the whole configuration is on disk when the new process
        // reads it.
        screens.close();
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A path relative to the working folder: the platform's arguments are split at colons.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=screens.json"));
        environment.insert(QString::fromLatin1(TWO_SCREEN_RUN), QStringLiteral("1"));
        run.setProcessEnvironment(environment);
        // The platform argument names the configuration by a bare file name, which is found
        // because the process starts in this folder.
        run.setWorkingDirectory(folder.path());
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
        ASSERT_TRUE(run.waitForFinished(120000)) << "the two-screen run didn't end";
        const QString output = QString::fromUtf8(run.readAll());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        // Exit code 0 isn't enough: googletest also returns it when the filter matches no test, as
        // after a rename that misses the name above. The OK line proves that the test ran.
        EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] ") + QString::fromLatin1(test)))
            << output.toStdString();
        return;
    }

    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    QScreen* second = screens[1];
    ASSERT_EQ(second->availableGeometry(), QRect(800, 0, 1280, 1024));
    struct Row {
        const char* name;
        QRect remembered;
        QRect restored; // within the 2-pixel frame of the test platform
    };
    // The second screen spans x = 800 to 2079 and y = 0 to 1023. Past the corner, the window moves
    // to x = 2080 - 2 - 900 = 1178 and y = 1024 - 2 - 600 = 422. Across the seam, 200 of its 900
    // columns are on the first screen and 700 on the second, so it goes to the second, at x = 800
    // + 2.
    const Row rows[] = {
        {"inside the second screen", QRect(900, 100, 900, 600), QRect(900, 100, 900, 600)},
        {"past its far corner: pulled in on it", QRect(1700, 800, 900, 600),
         QRect(1178, 422, 900, 600)},
        {"across the seam, mostly on the second", QRect(600, 100, 900, 600),
         QRect(802, 100, 900, 600)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(QStringLiteral("[steam]\nx=%1\ny=%2\nwidth=%3\nheight=%4\nmaximized=false\n")
                       .arg(row.remembered.x())
                       .arg(row.remembered.y())
                       .arg(row.remembered.width())
                       .arg(row.remembered.height())
                       .toUtf8());
        auto again = run();
        EXPECT_EQ(again->restored, row.restored);
        EXPECT_EQ(again->launcher.geometry(), row.restored);
        EXPECT_EQ(again->launcher.screen(), second);
        EXPECT_TRUE(second->availableGeometry().contains(again->launcher.frameGeometry()));
    }

    // A place the player gave it there is kept there too.
    const QRect moved(1000, 200, 800, 520);
    {
        auto first = run();
        first->change([&] { first->launcher.setGeometry(moved); });
    }
    auto next = run();
    EXPECT_EQ(next->restored, moved);
    EXPECT_EQ(next->launcher.screen(), second);
}

TEST_F(Memory, AFolderInPlaceOfTheFileIsIgnored) {
    // Makes a folder with the file's own name, so neither reading nor writing a file there can
    // work.
    ASSERT_TRUE(QDir().mkpath(file));
    auto first = run();
    EXPECT_EQ(first->restored, centred_default());
    // Writing fails quietly; the window goes on.
    QSignalSpy saved(&first->memory, &WindowMemory::saved);
    first->launcher.setGeometry(20, 30, 770, 520);
    first->memory.save();
    EXPECT_TRUE(saved.isEmpty());
}

} // namespace

namespace {

// Calls fit() directly with made-up screens and frames, so these numbers don't depend on the test
// platform. Geometries are without the frame, and the frame has to fit in the area as well.
TEST(WindowFit, LiesInsideTheAvailableAreaWithItsFrame) {
    // 1280 × 800 at 150 %: 853 × 533 device-independent pixels, 26 of them the taskbar.
    const QRect scaled_laptop(0, 0, 853, 507);
    const QMargins windows_frame(5, 20, 5, 5);
    const QRect full_hd(0, 0, 1920, 1040);
    const QSize minimum(760, 500);
    struct Row {
        const char* name;
        QRect geometry;
        QMargins frame;
        QRect available;
        QRect expected;
    };
    // At 150 % the width left is 853 - 5 - 5 = 843 and the height 507 - 20 - 5 = 482. That is
    // below the minimum height of 500, so the area wins over the minimum, as it does on the 640 ×
    // 480 screen. A window that fits keeps its size and is moved: 1920 - 5 - 800 = 1115 and 1040 -
    // 5 - 500 = 535.
    const Row rows[] = {
        {"the initial size, centred, at 150 %", QRect(-63, -71, 980, 650), windows_frame,
         scaled_laptop, QRect(5, 20, 843, 482)},
        {"a remembered 1100 × 700 at (40,30) at 150 %", QRect(40, 30, 1100, 700), windows_frame,
         scaled_laptop, QRect(5, 20, 843, 482)},
        {"already inside", QRect(100, 100, 800, 500), windows_frame, full_hd,
         QRect(100, 100, 800, 500)},
        {"past the right and bottom edges: moved, not shrunk", QRect(1500, 900, 800, 500),
         windows_frame, full_hd, QRect(1115, 535, 800, 500)},
        {"above and left of the area", QRect(-40, -300, 800, 500), windows_frame, full_hd,
         QRect(5, 20, 800, 500)},
        {"smaller than the minimum grows to it", QRect(10, 30, 300, 200), QMargins(), full_hd,
         QRect(10, 30, 760, 500)},
        {"a screen smaller than the minimum", QRect(0, 0, 980, 650), QMargins(),
         QRect(0, 0, 640, 480), QRect(0, 0, 640, 480)},
        {"a screen left of the primary one", QRect(-1300, -10, 900, 600), QMargins(),
         QRect(-1280, 0, 1280, 1024), QRect(-1280, 0, 900, 600)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QRect got = WindowMemory::fit(row.geometry, row.frame, row.available, minimum);
        EXPECT_EQ(got, row.expected);
        EXPECT_TRUE(row.available.contains(got.marginsAdded(row.frame)));
    }
}

// Unlike the places that are ignored, this one has its top left corner on the screen, so it is
// adjusted rather than dropped. At 1100 × 900 it is too big both ways, and on an 800 × 800 screen
// it becomes 796 × 796 at (2, 2).
TEST_F(Memory, ARememberedPlaceRunningPastTheEdgesIsPulledIn) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    write_file(QStringLiteral("[steam]\nx=%1\ny=%2\nwidth=1100\nheight=900\nmaximized=false\n")
                   .arg(screen.left() + 40)
                   .arg(screen.top() + 30)
                   .toUtf8());
    auto again = run();
    EXPECT_EQ(again->restored, screen.marginsRemoved(QMargins(2, 2, 2, 2)));
    EXPECT_TRUE(screen.contains(again->launcher.frameGeometry()));
}

} // namespace
