#include "gui/server_list/refresh_cycle.h"

#include "gui/infrastructure/log.h"

#include <QEvent>
#include <QNetworkAccessManager>
#include <QThread>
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
    : QObject(window), endpoint_(std::move(endpoint)) {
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
    const quint64 number = ++started_;
    ++in_flight_;
    after_first_frame([this, number] { start_fetch(number); });
}

void RefreshCycle::start_fetch(quint64 number) {
    // Reading the extra authorities loads the TLS library: a frame's time or more, kept off
    // the UI thread and done once.
    if (!endpoint_.extra_ca_file.isEmpty() && !tls_) {
        waiting_for_tls_.push_back(number);
        if (tls_loading_)
            return;
        tls_loading_ = true;
        // On a thread of its own that ends with the reading: the TLS library keeps state for
        // each thread that used it and frees it when that thread ends, which a pooled thread
        // doesn't do before the process ends.
        auto read = std::make_shared<QSslConfiguration>();
        QThread* reader = QThread::create(
            [read, file = endpoint_.extra_ca_file] { *read = with_extra_authorities(file); });
        QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
        QObject::connect(reader, &QThread::finished, this, [this, read] {
            tls_ = read;
            for (const quint64 waiting : std::exchange(waiting_for_tls_, {}))
                start_fetch(waiting);
        });
        reader->start();
        return;
    }
    // Made with the first fetch, after the first frame: the network stack's set-up is no part
    // of drawing the window.
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    auto* fetch = new Fetch(*network_, endpoint_, this);
    fetch->set_view_snapshot(view_snapshot_);
    fetch->set_tls_configuration(tls_);
    QObject::connect(
        fetch, &Fetch::succeeded, this,
        [this, fetch, number](const SharedDocument& document, const PreparedView& view) {
            fetch_ended(fetch);
            if (number < newest_listed_) {
                qCInfo(log::fetch) << "dropped the list of fetch" << number << "after that of fetch"
                                   << newest_listed_;
                Q_EMIT superseded();
                return;
            }
            newest_listed_ = number;
            deliver(document, view);
        });
    QObject::connect(fetch, &Fetch::failed, this, [this, fetch, number](const QString& reason) {
        fetch_ended(fetch);
        // A failure from before the list that is shown says nothing about the service now.
        if (number < newest_listed_) {
            qCInfo(log::fetch).noquote() << "dropped the failure of fetch" << number << "("
                                         << reason << ") after the list of fetch" << newest_listed_;
            Q_EMIT superseded();
            return;
        }
        deliver_failure(reason);
    });
    fetch->start();
}

void RefreshCycle::fetch_ended(Fetch* fetch) {
    fetch->deleteLater();
    // Qt keeps a finished connection for the next request, TLS context and all, and that
    // context's session cache takes every session the service hands out (two per connection
    // with TLS 1.3) until OpenSSL's limit of 20,480: about 8 KB per fetch, 125 MB in the end,
    // when the service closes each connection. Refreshes are seconds apart, so nothing is
    // lost by starting each one on a fresh connection.
    if (--in_flight_ == 0)
        network_->clearConnectionCache();
}

void RefreshCycle::deliver(const SharedDocument& document, const PreparedView& view) {
    // Starting the one pending timer again replaces whatever it was waiting for.
    after_id_.start(refresh_delay_ms(document->refresh_seconds));
    Q_EMIT listed(document, view);
}

void RefreshCycle::deliver(const ServerListDocument& document) {
    const SharedDocument shared = share(document);
    deliver(shared, prepare_view(*shared));
}

void RefreshCycle::deliver_failure(const QString& reason) {
    qCWarning(log::fetch).noquote() << "server list fetch failed:" << reason;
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
    first_frame_shown_ = true;
    for (const std::function<void()>& work : std::exchange(waiting_for_first_frame_, {}))
        work();
}

} // namespace duskpine::server_list
