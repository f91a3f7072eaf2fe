/*
 * Decides which game servers are asked, in what order and how fast, and keeps what came of it; the
 * network work itself is the caller's. poll() returns a Step of packets and lookups to carry out,
 * the caller reports back through looked_up(), sent(), receive() and receive_players(), and
 * next_wake() tells when to poll again. A server taken from the watched ones or the list goes
 * through a lookup if it is a name, then into in_flight_ under its destination's key, and ends in
 * measurements_. Player queries share in_flight_, so a destination has one query at a time, of
 * either kind.
 */
#include "core/query/scheduler.h"

#include <algorithm>
#include <utility>

namespace duskpine::query {

// A steady clock, so a change of the system's time can't expire queries or stretch a round.
Millis SteadyClock::now() const {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

// Microseconds for round trips; deadlines and rounds use the coarser now().
Micros SteadyClock::now_precise() const {
    return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

void Scheduler::set_list(std::vector<std::string> addresses) {
    // Read before the move below empties the vector. The lambda owns the addresses from then on,
    // since record() fetches them later, one at a time.
    const std::size_t count = addresses.size();
    set_list(count, [list = std::move(addresses)](std::size_t i) { return list[i]; });
}

// Replaces the list but keeps the measurements. A round that covers the list goes on with the new
// one from its start, passing over keys in asked_, and list_waiting_ also has the next round ask
// it.
void Scheduler::set_list(std::size_t count, Addresses address_of) {
    address_of_ = std::move(address_of);
    count_ = count;
    // Records are cached by position, and the positions now mean other servers.
    records_.clear();
    // Both ends of the view are cut to the new length, so next_unasked() can't reach past a list
    // that became shorter.
    near_first_ = std::min(near_first_, count_);
    near_last_ = std::min(near_last_, count_);
    list_waiting_ = true;
    // A round of the watched servers alone goes on without the new list.
    if (round_open_ && !round_lists_) {
        // At the end the list counts as walked, so round_exhausted() can let this round finish and
        // the next one take up the list.
        cursor_ = count_;
        return;
    }
    cursor_ = 0;
    advance_cursor();
}

// Entries are compared by canonical key, so "Example.com" and "example.com:27015" are watched
// once. Unreadable, refused and repeated keys take no place under MAX_WATCHED. An open round picks
// up new entries by itself, as next_unasked() looks here first.
void Scheduler::set_watched(const std::vector<std::string>& keys) {
    watched_.clear();
    for (const std::string& key : keys) {
        if (watched_.size() >= MAX_WATCHED)
            break;
        auto endpoint = parse_address(key);
        if (!endpoint || (allowed_ && !allowed_(*endpoint)))
            continue;
        Record entry;
        entry.read = true;
        // The key is taken before the endpoint is moved away in the next line.
        entry.key = endpoint->key();
        entry.endpoint = std::move(endpoint);
        const bool twice = std::any_of(watched_.begin(), watched_.end(),
                                       [&](const Record& other) { return other.key == entry.key; });
        if (!twice)
            watched_.push_back(std::move(entry));
    }
}

// Replaces the whole set of servers whose players are wanted. A query under way for a dropped
// server isn't cancelled; settle_players() leaves its result out.
void Scheduler::set_players_asked(const std::vector<std::string>& keys) {
    std::unordered_map<std::string, Asked> asked;
    for (const std::string& key : keys) {
        if (asked.size() >= MAX_PLAYER_SERVERS)
            break;
        const auto endpoint = parse_address(key);
        if (!endpoint || (allowed_ && !allowed_(*endpoint)))
            continue;
        const std::string canonical = endpoint->key();
        // A server asked already keeps its pace: asking again can't make it sooner.
        const auto kept = players_asked_.find(canonical);
        asked.emplace(canonical, kept != players_asked_.end() ? kept->second : Asked{});
    }
    players_asked_ = std::move(asked);
    // A player list is kept only while its server is asked for, so players() gives null for a
    // dropped one.
    for (auto it = player_lists_.begin(); it != player_lists_.end();)
        it = players_asked_.count(it->first) == 0 ? player_lists_.erase(it) : std::next(it);
}

// Each cached record holds the filter's verdict on its address, so the records have to be read
// again under the new one.
void Scheduler::set_filter(std::function<bool(const ServerAddress&)> allowed) {
    allowed_ = std::move(allowed);
    records_.clear();
}

// Reads an address on its first use and remembers the outcome, failure included, so a long list is
// parsed only as far as it is walked. Null means the entry can't be asked: it is empty, unreadable
// or refused by the filter.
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

// Sets the half-open range of rows that are asked ahead of the cursor, even past MAX_LISTED.
// Out-of-range values shrink instead of failing: with 100 servers, 120 to 130 becomes 100 to 100,
// an empty view. A last before first is empty too.
void Scheduler::set_near_view(std::size_t first, std::size_t last) {
    near_first_ = std::min(first, count_);
    near_last_ = std::min({last, count_, near_first_ + MAX_NEAR_VIEW});
    near_last_ = std::max(near_last_, near_first_);
}

// A sliding window: sent_times_ holds the latest MAX_PACKETS_PER_SECOND sends, and one more may
// leave once the oldest of them is a full second back.
bool Scheduler::packet_allowed(Millis now) const {
    return sent_times_.size() < MAX_PACKETS_PER_SECOND ||
           now - sent_times_.front() >= Millis(1'000);
}

// The same rule as packet_allowed(), given as a time; zero stands for at once.
Millis Scheduler::next_packet_time() const {
    return sent_times_.size() < MAX_PACKETS_PER_SECOND ? Millis(0)
                                                       : sent_times_.front() + Millis(1'000);
}

// Leaves the cursor on an entry that can be asked or at the end of the list. next_unasked() takes
// the entry there without looking into asked_ again, so this has to run after the list or asked_
// is renewed and after poll() picks a server.
void Scheduler::advance_cursor() {
    const std::size_t end = std::min(count_, MAX_LISTED);
    while (cursor_ < end) {
        const Record* entry = record(cursor_);
        if (entry && asked_.count(entry->key) == 0)
            break;
        ++cursor_;
    }
}

// Picks by priority: watched servers, then the rows in view, then the list from the cursor on. It
// marks nothing, so the caller must put the key into asked_ or get the same server again.
const Scheduler::Record* Scheduler::next_unasked() const {
    if (!round_open_)
        return nullptr;
    for (const Record& entry : watched_) {
        if (asked_.count(entry.key) == 0)
            return &entry;
    }
    if (!round_lists_)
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

// Means that nothing is left to begin; queries of the round may still be waiting for replies.
bool Scheduler::round_exhausted() const {
    return cursor_ >= std::min(count_, MAX_LISTED) && next_unasked() == nullptr;
}

// A round starts when there is a new list or a watched server, and an open one must first be
// exhausted and at least ROUND_INTERVAL old. A list that stays the same is therefore not asked
// again in later rounds, while watched servers are.
void Scheduler::maybe_start_round(Millis now) {
    if (!list_waiting_ && watched_.empty())
        return;
    if (round_open_ && (!round_exhausted() || now - round_started_ < ROUND_INTERVAL))
        return;
    round_open_ = true;
    round_started_ = now;
    // Without a new list, a round asks the watched servers alone, and keeps every measurement.
    round_lists_ = list_waiting_;
    if (round_lists_) {
        list_waiting_ = false;
        // Measurements carry the number of the round they were settled in. With round_ now 5,
        // those of round 4 stay and those of round 3 or before go. Rounds of watched servers alone
        // don't count up, so they age nothing.
        ++round_;
        // A measurement lasts while its server is asked: one not asked in the round that just
        // ended has left the list (or the view), so a list that changes every time can't make
        // the kept ones grow without end.
        for (auto it = measurements_.begin(); it != measurements_.end();)
            it = it->second.round + 1 < round_ ? measurements_.erase(it) : std::next(it);
        // Where a name leads is forgotten together with its measurement.
        for (auto it = led_to_.begin(); it != led_to_.end();)
            it = measurements_.count(it->first) == 0 ? led_to_.erase(it) : std::next(it);
    }
    // Clearing makes every server due again, so the loops below must put back those still on their
    // way at whatever stage: in flight, in a lookup, waiting for one, resolved or held. A stage
    // left out would have its servers begun twice.
    asked_.clear();
    // A query still under way answers for this round too, and so do lookups; a player query
    // answers for no info.
    for (const auto& entry : in_flight_) {
        if (entry.second.players)
            continue;
        asked_.insert(entry.first);
        // The names that joined the query count as asked along with its destination.
        asked_.insert(entry.second.keys.begin(), entry.second.keys.end());
    }
    for (const auto& entry : lookups_)
        asked_.insert(entry.first);
    for (const auto& entry : names_waiting_)
        asked_.insert(entry.first);
    for (const auto& entry : resolved_)
        asked_.insert(entry.first);
    for (const auto& entry : held_) {
        for (const auto& waiting : entry.second)
            asked_.insert(waiting.first);
    }
    // Lookups carried over use up part of this round's share.
    round_lookups_ = lookups_.size() + names_waiting_.size();
    if (!round_lists_) {
        cursor_ = count_;
        return;
    }
    cursor_ = 0;
    advance_cursor();
}

// Replaces an earlier result, even an answered one by silence, and stamps it with the round that
// the clean-up in maybe_start_round() compares.
void Scheduler::settle(const std::string& key, const Measurement& result) {
    measurements_[key] = Kept{result, round_};
}

// Ends a query with one result for every key that joined it, whether an answer came or the
// attempts ran out. An unknown destination is ignored, and a player query is passed on to
// settle_players() as unanswered.
void Scheduler::settle_query(const std::string& destination, const Measurement& result,
                             std::vector<std::string>& settled) {
    const auto it = in_flight_.find(destination);
    if (it == in_flight_.end())
        return;
    if (it->second.players) {
        settle_players(destination, PlayerList{}, settled);
        return;
    }
    // Moved out first, because erasing the query destroys its keys.
    const std::vector<std::string> keys = std::move(it->second.keys);
    in_flight_.erase(it);
    // The query can be queued again at this point, as when the reply to a first attempt arrives
    // while the second waits to leave. A key left in to_send_ would make in_flight_.at() throw in
    // poll().
    to_send_.erase(std::remove(to_send_.begin(), to_send_.end(), destination), to_send_.end());
    // The destination's own measurement, which a name that leads there later in the round
    // borrows, whether or not the list names the address itself.
    settle(destination, result);
    for (const std::string& key : keys) {
        settle(key, result);
        settled.push_back(key);
    }
}

// Ends a player query, answered or not, and frees its destination for the info queries held behind
// it.
void Scheduler::settle_players(const std::string& destination, const PlayerList& result,
                               std::vector<std::string>& settled) {
    const auto it = in_flight_.find(destination);
    if (it == in_flight_.end() || !it->second.players)
        return;
    const std::vector<std::string> keys = std::move(it->second.keys);
    in_flight_.erase(it);
    to_send_.erase(std::remove(to_send_.begin(), to_send_.end(), destination), to_send_.end());
    for (const std::string& key : keys) {
        if (players_asked_.count(key) == 0)
            continue; // no longer asked: the list has no one to go to
        player_lists_[key] = result;
        settled.push_back(key);
    }
    // The info queries that waited for the destination get their turn first.
    if (const auto waiting = held_.find(destination); waiting != held_.end()) {
        // Put in front as one range, so the held queries keep their own order.
        resolved_.insert(resolved_.begin(), waiting->second.begin(), waiting->second.end());
        held_.erase(waiting);
    }
}

// An address is its own destination. A name is found only through led_to_, which begin() fills
// after a lookup; until then there is nothing to ask, and no lookup is started for players alone.
std::optional<ServerAddress> Scheduler::player_destination(const std::string& key) const {
    auto endpoint = parse_address(key);
    if (!endpoint || endpoint->kind != HostKind::name)
        return endpoint;
    const auto led = led_to_.find(key);
    if (led == led_to_.end())
        return std::nullopt;
    return led->second;
}

void Scheduler::begin_player_queries(Millis now, Step& step) {
    // In the order of their keys, so that equal times are taken alike every time.
    std::vector<std::string> due;
    for (const auto& entry : players_asked_) {
        if (entry.second.next <= now)
            due.push_back(entry.first);
    }
    std::sort(due.begin(), due.end());
    for (const std::string& key : due) {
        // Stopping here loses nothing: the keys not reached keep their time and are still due at
        // the next poll.
        if (!packet_allowed(now) || in_flight_.size() >= MAX_IN_FLIGHT)
            return;
        const auto destination = player_destination(key);
        if (!destination)
            continue;
        const std::string target = destination->key();
        const auto under_way = in_flight_.find(target);
        if (under_way != in_flight_.end()) {
            // Another key's player query to the same place answers for this one too; an info
            // query there is waited for.
            auto& keys = under_way->second.keys;
            if (under_way->second.players && std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
            continue;
        }
        // The pace runs from the start of the query, not from its answer, so a silent server isn't
        // asked sooner than one that replies.
        players_asked_[key].next = now + PLAYER_INTERVAL;
        Query& query = in_flight_[target];
        query.endpoint = *destination;
        query.keys = {key};
        query.players = true;
        query.order = queries_begun_++;
        step.actions.push_back(send(target, query, now));
    }
}

// Deals with the deadlines that have passed. A query with attempts left goes back to to_send_,
// where the retry keeps to the packet pace; others settle as unanswered, and so do late lookups.
// The expired ones are collected first, since settling erases from in_flight_ and would upset a
// loop over it.
void Scheduler::expire(Millis now, Step& step) {
    std::vector<std::pair<std::string, Query*>> expired;
    for (auto& entry : in_flight_) {
        Query& query = entry.second;
        if (query.phase == Phase::waiting && query.deadline <= now)
            expired.emplace_back(entry.first, &query);
    }
    // Earliest deadline first, then the order of beginning, so the outcome doesn't hang on the
    // order inside the table.
    std::sort(expired.begin(), expired.end(), [](const auto& a, const auto& b) {
        return std::make_pair(a.second->deadline, a.second->order) <
               std::make_pair(b.second->deadline, b.second->order);
    });
    for (auto& [key, query] : expired) {
        if (query->attempt < ATTEMPTS) {
            ++query->attempt;
            // The new attempt starts as a plain request without the old challenge, and may be
            // challenged once itself.
            query->challenged = false;
            query->challenge.reset();
            query->phase = Phase::to_send;
            to_send_.push_back(key);
            continue;
        }
        if (query->players)
            settle_players(key, PlayerList{}, step.players_settled);
        else
            settle_query(key, Measurement{}, step.settled);
    }
    std::vector<std::pair<Millis, std::string>> late;
    for (const auto& entry : lookups_) {
        // The Millis here is no time: it carries the lookup's running number, so that late lookups
        // settle in the order they were begun.
        if (entry.second.deadline <= now)
            late.emplace_back(Millis(static_cast<Millis::rep>(entry.second.order)), entry.first);
    }
    std::sort(late.begin(), late.end());
    for (const auto& entry : late) {
        // With the entry gone, an address that still arrives is turned away by looked_up().
        lookups_.erase(entry.second);
        settle(entry.second, Measurement{});
        step.settled.push_back(entry.second);
    }
}

// Lookups draw their order from the same counter as queries. The limit of MAX_LOOKUPS is the
// caller's to check.
void Scheduler::look_up(const std::string& key, const ServerAddress& name, Millis now, Step& step) {
    lookups_[key] = Lookup{name, now + LOOKUP_TIMEOUT, queries_begun_++};
    step.actions.push_back(Action{Action::Kind::look_up, name, key, std::nullopt});
}

// Finds the cheapest way to an info result for a key whose address is known: wait behind a player
// query, join an info query, borrow a measurement, or start a query of its own. On waits the key
// has been stored nowhere and the caller must put it into resolved_; in the other cases it is
// taken care of.
Scheduler::Begun Scheduler::begin(const std::string& key, const ServerAddress& destination,
                                  Millis now, bool send_now, Step& step) {
    const std::string target = destination.key();
    // The two differ when the key is a name. Noted before any return below, so that a player query
    // can find the place in each case.
    if (key != target && destination.kind != HostKind::name)
        led_to_[key] = destination;
    const auto under_way = in_flight_.find(target);
    if (under_way != in_flight_.end() && under_way->second.players) {
        // settle_players() moves these into resolved_ when the player query ends.
        held_[target].emplace_back(key, destination);
        return Begun::busy;
    }
    if (under_way != in_flight_.end()) {
        auto& keys = under_way->second.keys;
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
        return Begun::joined;
    }
    // A key that is its own destination is left out, because poll() has put it into asked_ just
    // before and it would wrongly look settled.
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
    // looked_up() passes false because it has no Step to hand out. The query then takes its place
    // in in_flight_ now and its packet leaves at a later poll.
    if (send_now && packet_allowed(now))
        step.actions.push_back(send(target, query, now));
    else
        to_send_.push_back(target);
    return Begun::started;
}

// Makes the action and does the bookkeeping for it: the deadline starts and the packet enters the
// pace window. Callers check packet_allowed() first. The precise time is provisional until sent()
// corrects it, and it starts anew with every packet, so after a challenge the round trip covers
// the second request only.
Action Scheduler::send(const std::string& key, Query& query, Millis now) {
    query.phase = Phase::waiting;
    query.sent = true;
    query.sent_precise = clock_.now_precise();
    query.deadline = now + REPLY_TIMEOUT;
    sent_times_.push_back(now);
    // Holding exactly the window's size is what lets packet_allowed() judge by the front entry
    // alone.
    if (sent_times_.size() > MAX_PACKETS_PER_SECOND)
        sent_times_.pop_front();
    return Action{query.players ? Action::Kind::send_players : Action::Kind::send, query.endpoint,
                  key, query.challenge};
}

// One step of the schedule, with a single time for all of it. Expiry comes first because it frees
// places and queues retries; then a round may start, and only then are lookups and packets given
// out.
Step Scheduler::poll() {
    const Millis now = clock_.now();
    Step step;
    expire(now, step);
    maybe_start_round(now);
    while (lookups_.size() < MAX_LOOKUPS && !names_waiting_.empty()) {
        // A copy, as pop_front() destroys the entry.
        const auto [key, name] = names_waiting_.front();
        names_waiting_.pop_front();
        look_up(key, name, now, step);
    }
    // Queries under way come first: finishing them frees their places; then the player lists
    // asked for, and the names that have their addresses.
    bool players_begun = false;
    while (packet_allowed(now)) {
        if (!to_send_.empty()) {
            const std::string key = to_send_.front();
            to_send_.pop_front();
            step.actions.push_back(send(key, in_flight_.at(key), now));
            continue;
        }
        if (!players_begun) {
            // Player queries get one pass per poll. They may have used up the pace, so the loop
            // condition is tested again before anything else.
            players_begun = true;
            begin_player_queries(now, step);
            continue;
        }
        // Only new queries need a place. Retries and answers to challenges already hold one, which
        // is why to_send_ is served above this check.
        if (in_flight_.size() >= MAX_IN_FLIGHT)
            break;
        if (!resolved_.empty()) {
            const auto [key, destination] = resolved_.front();
            resolved_.pop_front();
            // A place is free, as checked above, so begin() can't return waits here and the key
            // isn't lost.
            begin(key, destination, now, true, step);
            continue;
        }
        const Record* next = next_unasked();
        if (next == nullptr)
            break;
        // Copied, because next points into the cached records and advance_cursor() may read more
        // of them.
        const ServerAddress endpoint = *next->endpoint;
        const std::string key = next->key;
        // Marked before the cursor moves, so that it steps past this server.
        asked_.insert(key);
        advance_cursor();
        if (endpoint.kind == HostKind::name) {
            // Over the round's share of lookups a name waits for the next round.
            if (round_lookups_ >= MAX_LOOKUPS_PER_ROUND)
                continue;
            // Counts names that only queue for a lookup as well as those whose lookup starts now.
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

// Gives the earliest time at which poll() would have something to do, or nothing if only an
// outside event can bring work. It mirrors the conditions in poll(): a new reason to act there
// needs its counterpart here, or the caller sleeps through it.
std::optional<Millis> Scheduler::next_wake() const {
    std::optional<Millis> wake;
    const auto consider = [&wake](Millis when) {
        if (!wake || when < *wake)
            wake = when;
    };
    for (const auto& entry : in_flight_) {
        // A queued query has no running deadline; the next packet time below covers it.
        if (entry.second.phase != Phase::to_send)
            consider(entry.second.deadline);
    }
    for (const auto& entry : lookups_)
        consider(entry.second.deadline);
    // With all places taken new work can't begin, and the deadline of a query in flight brings the
    // wake instead.
    const bool has_new =
        in_flight_.size() < MAX_IN_FLIGHT && (!resolved_.empty() || next_unasked() != nullptr);
    if (!to_send_.empty() || has_new)
        consider(next_packet_time());
    // With no round open the next can start at once; otherwise it waits out the interval.
    if ((list_waiting_ || !watched_.empty()) && (!round_open_ || round_exhausted()))
        consider(round_open_ ? round_started_ + ROUND_INTERVAL : Millis(0));
    // A player query waits for its time, the pace and a place; one whose destination is busy
    // is begun when that query ends, which brings its own wake.
    for (const auto& entry : players_asked_) {
        const auto destination = player_destination(entry.first);
        if (!destination || in_flight_.count(destination->key()) != 0 ||
            in_flight_.size() >= MAX_IN_FLIGHT)
            continue;
        // Both must be reached: a query due at 5000 ms while the pace opens at 5200 ms wakes at
        // 5200.
        consider(std::max(entry.second.next, next_packet_time()));
    }
    return wake;
}

// Takes the result of a lookup. True means the key has its measurement now, either unanswered
// because the name led nowhere or borrowed from its destination; false means that a query is still
// to bring it, or that no such lookup was waiting.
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
    // The local step is dropped: with send_now false it holds no packets, and a borrowed key is
    // reported by this return value.
    return begun == Begun::borrowed;
}

// Replaces the provisional time from send() with the moment the packet really left. Reports for a
// query that has ended or is queued again are ignored.
void Scheduler::sent(const std::string& destination, Micros at) {
    const auto it = in_flight_.find(destination);
    if (it != in_flight_.end() && it->second.phase == Phase::waiting)
        it->second.sent_precise = at;
}

std::vector<std::string> Scheduler::receive(const std::string& destination, const Reply& reply) {
    return receive(destination, reply, clock_.now_precise());
}

// Takes a reply only if an info query to that destination has sent a packet. A query queued for
// its retry still accepts one, so a slow answer to the first attempt counts. Returns the keys that
// got their measurement, which are none for a challenge.
std::vector<std::string> Scheduler::receive(const std::string& destination, const Reply& reply,
                                            Micros received_at) {
    std::vector<std::string> settled;
    const auto it = in_flight_.find(destination);
    if (it == in_flight_.end() || !it->second.sent || it->second.players ||
        reply.kind == ReplyKind::invalid)
        return settled;
    Query& query = it->second;
    if (reply.kind == ReplyKind::challenge) {
        challenged(destination, query, reply.challenge);
        return settled;
    }
    // Whole milliseconds, the fraction dropped, as other query tools print them.
    const auto elapsed =
        std::chrono::duration_cast<Millis>(std::max(Micros(0), received_at - query.sent_precise));
    // Arrival before the noted sending time counts as 0, and 41,900 microseconds give 41.
    settle_query(destination, Measurement{true, static_cast<int>(elapsed.count()), reply.info},
                 settled);
    return settled;
}

bool Scheduler::challenged(const std::string& destination, Query& query,
                           const Challenge& challenge) {
    // One challenge per attempt: a server that keeps asking gets no more packets for it.
    if (query.phase != Phase::waiting || query.challenged)
        return false;
    // The request goes through to_send_ again, now with the challenge, so it keeps to the packet
    // pace. The attempt number stays as it was.
    query.challenged = true;
    query.challenge = challenge;
    query.phase = Phase::to_send;
    to_send_.push_back(destination);
    return true;
}

// The counterpart of receive() for player queries, with the same conditions and the same handling
// of a challenge.
std::vector<std::string> Scheduler::receive_players(const std::string& destination,
                                                    const PlayerReply& reply) {
    std::vector<std::string> settled;
    const auto it = in_flight_.find(destination);
    if (it == in_flight_.end() || !it->second.sent || !it->second.players ||
        reply.kind == ReplyKind::invalid || reply.kind == ReplyKind::info)
        return settled;
    if (reply.kind == ReplyKind::challenge) {
        challenged(destination, it->second, reply.challenge);
        return settled;
    }
    // Marked as answered, which tells an empty server from a silent one.
    settle_players(destination, PlayerList{true, reply.players}, settled);
    return settled;
}

// While this is true, receive() ignores replies from the destination and receive_players() takes
// them.
bool Scheduler::asks_players(const std::string& destination) const {
    const auto it = in_flight_.find(destination);
    return it != in_flight_.end() && it->second.players;
}

// Null until a player query for the key has settled. An unanswered one gives a list too, not null.
const PlayerList* Scheduler::players(const std::string& key) const {
    const auto it = player_lists_.find(key);
    return it == player_lists_.end() ? nullptr : &it->second;
}

// The last result stays readable while the server is asked again, as settle() replaces it only
// when that query ends.
const Measurement* Scheduler::measurement(const std::string& key) const {
    const auto it = measurements_.find(key);
    return it == measurements_.end() ? nullptr : &it->second.measurement;
}

bool Scheduler::known(const std::string& key) const {
    return measurements_.count(key) != 0 || in_flight_.count(key) != 0 || lookups_.count(key) != 0;
}

} // namespace duskpine::query
