// The player's large files at start: a valid registry.vdf (Steam edition) and a valid
// config.json (No-Steam edition) at their 16 MiB bound, each beside the same window with a
// small file of its kind. Measured from the first fetch's outcome (before it, the first frame
// and the network's set-up are start-up's work, bench_startup's) until the game button knows
// whether the game is ready, and half a second after: the UI thread's longest
// work without a break (its own CPU time between two ticks of a 5 ms timer, so that another
// program's load on the machine doesn't count) and the ticks' longest wall-clock gap. The
// window's construction is timed too, to show that it doesn't wait for the file.
//
//   bench_files
//
// Goal: no stall over 16 ms (one frame at 60 Hz) while a large file is read; exits 1 when
// missed. Runs on the offscreen platform; the list's endpoint is a closed port on 127.0.0.1.

#include "gui/desktop/desktop.h"
#include "gui/game/game_actions.h"
#include "gui/server_list/fetch.h"
#include "gui/widgets/flat_button.h"
#include "platform/platform.h"
#include "window/launcher.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr double GOAL_MS = 16.0;

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool write(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
}

// registry.vdf saying the game is installed, padded with a value nothing reads to `size` bytes.
std::string registry_vdf(std::size_t size) {
    std::string text = "\"Registry\"\n{\n\"HKCU\"\n{\n\"Software\"\n{\n\"Valve\"\n{\n"
                       "\"Steam\"\n{\n\"Apps\"\n{\n\"10\"\n{\n\"Installed\" \"1\"\n}\n}\n"
                       "\"Pad\" \"";
    const std::string end = "\"\n}\n}\n}\n}\n}\n";
    if (size > text.size() + end.size())
        text += std::string(size - text.size() - end.size(), 'x');
    return text + end;
}

// config.json naming `hl_exe`, padded with a member nothing reads to `size` bytes.
std::string config_json(const std::string& hl_exe, std::size_t size) {
    std::string text = R"({"hl_exe": ")" + hl_exe + R"(", "pad": ")";
    if (size > text.size() + 2)
        text += std::string(size - text.size() - 2, 'x');
    return text + "\"}";
}

