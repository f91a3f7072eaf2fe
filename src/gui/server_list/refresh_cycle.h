#pragma once

// The refresh cycle: starts fetches (at start-up, on demand and from its one pending timer),
// and reports each outcome by a signal. The window turns those into the status line, the cards
// and the no-connection message.

#include "core/server_list/document.h"
#include "gui/server_list/fetch.h"
#include "gui/server_list/list_fetcher.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace duskpine::server_list {

class RefreshCycle : public QObject {
    Q_OBJECT
public:
    // The first fetch is held back until `window`'s first frame is on the screen, so that
    // setting up the network and the TLS library doesn't hold up the window; a window that isn't
    // being shown, or isn't drawn within a second (a minimised start), doesn't hold up the fetch
    // either. `first_frame` runs then, before the fetches that waited start.
    RefreshCycle(Endpoint endpoint, QWidget* window, std::function<void()> first_frame = {});
    ~RefreshCycle() override;

    // Starts one fetch; fetches may overlap, and each one delivers its own outcome, except
    // that an outcome arriving after the list of a fetch started later has been shown is
    // dropped: a slow old answer never replaces a newer list, and a failure that a newer list
    // has already answered neither shows the failure text nor reschedules the retry.
    void refresh();
    void load_api();

    // A fetch's outcome, shown whatever fetch it came from: schedules the next refresh and
    // reports it.
    void deliver(const SharedDocument& document, const PreparedView& view);
    void deliver(const ServerListDocument& document);
    void deliver_failure(const QString& reason);

    // Each fetch's list is arranged on its worker as the view `snapshot` gives would show it.
    void set_view_snapshot(ViewSnapshot snapshot) { view_snapshot_ = std::move(snapshot); }

    // Fetches go through `fetcher` (owned by the caller, and outliving this cycle) instead of
    // the program's HTTPS fetcher: tests feed the cycle canned answers. Before the first fetch.
    void set_fetcher(ListFetcher* fetcher) { fetcher_ = fetcher; }

    // The one pending refresh: starting it again replaces whatever it was waiting for.
    const QTimer& after_id() const { return after_id_; }

Q_SIGNALS:
    // A fetch has started.
    void fetching();
    // A fetch succeeded; the next refresh is scheduled from the document's interval.
    void listed(const duskpine::server_list::SharedDocument& document,
                const duskpine::server_list::PreparedView& view);
    // A fetch failed; the next attempt comes 20 seconds later.
    void failed(const QString& reason);
    // An outcome was dropped because a newer list was already shown.
    void superseded();

private:
    void start_fetch(quint64 number);
    void after_first_frame(std::function<void()> work);
    void first_frame_shown();

    Endpoint endpoint_;
    std::function<void()> first_frame_;
    ListFetcher* fetcher_ = nullptr; // the HTTPS one made with the first fetch, as a child
    QTimer after_id_;
    // Fetches are numbered as they start; `newest_listed_` is the number of the fetch whose
    // list is shown (0 before any).
    quint64 started_ = 0;
    quint64 newest_listed_ = 0;
    bool first_frame_shown_ = false;
    // Fetches waiting for the first frame.
    std::vector<std::function<void()>> waiting_for_first_frame_;
    ViewSnapshot view_snapshot_;
};

} // namespace duskpine::server_list
