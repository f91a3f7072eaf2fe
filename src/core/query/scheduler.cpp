#include "core/query/scheduler.h"

#include <algorithm>
#include <utility>

namespace duskpine::query {

void Scheduler::set_list(std::vector<std::string> addresses) {
    const std::size_t count = addresses.size();
    set_list(count, [list = std::move(addresses)](std::size_t i) { return list[i]; });
}

void Scheduler::set_list(std::size_t count, Addresses address_of) {
    address_of_ = std::move(address_of);
    count_ = count;
    records_.clear();
    near_first_ = std::min(near_first_, count_);
    near_last_ = std::min(near_last_, count_);
    list_waiting_ = true;
    cursor_ = 0;
    advance_cursor();
}

void Scheduler::set_filter(std::function<bool(const ServerAddress&)> allowed) {
    allowed_ = std::move(allowed);
    records_.clear();
}

const Scheduler::Record* Scheduler::record(std::size_t i) const {
    Record& entry = records_[i];
    if (!entry.read) {
        entry.read = true;
        if (const std::string address = address_of_(i); !address.empty())
            entry.endpoint = parse_address(address);
        if (entry.endpoint && allowed_ && !allowed_(*entry.endpoint))
            entry.endpoint.reset();
        if (entry.endpoint)
            entry.key = entry.endpoint->key();
    }
    return entry.endpoint ? &entry : nullptr;
}

void Scheduler::set_near_view(std::size_t first, std::size_t last) {
    near_first_ = std::min(first, count_);
    near_last_ = std::min({last, count_, near_first_ + MAX_NEAR_VIEW});
    near_last_ = std::max(near_last_, near_first_);
}

bool Scheduler::packet_allowed(Millis now) const {
    return sent_times_.size() < MAX_PACKETS_PER_SECOND ||
           now - sent_times_.front() >= Millis(1'000);
}

Millis Scheduler::next_packet_time() const {
    return sent_times_.size() < MAX_PACKETS_PER_SECOND ? Millis(0)
                                                       : sent_times_.front() + Millis(1'000);
}

void Scheduler::advance_cursor() {
    const std::size_t end = std::min(count_, MAX_LISTED);
    while (cursor_ < end) {
        const Record* entry = record(cursor_);
        if (entry && asked_.count(entry->key) == 0)
            break;
        ++cursor_;
    }
}

const Scheduler::Record* Scheduler::next_unasked() const {
    if (!round_open_)
        return nullptr;
    for (std::size_t i = near_first_; i < near_last_; ++i) {
        const Record* entry = record(i);
        if (entry && asked_.count(entry->key) == 0)
            return entry;
    }
    if (cursor_ < std::min(count_, MAX_LISTED))
        return record(cursor_);
    return nullptr;
}

bool Scheduler::round_exhausted() const {
    return cursor_ >= std::min(count_, MAX_LISTED) && next_unasked() == nullptr;
}

void Scheduler::maybe_start_round(Millis now) {
    if (!list_waiting_)
        return;
    if (round_open_ && (!round_exhausted() || now - round_started_ < ROUND_INTERVAL))
        return;
    round_open_ = true;
    list_waiting_ = false;
    round_started_ = now;
    ++round_;
    // A measurement lasts while its server is asked: one not asked in the round that just
    // ended has left the list (or the view), so a list that changes every time can't make
    // the kept ones grow without end.
    for (auto it = measurements_.begin(); it != measurements_.end();)
        it = it->second.round + 1 < round_ ? measurements_.erase(it) : std::next(it);
    asked_.clear();
    // A query still under way answers for this round too, and so do lookups.
    for (const auto& entry : in_flight_) {
        asked_.insert(entry.first);
        asked_.insert(entry.second.keys.begin(), entry.second.keys.end());
    }
    for (const auto& entry : lookups_)
        asked_.insert(entry.first);
    for (const auto& entry : names_waiting_)
        asked_.insert(entry.first);
    for (const auto& entry : resolved_)
        asked_.insert(entry.first);
    round_lookups_ = lookups_.size() + names_waiting_.size();
    cursor_ = 0;
    advance_cursor();
}

void Scheduler::settle(const std::string& key, const Measurement& result) {
    measurements_[key] = Kept{result, round_};
}

void Scheduler::settle_query(const std::string& destination, const Measurement& result,
                             std::vector<std::string>& settled) {
    const auto it = in_flight_.find(destination);
    if (it == in_flight_.end())
        return;
    const std::vector<std::string> keys = std::move(it->second.keys);
    in_flight_.erase(it);
    to_send_.erase(std::remove(to_send_.begin(), to_send_.end(), destination), to_send_.end());
    // The destination's own measurement, which a name that leads there later in the round
    // borrows, whether or not the list names the address itself.
    settle(destination, result);
    for (const std::string& key : keys) {
        settle(key, result);
        settled.push_back(key);
    }
}

void Scheduler::expire(Millis now, Step& step) {
    std::vector<std::pair<std::string, Query*>> expired;
    for (auto& entry : in_flight_) {
        Query& query = entry.second;
        if (query.phase == Phase::waiting && query.deadline <= now)
            expired.emplace_back(entry.first, &query);
    }
    std::sort(expired.begin(), expired.end(), [](const auto& a, const auto& b) {
        return std::make_pair(a.second->deadline, a.second->order) <
               std::make_pair(b.second->deadline, b.second->order);
    });
    for (auto& [key, query] : expired) {
        if (query->attempt < ATTEMPTS) {
            ++query->attempt;
            query->challenged = false;
            query->challenge.reset();
            query->phase = Phase::to_send;
            to_send_.push_back(key);
            continue;
        }
        settle_query(key, Measurement{}, step.settled);
    }
    std::vector<std::pair<Millis, std::string>> late;
    for (const auto& entry : lookups_) {
        if (entry.second.deadline <= now)
            late.emplace_back(Millis(static_cast<Millis::rep>(entry.second.order)), entry.first);
    }
    std::sort(late.begin(), late.end());
    for (const auto& entry : late) {
        lookups_.erase(entry.second);
        settle(entry.second, Measurement{});
        step.settled.push_back(entry.second);
    }
}

void Scheduler::look_up(const std::string& key, const ServerAddress& name, Millis now, Step& step) {
    lookups_[key] = Lookup{name, now + LOOKUP_TIMEOUT, queries_begun_++};
    step.actions.push_back(Action{Action::Kind::look_up, name, key, std::nullopt});
}

Scheduler::Begun Scheduler::begin(const std::string& key, const ServerAddress& destination,
                                  Millis now, bool send_now, Step& step) {
    const std::string target = destination.key();
    const auto under_way = in_flight_.find(target);
    if (under_way != in_flight_.end()) {
        auto& keys = under_way->second.keys;
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
        return Begun::joined;
    }
    if (asked_.count(target) != 0 && key != target) {
        // Asked in this round already, and settled: once per round per destination, however
        // many names lead to it.
        if (const auto kept = measurements_.find(target); kept != measurements_.end()) {
            settle(key, kept->second.measurement);
            step.settled.push_back(key);
            return Begun::borrowed;
        }
    }
    if (in_flight_.size() >= MAX_IN_FLIGHT)
        return Begun::waits;
    asked_.insert(target);
    Query& query = in_flight_[target];
    query.endpoint = destination;
    query.keys = {key};
    query.order = queries_begun_++;
    if (send_now && packet_allowed(now))
        step.actions.push_back(send(target, query, now));
    else
        to_send_.push_back(target);
    return Begun::started;
}

Action Scheduler::send(const std::string& key, Query& query, Millis now) {
    query.phase = Phase::waiting;
    query.sent = true;
    query.sent_at = now;
    query.deadline = now + REPLY_TIMEOUT;
    sent_times_.push_back(now);
    if (sent_times_.size() > MAX_PACKETS_PER_SECOND)
        sent_times_.pop_front();
    return Action{Action::Kind::send, query.endpoint, key, query.challenge};
}

Step Scheduler::poll() {
    const Millis now = clock_.now();
    Step step;
    expire(now, step);
    maybe_start_round(now);
    while (lookups_.size() < MAX_LOOKUPS && !names_waiting_.empty()) {
        const auto [key, name] = names_waiting_.front();
        names_waiting_.pop_front();
        look_up(key, name, now, step);
    }
    // Queries under way come first: finishing them frees their places; then the names that
    // have their addresses.
    while (packet_allowed(now)) {
        if (!to_send_.empty()) {
            const std::string key = to_send_.front();
            to_send_.pop_front();
            step.actions.push_back(send(key, in_flight_.at(key), now));
            continue;
        }
        if (in_flight_.size() >= MAX_IN_FLIGHT)
            break;
        if (!resolved_.empty()) {
            const auto [key, destination] = resolved_.front();
            resolved_.pop_front();
            begin(key, destination, now, true, step);
            continue;
        }
        const Record* next = next_unasked();
        if (next == nullptr)
            break;
        const ServerAddress endpoint = *next->endpoint;
        const std::string key = next->key;
        asked_.insert(key);
        advance_cursor();
        if (endpoint.kind == HostKind::name) {
            // Over the round's share of lookups a name waits for the next round.
            if (round_lookups_ >= MAX_LOOKUPS_PER_ROUND)
                continue;
            ++round_lookups_;
            if (lookups_.size() < MAX_LOOKUPS)
                look_up(key, endpoint, now, step);
            else
                names_waiting_.emplace_back(key, endpoint);
            continue;
        }
        if (begin(key, endpoint, now, true, step) == Begun::waits)
            resolved_.emplace_back(key, endpoint);
    }
    return step;
}

std::optional<Millis> Scheduler::next_wake() const {
    std::optional<Millis> wake;
    const auto consider = [&wake](Millis when) {
        if (!wake || when < *wake)
            wake = when;
    };
    for (const auto& entry : in_flight_) {
        if (entry.second.phase != Phase::to_send)
            consider(entry.second.deadline);
    }
    for (const auto& entry : lookups_)
        consider(entry.second.deadline);
    const bool has_new =
        in_flight_.size() < MAX_IN_FLIGHT && (!resolved_.empty() || next_unasked() != nullptr);
    if (!to_send_.empty() || has_new)
        consider(next_packet_time());
    if (list_waiting_ && (!round_open_ || round_exhausted()))
        consider(round_open_ ? round_started_ + ROUND_INTERVAL : Millis(0));
    return wake;
}

bool Scheduler::looked_up(const std::string& key, const std::optional<ServerAddress>& address) {
    if (lookups_.erase(key) == 0)
        return false;
    if (!address || address->kind == HostKind::name) {
        settle(key, Measurement{});
        return true;
    }
    // Joins a query under way, borrows a measurement of this round, or waits for its turn;
    // packets leave only from poll().
    Step step;
    const Begun begun = begin(key, *address, clock_.now(), false, step);
    if (begun == Begun::waits)
        resolved_.emplace_back(key, *address);
    return begun == Begun::borrowed;
}

std::vector<std::string> Scheduler::receive(const std::string& destination, const Reply& reply) {
    std::vector<std::string> settled;
    const auto it = in_flight_.find(destination);
    if (it == in_flight_.end() || !it->second.sent || reply.kind == ReplyKind::invalid)
        return settled;
    Query& query = it->second;
    if (reply.kind == ReplyKind::challenge) {
        // One challenge per attempt: a server that keeps asking gets no more packets for it.
        if (query.phase != Phase::waiting || query.challenged)
            return settled;
        query.challenged = true;
        query.challenge = reply.challenge;
        query.phase = Phase::to_send;
        to_send_.push_back(destination);
        return settled;
    }
    const auto elapsed = clock_.now() - query.sent_at;
    settle_query(
        destination,
        Measurement{true, static_cast<int>(std::max<Millis::rep>(0, elapsed.count())), reply.info},
        settled);
    return settled;
}

const Measurement* Scheduler::measurement(const std::string& key) const {
    const auto it = measurements_.find(key);
    return it == measurements_.end() ? nullptr : &it->second.measurement;
}

bool Scheduler::known(const std::string& key) const {
    return measurements_.count(key) != 0 || in_flight_.count(key) != 0 || lookups_.count(key) != 0;
}

} // namespace duskpine::query
