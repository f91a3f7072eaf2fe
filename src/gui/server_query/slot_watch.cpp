/*
 * Keeps a list of watches and turns the query's measurements into at most one notification for
 * each. Starting, stopping, expiry, a free slot and a changed list all edit watches_ and then call
 * apply(), which gives the query the new keys, sets the timer and emits changed(). The injected
 * clock decides when a watch ends; the timer only prompts a check. A click on a notification emits
 * open_requested() with the key notified last.
 */
#include "gui/server_query/slot_watch.h"

#include "core/query/address.h"
#include "gui/desktop/notifier.h"
#include "gui/server_query/server_query.h"

#include <algorithm>
#include <unordered_set>

namespace duskpine::server_list {

SlotWatch::SlotWatch(ServerQuery& query, QObject* parent)
    : QObject(parent), query_(query), own_clock_(std::make_unique<query::SteadyClock>()),
      clock_(own_clock_.get()) {
    QObject::connect(&query_, &ServerQuery::measured, this, &SlotWatch::measured);
    QObject::connect(&query_, &ServerQuery::list_changed, this, &SlotWatch::list_changed);
    end_timer_.setSingleShot(true);
    QObject::connect(&end_timer_, &QTimer::timeout, this, &SlotWatch::end_expired);
}

SlotWatch::~SlotWatch() = default;

void SlotWatch::set_clock(const query::Clock& clock) {
    clock_ = &clock;
}

void SlotWatch::set_notifier(Notifier& notifier) {
    // Cuts the old notifier off from this object, so that a later click there no longer emits
    // open_requested().
    if (notifier_)
        QObject::disconnect(notifier_, nullptr, this, nullptr);
    notifier_ = &notifier;
    QObject::connect(&notifier, &Notifier::clicked, this, [this] {
        if (!notified_.empty())
            Q_EMIT open_requested(notified_);
    });
}

Notifier& SlotWatch::notifier() {
    // The system notifier is created only when first needed. The QPointer also turns null when a
    // given notifier is destroyed, and the next notification then falls back to the system's.
    if (!notifier_) {
        own_notifier_ = system_notifier();
        set_notifier(*own_notifier_);
    }
    return *notifier_;
}

QString SlotWatch::notice(const QString& name) {
    return QStringLiteral("Vaga aberta em ") + name;
}

bool SlotWatch::start(const std::string& key, const QString& name) {
    if (key.empty() || watched(key) || !room())
        return false;
    // The end is an absolute reading of the current clock, so a change of clock must come before
    // the first start(): an end taken from one clock means nothing on another.
    watches_.push_back({key, name, clock_->now() + WATCH_LENGTH});
    apply();
    return true;
}

void SlotWatch::stop(const std::string& key) {
    const auto before = watches_.size();
    watches_.erase(std::remove_if(watches_.begin(), watches_.end(),
                                  [&](const Watch& watch) { return watch.key == key; }),
                   watches_.end());
    if (watches_.size() != before)
        apply();
}

bool SlotWatch::watched(const std::string& key) const {
    return std::any_of(watches_.begin(), watches_.end(),
                       [&](const Watch& watch) { return watch.key == key; });
}

void SlotWatch::end_expired() {
    const query::Millis now = clock_->now();
    const auto before = watches_.size();
    watches_.erase(std::remove_if(watches_.begin(), watches_.end(),
                                  [&](const Watch& watch) { return watch.ends <= now; }),
                   watches_.end());
    // Even with nothing ended the timer must be set again: it is single-shot, and may have fired
    // at the one-minute cap.
    if (watches_.size() != before)
        apply();
    else
        arm();
}

void SlotWatch::arm() {
    if (watches_.empty()) {
        end_timer_.stop();
        return;
    }
    query::Millis first_end = query::Millis::max();
    for (const Watch& watch : watches_)
        first_end = std::min(first_end, watch.ends);
    // At most a minute ahead: the clock given need not be the timer's.
    const auto left = std::max<query::Millis::rep>(0, (first_end - clock_->now()).count());
    // With 30 minutes left, 1,800,000 ms is cut to 60,000, which also keeps the cast within int.
    // An end already past gives 0, so the timer fires as soon as the event loop runs.
    end_timer_.start(static_cast<int>(std::min<query::Millis::rep>(left, 60'000)));
}

void SlotWatch::apply() {
    std::vector<std::string> keys;
    keys.reserve(watches_.size());
    for (const Watch& watch : watches_)
        keys.push_back(watch.key);
    query_.set_watched(keys);
    arm();
    Q_EMIT changed();
}

void SlotWatch::measured(const std::string& key, const query::Measurement& measurement) {
    if (watches_.empty())
        return;
    // Expired watches go first, so an answer that arrives after the end finds no watch and
    // notifies nobody.
    end_expired();
    const auto it = std::find_if(watches_.begin(), watches_.end(),
                                 [&](const Watch& watch) { return watch.key == key; });
    if (it == watches_.end() || !measurement.answered)
        return;
    // The server's own word decides; a most of 0 is unknown, never a free slot.
    const query::ServerInfo& info = measurement.info;
    if (info.max_players <= 0 || info.players >= info.max_players)
        return;
    // Copied because erase() invalidates the iterator, while the notice is built only after the
    // watch is gone.
    const QString name = it->name;
    notified_ = key;
    watches_.erase(it);
    apply();
    notifier().notify(QStringLiteral("DuskPine Launcher"), notice(name));
}

void SlotWatch::list_changed() {
    if (watches_.empty() || !query_.list())
        return;
    std::unordered_set<std::string> listed;
    for (const ServerRecord& record : query_.list()->top) {
        if (const auto endpoint = query::parse_address(record.address))
            listed.insert(endpoint->key());
    }
    const auto before = watches_.size();
    watches_.erase(std::remove_if(watches_.begin(), watches_.end(),
                                  [&](const Watch& watch) { return listed.count(watch.key) == 0; }),
                   watches_.end());
    if (watches_.size() != before)
        apply();
}

} // namespace duskpine::server_list
