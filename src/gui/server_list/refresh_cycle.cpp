/*
 * Keeps the server list current: a refresh announces itself, takes a number and starts a fetch,
 * and the delivered outcome arms the single timer that triggers the next refresh. Fetches asked
 * for before the window's first frame are queued until that frame is reported. Fetches may
 * overlap, so their numbers decide whether a late outcome still counts.
 */
#include "gui/server_list/refresh_cycle.h"

#include "gui/infrastructure/log.h"
#include "gui/server_list/https_fetch.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace duskpine::server_list {

namespace {

// Tells the cycle when its window's first frame has been drawn: the window is drawn while its
// first expose event is handled, so the notice is posted from there.
class FirstFrameWatch final : public QObject {
public:
    FirstFrameWatch(QWidget* window, QObject* receiver, std::function<void()> shown)
        : QObject(window), window_(window), receiver_(receiver), shown_(std::move(shown)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Expose events go to the native QWindow, not the widget, so the filter is added there
        // once showing has created the handle.
        if (watched == window_ && event->type() == QEvent::Show && window_->windowHandle())
            window_->windowHandle()->installEventFilter(this);
        if (watched != window_ && event->type() == QEvent::Expose &&
            static_cast<QWindow*>(watched)->isExposed()) {
            // With the receiver as context, the call is dropped if the cycle is destroyed first.
            QTimer::singleShot(0, receiver_, shown_);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    QObject* receiver_;
    std::function<void()> shown_;
};

} // namespace

RefreshCycle::RefreshCycle(Endpoint endpoint, QWidget* window, std::function<void()> first_frame)
    : QObject(window), endpoint_(std::move(endpoint)), first_frame_(std::move(first_frame)) {
    new FirstFrameWatch(window, this, [this] { first_frame_shown(); });
    QTimer::singleShot(0, this, [this, window] {
        if (!window->isVisible())
            first_frame_shown();
    });
    // Fallback for a visible window that gets no expose event; whichever of the three notices
    // comes first wins, and later ones return at once.
    QTimer::singleShot(1000, this, [this] { first_frame_shown(); });

    after_id_.setSingleShot(true);
    QObject::connect(&after_id_, &QTimer::timeout, this, &RefreshCycle::refresh);
}

RefreshCycle::~RefreshCycle() = default;

void RefreshCycle::refresh() {
    Q_EMIT fetching();
    load_api();
}

void RefreshCycle::load_api() {
    // Numbered when asked for, not when started, so queued fetches keep their order.
    const quint64 number = ++started_;
    after_first_frame([this, number] { start_fetch(number); });
}

void RefreshCycle::start_fetch(quint64 number) {
    if (!fetcher_)
        fetcher_ = new HttpsListFetcher(endpoint_, this);
    fetcher_->fetch(
        view_snapshot_,
        [this, number](const SharedDocument& document, const PreparedView& view) {
            // If fetch 2 lists first, newest_listed_ is 2 and a late fetch 1 is dropped without
            // touching the timer; arriving in order, both are delivered.
            if (number < newest_listed_) {
                qCInfo(log::fetch) << "dropped the list of fetch" << number << "after that of fetch"
                                   << newest_listed_;
                Q_EMIT superseded();
                return;
            }
            newest_listed_ = number;
            deliver(document, view);
        },
        [this, number](const QString& reason) {
            // A failure from before the list that is shown says nothing about the service now.
            if (number < newest_listed_) {
                qCInfo(log::fetch).noquote()
                    << "dropped the failure of fetch" << number << "(" << reason
                    << ") after the list of fetch" << newest_listed_;
                Q_EMIT superseded();
                return;
            }
            deliver_failure(reason);
        });
}

void RefreshCycle::deliver(const SharedDocument& document, const PreparedView& view) {
    // Starting the one pending timer again replaces whatever it was waiting for.
    after_id_.start(refresh_delay_ms(document->refresh_seconds));
    Q_EMIT listed(document, view);
}

void RefreshCycle::deliver(const ServerListDocument& document) {
    // Skips the number check and prepares the view on the calling thread, without a snapshot.
    const SharedDocument shared = share(document);
    deliver(shared, prepare_view(*shared));
}

void RefreshCycle::deliver_failure(const QString& reason) {
    qCWarning(log::fetch).noquote() << "server list fetch failed:" << reason;
    // Replaces any pending wait, so a failure never leaves two refreshes scheduled.
    after_id_.start(RETRY_SECONDS * 1000);
    Q_EMIT failed(reason);
}

void RefreshCycle::after_first_frame(std::function<void()> work) {
    if (first_frame_shown_)
        work();
    else
        waiting_for_first_frame_.push_back(std::move(work));
}

void RefreshCycle::first_frame_shown() {
    if (first_frame_shown_)
        return;
    // Set before anything runs, so work handed in by these callbacks runs at once instead of
    // joining a queue already being emptied.
    first_frame_shown_ = true;
    if (first_frame_)
        first_frame_();
    for (const std::function<void()>& work : std::exchange(waiting_for_first_frame_, {}))
        work();
}

} // namespace duskpine::server_list
