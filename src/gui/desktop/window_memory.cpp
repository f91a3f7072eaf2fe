#include "gui/desktop/window_memory.h"

#include "core/settings/kept_settings.h"
#include "gui/infrastructure/log.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace duskpine {

namespace {

// Far beyond any desktop, so that sums of these never overflow.
constexpr int COORDINATE_LIMIT = 1000000;
constexpr int SIZE_LIMIT = 100000;
// How much of the window's top edge must be on a screen for it to count as there: enough to
// see it and grab it.
constexpr int VISIBLE_WIDTH = 100;
constexpr int VISIBLE_HEIGHT = 30;

std::optional<int> number(const settings::IniFile& file, const std::string& group, const char* key,
                          int low, int high) {
    const auto value = settings::ini_value(file, group, key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const int read = QString::fromStdString(*value).toInt(&ok);
    if (!ok || read < low || read > high)
        return std::nullopt;
    return read;
}

std::optional<bool> flag(const settings::IniFile& file, const std::string& group, const char* key) {
    const auto value = settings::ini_value(file, group, key);
    if (value == "true")
        return true;
    if (value == "false")
        return false;
    return std::nullopt;
}

// What the file holds, or why it can't be read as window.ini.
Result<settings::IniFile> read_file(const QString& file) {
    return settings::read_setting(platform::system_files(), file.toStdString(),
                                  settings::WINDOW_FILE);
}

QRect centred_on_primary(QSize size) {
    QRect rect(QPoint(0, 0), size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        rect.moveCenter(screen->availableGeometry().center());
    return rect;
}

// The screen that shows most of `geometry`, else the primary one.
const QScreen* screen_of(const QRect& geometry) {
    const QScreen* best = QGuiApplication::primaryScreen();
    qint64 best_area = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect seen = geometry.intersected(screen->availableGeometry());
        const qint64 area = qint64{seen.width()} * seen.height();
        if (area > best_area) {
            best = screen;
            best_area = area;
        }
    }
    return best;
}

// The frame the system puts around the window, once it has a native window.
QMargins frame_of(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

} // namespace

WindowMemory::WindowMemory(QWidget& window, QString file, QString group, QSize initial)
    : window_(window), file_(std::move(file)), group_(std::move(group)), initial_(initial) {
    save_timer_.setSingleShot(true);
    save_timer_.setInterval(SAVE_DELAY_MS);
    QObject::connect(&save_timer_, &QTimer::timeout, this, &WindowMemory::save);
}

WindowMemory::~WindowMemory() {
    if (save_timer_.isActive())
        save();
}

QString WindowMemory::file_in(const QString& settings_folder) {
    return QDir(settings_folder).filePath(QString::fromUtf8(settings::WINDOW_FILE.file_name));
}

std::optional<WindowMemory::Remembered> WindowMemory::read(const QString& file,
                                                           const QString& group) {
    const auto read = read_file(file);
    if (!read)
        return std::nullopt;
    const std::string name = group.toStdString();
    const auto x = number(*read, name, "x", -COORDINATE_LIMIT, COORDINATE_LIMIT);
    const auto y = number(*read, name, "y", -COORDINATE_LIMIT, COORDINATE_LIMIT);
    const auto width = number(*read, name, "width", 1, SIZE_LIMIT);
    const auto height = number(*read, name, "height", 1, SIZE_LIMIT);
    const auto maximized = flag(*read, name, "maximized");
    if (!x || !y || !width || !height || !maximized)
        return std::nullopt;
    return Remembered{QRect(*x, *y, *width, *height), *maximized};
}

bool WindowMemory::on_a_screen(const QRect& geometry) {
    const QRect top_edge(geometry.left(), geometry.top(), geometry.width(),
                         std::min(geometry.height(), VISIBLE_HEIGHT));
    const int wanted_width = std::min(top_edge.width(), VISIBLE_WIDTH);
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect seen = top_edge.intersected(screen->availableGeometry());
        if (seen.width() >= wanted_width && seen.height() >= top_edge.height())
            return true;
    }
    return false;
}

QRect WindowMemory::fit(const QRect& geometry, const QMargins& frame, const QRect& available,
                        QSize minimum) {
    const int room_width = std::max(1, available.width() - frame.left() - frame.right());
    const int room_height = std::max(1, available.height() - frame.top() - frame.bottom());
    // The minimum gives way only to a screen smaller than it.
    const int width =
        std::max(std::min(geometry.width(), room_width), std::min(minimum.width(), room_width));
    const int height =
        std::max(std::min(geometry.height(), room_height), std::min(minimum.height(), room_height));
    const int left = available.left() + frame.left();
    const int top = available.top() + frame.top();
    const int x = std::clamp(geometry.x(), left, left + room_width - width);
    const int y = std::clamp(geometry.y(), top, top + room_height - height);
    return {x, y, width, height};
}

QRect WindowMemory::fitted(const QRect& geometry) const {
    const QScreen* screen = screen_of(geometry);
    if (!screen)
        return geometry;
    return fit(geometry, frame_of(window_), screen->availableGeometry(), window_.minimumSize());
}

void WindowMemory::place(const QRect& geometry) {
    // On a screen smaller than the window's minimum the minimum gives way, or the window
    // would stick out of it.
    if (geometry.width() < window_.minimumWidth() || geometry.height() < window_.minimumHeight())
        window_.setMinimumSize(window_.minimumSize().boundedTo(geometry.size()));
    window_.setGeometry(geometry);
}

void WindowMemory::restore() {
    const auto remembered = read(file_, group_);
    // The native window knows the size of the frame around it (on Windows even before it is
    // shown), and the fit leaves room for it. Not for a maximised start: a native window
    // maximised before it is shown forgets the normal place set meanwhile.
    if (!remembered || !remembered->maximized)
        (void)window_.winId();
    if (remembered && on_a_screen(remembered->geometry)) {
        place(fitted(remembered->geometry));
        if (remembered->maximized)
            window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
        known_ = *remembered;
    } else {
        known_ = Remembered{fitted(centred_on_primary(initial_)), false};
        place(known_.geometry);
    }
    // Only what changes from now on is written; a start alone writes nothing.
    window_.installEventFilter(this);
}

WindowMemory::Remembered WindowMemory::current() const {
    const bool maximized = window_.isMaximized();
    QRect normal = maximized ? window_.normalGeometry() : window_.geometry();
    // A window that has never been anything but maximised keeps the normal place it had.
    if (!normal.isValid())
        normal = known_.geometry;
    return {normal, maximized};
}

void WindowMemory::save() {
    save_timer_.stop();
    // A minimised window keeps the place it will come back to.
    if (window_.isMinimized())
        return;
    const Remembered now = current();
    if (now == known_)
        return;

    // The other edition's group stays; a damaged file is started afresh.
    settings::IniFile file = read_file(file_).value_or(settings::WINDOW_FILE.fallback());
    const auto text = [](int value) { return std::to_string(value); };
    settings::set_ini_group(file, {group_.toStdString(),
                                   {{"x", text(now.geometry.x())},
                                    {"y", text(now.geometry.y())},
                                    {"width", text(now.geometry.width())},
                                    {"height", text(now.geometry.height())},
                                    {"maximized", now.maximized ? "true" : "false"}}});
    const Outcome written = settings::write_setting(platform::system_files(), file_.toStdString(),
                                                    settings::WINDOW_FILE, file);
    if (!written) {
        qCWarning(log::settings).noquote()
            << "can't write" << file_ << ":" << QString::fromStdString(written.error());
        return;
    }
    known_ = now;
    Q_EMIT saved();
}

bool WindowMemory::eventFilter(QObject* watched, QEvent* event) {
    if (!placed_) {
        // The system may still nudge the window as it first puts it on the screen (a place
        // partly off the screen, a frame to fit): where it is once first drawn is the start.
        if (watched == &window_ && event->type() == QEvent::Show && window_.windowHandle())
            window_.windowHandle()->installEventFilter(this);
        if (watched == window_.windowHandle() && event->type() == QEvent::Expose &&
            window_.windowHandle()->isExposed()) {
            placed_ = true;
            window_.windowHandle()->removeEventFilter(this);
            // Some systems put the frame on only now: the window is fitted again with it.
            if (window_.windowState() == Qt::WindowNoState) {
                const QRect refit = fitted(window_.geometry());
                if (refit != window_.geometry())
                    place(refit);
            }
            save_timer_.stop();
            if (!window_.isMinimized())
                known_ = current();
        }
        return QObject::eventFilter(watched, event);
    }
    if (watched == &window_ && window_.isVisible()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            save_timer_.start();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace duskpine
