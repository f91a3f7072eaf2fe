#include "gui/server_list/refresh_cycle.h"

#include "gui/log.h"

#include <QEvent>
#include <QNetworkAccessManager>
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
        if (watched == window_ && event->type() == QEvent::Show && window_->windowHandle())
            window_->windowHandle()->installEventFilter(this);
        if (watched != window_ && event->type() == QEvent::Expose &&
            static_cast<QWindow*>(watched)->isExposed()) {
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

RefreshCycle::RefreshCycle(Endpoint endpoint, QWidget* window)
    : QObject(window), endpoint_(std::move(endpoint)), network_(new QNetworkAccessManager(this)) {
    new FirstFrameWatch(window, this, [this] { first_frame_shown(); });
    QTimer::singleShot(0, this, [this, window] {
        if (!window->isVisible())
            first_frame_shown();
    });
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
    auto* fetch = new Fetch(*network_, endpoint_, this);
    QObject::connect(fetch, &Fetch::succeeded, this,
                     [this, fetch](const ServerListDocument& document) {
                         fetch->deleteLater();
                         deliver(document);
                     });
    QObject::connect(fetch, &Fetch::failed, this, [this, fetch](const QString& reason) {
        fetch->deleteLater();
        deliver_failure(reason);
    });
    after_first_frame([fetch] { fetch->start(); });
}

void RefreshCycle::deliver(const ServerListDocument& document) {
    // Starting the one pending timer again replaces whatever it was waiting for.
    after_id_.start(refresh_delay_ms(document.refresh_seconds));
    Q_EMIT listed(document);
}

void RefreshCycle::deliver_failure(const QString& reason) {
    qCWarning(log::fetch).noquote() << "server list fetch failed:" << reason;
    after_id_.start(20000);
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
    first_frame_shown_ = true;
    for (const std::function<void()>& work : std::exchange(waiting_for_first_frame_, {}))
        work();
}

} // namespace duskpine::server_list
