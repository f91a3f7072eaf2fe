#pragma once

// The window's size, place and maximised state, kept across runs in window.ini beside the
// settings file, one group per edition. Written a moment after the last change, so a crash or
// a logout keeps it. A file that can't be read or makes no sense, or a place on no screen of
// today (a monitor unplugged), is ignored: the window then opens at its initial size, centred on
// the primary screen. Either way the window is fitted into the available area of its screen
// (without the taskbar, at any scale): moved in, and shrunk when it is bigger.

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>
#include <optional>

class QWidget;

namespace duskpine {

class WindowMemory final : public QObject {
    Q_OBJECT
public:
    // How long after the last move or resize the file is written.
    static constexpr int SAVE_DELAY_MS = 500;

    struct Remembered {
        QRect geometry; // the normal (not maximised) geometry, without the frame
        bool maximized = false;
        bool operator==(const Remembered& other) const {
            return geometry == other.geometry && maximized == other.maximized;
        }
    };

    // `file`: the window.ini to use; `group`: the edition's group in it; `initial`: the size of
    // a first run. Lives no longer than `window`.
    WindowMemory(QWidget& window, QString file, QString group, QSize initial);
    // Writes a change that is still waiting.
    ~WindowMemory() override;

    // window.ini in `settings_folder`.
    static QString file_in(const QString& settings_folder);
    // What `file` remembers for `group`, or std::nullopt when it remembers nothing usable.
    static std::optional<Remembered> read(const QString& file, const QString& group);
    // Whether a window at `geometry` could be seen and grabbed on one of today's screens.
    static bool on_a_screen(const QRect& geometry);
    // `geometry` (without the frame) moved and, when it must, shrunk so that it and its `frame`
    // lie inside `available`; never smaller than `minimum` unless `available` is.
    static QRect fit(const QRect& geometry, const QMargins& frame, const QRect& available,
                     QSize minimum);

    // Puts the window where it was last time, or at its initial size in the middle of the
    // primary screen. Called once, before the window is shown.
    void restore();
    // Writes the window's state now if it differs from what was last read or written.
    void save();

Q_SIGNALS:
    // window.ini has been written.
    void saved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Remembered current() const;
    // Fits `geometry` into the available area of the screen it is mostly on.
    QRect fitted(const QRect& geometry) const;
    // Puts the window at `geometry`, letting its minimum size give way where it must.
    void place(const QRect& geometry);

    QWidget& window_;
    QString file_;
    QString group_;
    QSize initial_;
    QTimer save_timer_;
    Remembered known_;    // what the file holds, or would be restored from, as far as we know
    bool placed_ = false; // the window has been drawn for the first time
};

} // namespace duskpine
