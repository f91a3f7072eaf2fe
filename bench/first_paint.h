#pragma once

// Times a rebuild of the card area until its first card has been painted: the new list has
// reached the screen. Watches the whole application while it exists.

#include "core/server_list/document.h"
#include "gui/cards/card_list.h"
#include "gui/cards/server_card.h"
#include "window/launcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#ifndef _WIN32
#include <ctime>
#endif

namespace duskpine::bench {

// The calling thread's processor time in milliseconds: what its work cost, without the time
// other programs on a busy machine had the processor meanwhile. Windows counts thread time in
// scheduler ticks, far too coarse for a rebuild; there it is the wall clock's.
inline double thread_cpu_ms() {
#ifdef _WIN32
    static QElapsedTimer wall;
    if (!wall.isValid())
        wall.start();
    return static_cast<double>(wall.nsecsElapsed()) / 1e6;
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
#endif
}

class FirstPaint final : public QObject {
public:
    FirstPaint() { QCoreApplication::instance()->installEventFilter(this); }
    ~FirstPaint() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Milliseconds from the start of `render` to the first card painted.
    double render(Launcher& launcher, const server_list::ServerListDocument& document) {
        painted_ = false;
        cards_ = launcher.cards();
        QElapsedTimer timer;
        timer.start();
        launcher.render(document);
        while (!painted_)
            QCoreApplication::processEvents();
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }

    // The same for a list the fetch's worker has already shared and prepared, as a refresh
    // delivers it. The UI thread's processor time over the same span is left in cpu_ms().
    double render(Launcher& launcher, const server_list::SharedDocument& document,
                  const server_list::PreparedView& view) {
        painted_ = false;
        cards_ = launcher.cards();
        QElapsedTimer timer;
        timer.start();
        const double cpu_start = thread_cpu_ms();
        launcher.render(document, view);
        while (!painted_)
            QCoreApplication::processEvents();
        cpu_ms_ = thread_cpu_ms() - cpu_start;
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    double cpu_ms() const { return cpu_ms_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A view that shows no card ends at the card area's own paint.
        if (event->type() == QEvent::Paint && (qobject_cast<server_list::ServerCard*>(watched) ||
                                               (watched == cards_ && cards_->count() == 0)))
            painted_ = true;
        return false;
    }

private:
    bool painted_ = false;
    double cpu_ms_ = 0;
    const server_list::CardList* cards_ = nullptr;
};

} // namespace duskpine::bench
