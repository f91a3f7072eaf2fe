#pragma once

#include "core/query/a2s.h"
#include "core/query/address.h"
#include "core/query/measurement.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// When to ask which game server for its info or its players, so that a long or hostile list can
// never turn the launcher into a flood. The scheduler only decides; its owner sends the packets,
// looks names up, reads replies and keeps the timer (next_wake) that brings it back.
namespace duskpine::query {

using Millis = std::chrono::milliseconds;
using Micros = std::chrono::microseconds;

// A monotonic clock; the window passes a real one, tests a hand-moved one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Millis now() const = 0;
    // The same clock to the microsecond, for round trips: two whole-millisecond readings can
    // be up to a millisecond off their difference. A clock that moves by milliseconds keeps now.
    virtual Micros now_precise() const { return now(); }
};

// The system's monotonic clock.
class SteadyClock final : public Clock {
public:
    Millis now() const override;
    Micros now_precise() const override;
};

constexpr std::size_t MAX_IN_FLIGHT = 32;
constexpr std::size_t MAX_PACKETS_PER_SECOND = 100;
constexpr Millis ROUND_INTERVAL{10'000};
// Each attempt waits this long for its answer; the second attempt is the last.
constexpr Millis REPLY_TIMEOUT{1'500};
constexpr int ATTEMPTS = 2;
// A name that the resolver hasn't answered in this time counts as a server that didn't.
constexpr Millis LOOKUP_TIMEOUT{3'000};
// Names looked up at once, and in one round. A lookup holds no place in flight: names that
// hang can't keep the servers with addresses waiting.
constexpr std::size_t MAX_LOOKUPS = 8;
constexpr std::size_t MAX_LOOKUPS_PER_ROUND = 64;
// Only the list's first records are asked on their own; later ones when they come into view.
constexpr std::size_t MAX_LISTED = 1'000;
// At most this many records starting at the view's first one go ahead of the list's order.
constexpr std::size_t MAX_NEAR_VIEW = 256;
// A server's player list is asked at most this often, from the start of one query to the next.
constexpr Millis PLAYER_INTERVAL{5'000};
// Servers watched at once, and player lists asked at once: a handful the player chose.
constexpr std::size_t MAX_WATCHED = 5;
constexpr std::size_t MAX_PLAYER_SERVERS = 4;

// What a player query came to.
struct PlayerList {
    bool answered = false; // false: no answer after the retry
    std::vector<Player> players;
};

struct Action {
    // send: the info request; send_players: the player request.
    enum class Kind { look_up, send, send_players };
    Kind kind = Kind::send;
    // look_up: the name and the record's key. send: the destination, an address and port
    // whatever names led to it, and its key.
    ServerAddress endpoint;
    std::string key;                    // endpoint.key()
    std::optional<Challenge> challenge; // send only: the request carries it
};

struct Step {
    std::vector<Action> actions;
    std::vector<std::string> settled;         // keys that got a new measurement in this step
    std::vector<std::string> players_settled; // keys that got a new player list
};

class Scheduler {
public:
    explicit Scheduler(const Clock& clock) : clock_(clock) {}

    // The list's addresses in its order, one per record; empty for a record that is not to be
    // asked (offline, no address). A new list starts a new round as soon as the pacing allows;
    // until then the current round goes on over the new list. Addresses are read only when
    // their turn comes, so a long list costs little more than its copy.
    void set_list(std::vector<std::string> addresses);
    // The same for a list of `count` records whose addresses `address_of` gives by position:
    // nothing is copied or set up per record, so a list of 100,000 costs what one of ten does.
    using Addresses = std::function<std::string(std::size_t)>;
    void set_list(std::size_t count, Addresses address_of);
    // Servers for which `allowed` is false are never asked, as if they had no address.
    void set_filter(std::function<bool(const ServerAddress&)> allowed);
    // The records [first, last) of the list are near the view: their servers are asked first.
    void set_near_view(std::size_t first, std::size_t last);
    // Servers (keys, as key() writes them) asked first in every round, once each, with a round
    // of these alone every ROUND_INTERVAL while no new list starts one. At most MAX_WATCHED; the
    // rest, and keys that don't read as an address, are left out.
    void set_watched(const std::vector<std::string>& keys);
    // Servers whose player lists are asked while they are set, each at most every
    // PLAYER_INTERVAL, never while another query to the same destination is under way. At most
    // MAX_PLAYER_SERVERS. A name is asked at the address its last lookup gave, once it has one.
    void set_players_asked(const std::vector<std::string>& keys);

    // What to do now: packets to send and names to look up. Call it after every change and
    // when next_wake() comes.
    Step poll();
    // When poll() has something to do next, if ever.
    std::optional<Millis> next_wake() const;

    // A name lookup for a key of a look_up action ended, with the address to ask (its port is
    // the name's) or none. Returns true when that settled the key: no address is no answer,
    // and an address already measured in this round lends its measurement.
    bool looked_up(const std::string& key, const std::optional<ServerAddress>& address);
    // The packet of a send action to the destination left at `at` (the clock's now_precise),
    // taken as each packet goes out: one step's packets leave one after another, not at once.
    // Without it the round trip runs from the poll that gave the action.
    void sent(const std::string& destination, Micros at);
    // A reply read from exactly the address and port that the destination key names, read at
    // `received_at` (now_precise when not given). The round trip is counted in whole
    // milliseconds, the fraction dropped. Returns the keys that it gave a new measurement: the
    // address's own, and every name that led there.
    std::vector<std::string> receive(const std::string& destination, const Reply& reply);
    std::vector<std::string> receive(const std::string& destination, const Reply& reply,
                                     Micros received_at);
    // The same for a reply to a player query. Returns the keys it gave a new player list.
    std::vector<std::string> receive_players(const std::string& destination,
                                             const PlayerReply& reply);
    // Whether the query under way to the destination asks for its players (its replies are
    // read as player replies), rather than its info.
    bool asks_players(const std::string& destination) const;
    // The last player list of a server asked for it, while it is asked.
    const PlayerList* players(const std::string& key) const;

    // The last measurement of a server. It is kept across lists until a whole round has passed
    // without asking the server (it left the list, went offline, or is far from the view).
    const Measurement* measurement(const std::string& key) const;
    // Whether the server has a query or a lookup under way, or a measurement kept.
    bool known(const std::string& key) const;
    std::size_t in_flight() const { return in_flight_.size(); }
    std::size_t lookups() const { return lookups_.size(); }

private:
    enum class Phase { to_send, waiting };
    // One destination's query: the address asked, and the keys it answers for. A destination
    // has one query at a time, for its info or for its players.
    struct Query {
        ServerAddress endpoint;
        std::vector<std::string> keys;
        bool players = false;
        Phase phase = Phase::to_send;
        int attempt = 1;
        bool challenged = false; // this attempt has had its one challenge
        std::optional<Challenge> challenge;
        bool sent = false;
        Micros sent_precise{0}; // when this attempt's last packet left
        Millis deadline{0};
        std::size_t order = 0; // when it began, to keep equal deadlines in order
    };

    struct Lookup {
        ServerAddress endpoint;
        Millis deadline{0};
        std::size_t order = 0;
    };

    struct Record {
        bool read = false; // the address has been read (endpoint is set when it was usable)
        std::optional<ServerAddress> endpoint;
        std::string key;
    };
    struct Kept {
        Measurement measurement;
        std::size_t round = 0;
    };

    // The record at i with its address read, or nullptr when it isn't to be asked.
    const Record* record(std::size_t i) const;
    bool packet_allowed(Millis now) const;
    Millis next_packet_time() const;
    void expire(Millis now, Step& step);
    void maybe_start_round(Millis now);
    bool round_exhausted() const;
    const Record* next_unasked() const;
    // A challenge for the query under way; false when the query takes none now.
    bool challenged(const std::string& destination, Query& query, const Challenge& challenge);
    // Player queries whose time has come and whose destination is free.
    void begin_player_queries(Millis now, Step& step);
    std::optional<ServerAddress> player_destination(const std::string& key) const;
    void settle_players(const std::string& destination, const PlayerList& result,
                        std::vector<std::string>& settled);
    void advance_cursor();
    Action send(const std::string& key, Query& query, Millis now);
    void settle(const std::string& key, const Measurement& result);
    void settle_query(const std::string& destination, const Measurement& result,
                      std::vector<std::string>& settled);
    void look_up(const std::string& key, const ServerAddress& name, Millis now, Step& step);
    // Joins the query of the destination that key leads to, borrows its measurement of this
    // round, or starts it (its packet now when send_now and the pace allow, else queued); or
    // says it must wait for a place in flight, or for the destination's player query to end.
    enum class Begun { joined, borrowed, started, waits, busy };
    Begun begin(const std::string& key, const ServerAddress& destination, Millis now, bool send_now,
                Step& step);

    const Clock& clock_;
    Addresses address_of_;
    std::size_t count_ = 0;
    mutable std::unordered_map<std::size_t, Record> records_; // by position, read on first use
    std::function<bool(const ServerAddress&)> allowed_;
    std::size_t near_first_ = 0;
    std::size_t near_last_ = 0;

    std::vector<Record> watched_;
    struct Asked {
        Millis next{0}; // when its next player query may begin
    };
    std::unordered_map<std::string, Asked> players_asked_;     // by key
    std::unordered_map<std::string, PlayerList> player_lists_; // by key
    // Where names led in their last lookup, for their player queries.
    std::unordered_map<std::string, ServerAddress> led_to_;
    // Info queries held while their destination's player query is under way, by destination.
    std::unordered_map<std::string, std::vector<std::pair<std::string, ServerAddress>>> held_;

    bool round_open_ = false;
    bool round_lists_ = false;  // the round asks the list, not only the watched servers
    bool list_waiting_ = false; // a list arrived since the current round began
    Millis round_started_{0};
    std::size_t round_ = 0; // rounds over the list; measurements are kept by these
    std::unordered_set<std::string> asked_;
    std::size_t cursor_ = 0;

    std::unordered_map<std::string, Query> in_flight_; // by destination
    std::deque<std::string> to_send_; // in-flight queries whose next packet waits for the pace
    std::unordered_map<std::string, Lookup> lookups_;
    std::deque<std::pair<std::string, ServerAddress>> names_waiting_; // for a lookup place
    std::deque<std::pair<std::string, ServerAddress>> resolved_;      // for a place in flight
    std::size_t round_lookups_ = 0;
    std::deque<Millis> sent_times_; // the last MAX_PACKETS_PER_SECOND sends
    std::size_t queries_begun_ = 0;

    std::unordered_map<std::string, Kept> measurements_;
};

} // namespace duskpine::query
