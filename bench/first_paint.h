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

namespace duskpine::bench {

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
    // delivers it.
    double render(Launcher& launcher, const server_list::SharedDocument& document,
                  const server_list::PreparedView& view) {
        painted_ = false;
        cards_ = launcher.cards();
        QElapsedTimer timer;
        timer.start();
        launcher.render(document, view);
        while (!painted_)
            QCoreApplication::processEvents();
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A view that shows no card ends at the card area's own paint.
        if (event->type() == QEvent::Paint && (qobject_cast<server_list::ServerCard*>(watched) ||
                                               (watched == cards_ && cards_->count() == 0)))
            painted_ = true;
        return false;
    }

private:
    bool painted_ = false;
    const server_list::CardList* cards_ = nullptr;
};

} // namespace duskpine::bench