// One child: the window of `edition` over a settings folder and home of its own.
int run_child(const char* argv0, const std::string& edition, bool large) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    const QString appdata = root.path() + QStringLiteral("/appdata");
    const QString home = root.path() + QStringLiteral("/home");
    qputenv("APPDATA", appdata.toUtf8());
    qputenv("HOME", home.toUtf8());
    const std::size_t size = large ? duskpine::platform::Files::MAX_READ_BYTES - 1 : 1000;
    const QString hl_exe = root.path() + QStringLiteral("/cs/hl.exe");
    if (!write(hl_exe, "not a game") ||
        !write(home + QStringLiteral("/.steam/registry.vdf"), registry_vdf(size)) ||
        !write(appdata + QStringLiteral("/DuskPine Launcher/config.json"),
               config_json(hl_exe.toStdString(), size)))
        return 2;

    int argc = 1;
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    QApplication app(argc, argv);
    duskpine::SystemDesktop desktop;
    duskpine::platform::Platform& platform = duskpine::platform::system_platform(argv0);
    duskpine::server_list::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:1/api/public/boost-servers"));

    QElapsedTimer clock;
    clock.start();
    const double built_from = thread_cpu_ms();
    duskpine::Launcher launcher(duskpine::edition_of(edition), endpoint, platform, desktop);
    launcher.show();
    const double construction_ms = thread_cpu_ms() - built_from;
    const bool answered_at_once =
        launcher.game_button()->text() == QStringLiteral("CS 1.6 configurado");

    qint64 last_tick = 0;
    qint64 longest_gap = 0;
    double last_cpu = 0;
    double longest_work = 0;
    // From the first fetch's outcome on; the whole run's is printed beside it.
    double longest_after_outcome = 0;
    qint64 outcome_at = -1;
    qint64 answered_at = answered_at_once ? 0 : -1;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const double cpu = thread_cpu_ms();
        longest_gap = std::max(longest_gap, now - last_tick);
        longest_work = std::max(longest_work, cpu - last_cpu);
        if (outcome_at >= 0)
            longest_after_outcome = std::max(longest_after_outcome, cpu - last_cpu);
        last_tick = now;
        last_cpu = cpu;
    });
    QTimer::singleShot(0, [&] {
        last_tick = clock.elapsed();
        last_cpu = thread_cpu_ms();
        ticks.start(5);
        if (answered_at_once)
            QTimer::singleShot(500, &app, &QApplication::quit);
    });
    QObject::connect(&launcher, &duskpine::Launcher::outcome_shown, [&] {
        if (outcome_at < 0)
            outcome_at = clock.elapsed();
    });
    QObject::connect(&launcher.game(), &duskpine::GameActions::readiness_found, [&](bool) {
        answered_at = clock.elapsed();
        QTimer::singleShot(500, &app, &QApplication::quit);
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    app.exec();
    const bool ready = launcher.game_button()->text() == QStringLiteral("CS 1.6 configurado");
    std::printf("%d %.3f %.3f %lld %.3f %lld %lld\n", answered_at >= 0 && ready ? 1 : 0,
                longest_after_outcome, longest_work, static_cast<long long>(longest_gap),
                construction_ms, static_cast<long long>(outcome_at),
                static_cast<long long>(answered_at));
    return 0;
}

struct Child {
    bool ok = false;
    double work_ms = 0;
    double whole_run_ms = 0;
    long long gap_ms = 0;
    long long outcome_ms = 0;
    double construction_ms = 0;
    long long answered_ms = 0;
};

Child run(const QString& self, const char* edition, bool large) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--child"), QString::fromLatin1(edition),
                       large ? QStringLiteral("large") : QStringLiteral("small")});
    Child result;
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return result;
    int ok = 0;
    const QByteArray out = child.readAllStandardOutput();
    result.ok = std::sscanf(out.constData(), "%d %lf %lf %lld %lf %lld %lld", &ok, &result.work_ms,
                            &result.whole_run_ms, &result.gap_ms, &result.construction_ms,
                            &result.outcome_ms, &result.answered_ms) == 7 &&
                ok == 1;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // As the program's start sets it.
    duskpine::server_list::keep_freed_lists_small();
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return run_child(argv[0], argv[2], std::strcmp(argv[3], "large") == 0);
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("The player's files at start, 16 MiB - 1 beside 1,000 bytes (offscreen): the UI "
                "thread's longest work from the first fetch's outcome until the game button has "
                "its answer and 500 ms more\n");
    bool met = true;
    for (const auto& [file, edition] :
         {std::pair<const char*, const char*>{"registry.vdf", "steam"},
          {"config.json", "nosteam"}}) {
        const Child large = run(self, edition, true);
        const Child small = run(self, edition, false);
        // The read must still be under way when the measuring begins, or it shows nothing.
        if (!large.ok || !small.ok || large.answered_ms <= large.outcome_ms) {
            std::printf("%-12s a child failed, the game button never said the game is ready, or "
                        "the file was read before the first fetch's outcome\n",
                        file);
            met = false;
            continue;
        }
        const double ratio = large.work_ms / GOAL_MS;
        std::printf("%-12s %8.2f ms  reference %6.2f ms  ratio %.2fx  (goal <= 1.00x)  %s;  small "
                    "file %.2f ms; measured from %lld ms, the answer at %lld ms; from the first "
                    "turn of the event loop %.2f ms (small %.2f), longest wall gap %lld ms (small "
                    "%lld); the window's construction %.1f ms (small %.1f)\n",
                    file, large.work_ms, GOAL_MS, ratio, ratio <= 1.0 ? "met" : "MISSED",
                    small.work_ms, large.outcome_ms, large.answered_ms, large.whole_run_ms,
                    small.whole_run_ms, large.gap_ms, small.gap_ms, large.construction_ms,
                    small.construction_ms);
        std::fflush(stdout);
        met = met && ratio <= 1.0;
    }
    return met ? 0 : 1;
}
