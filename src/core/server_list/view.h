#pragma once

// The player's own view of the service's list: a search, a few toggles and an order. It never
// changes the list: it answers which of its servers are shown and in which order, and each
// keeps its place in the service's ranking. Plain C++, so the rules are tested as tables.

#include "core/query/scheduler.h"
#include "core/server_list/document.h"
#include "core/settings/recent_servers.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace duskpine::server_list {

enum class Order {
    ranking, // the service's own order
    ping,    // lowest round trip first; servers that didn't answer last
    players, // most players first
};

// A search longer than this many characters is cut there.
inline constexpr std::size_t MAX_SEARCH_CHARACTERS = 100;
// Only this many characters of a name, map or address are searched: what a card shows.
inline constexpr std::size_t SEARCHED_CHARACTERS = 200;

struct ViewChoices {
    std::string search; // UTF-8, as typed
    bool hide_full = false;
    bool hide_empty = false;
    bool favourites_only = false;
    bool recent_only = false;
    Order order = Order::ranking;

    bool operator==(const ViewChoices& other) const;
    bool operator!=(const ViewChoices& other) const { return !(*this == other); }
};

// Text for matching: lower case, with the accents of Latin letters dropped (the Latin-1
// Supplement and Latin Extended-A: "São" -> "sao", "Æ" -> "ae", "ß" -> "ss") and combining
// marks removed. Other characters stay as they are; bytes that aren't UTF-8 are dropped.
// At most `max_characters` characters of `text` are read.
std::string fold_for_search(std::string_view text, std::size_t max_characters = SIZE_MAX);

// The canonical form of a server's address ("host:port"), or empty when it isn't an address.
std::string address_key(std::string_view address);

// One card of the view.
struct ViewItem {
    // The record's index in the list, or, for a recent server that isn't in the list, its
    // index in the recent list.
    std::size_t index = 0;
    bool listed = true;
    // The place in the service's ranking (from 1); 0 for a server that isn't in the list.
    int position = 0;

    bool operator==(const ViewItem& other) const {
        return index == other.index && listed == other.listed && position == other.position;
    }
};

// What the view knows of a list: each server's searchable text and numbers, prepared once per
// list so that a keystroke costs only the matching and the order.
class ServerView {
private:
    struct Facts;

public:
    // What set_list works out for a list, worked out apart so that a worker can do it: at
    // 100,000 servers it takes tens of milliseconds.
    struct Prepared {
        std::vector<Facts> listed;
        std::unordered_map<std::string, std::vector<std::size_t>> by_key;
    };
    static Prepared prepare(const std::vector<ServerRecord>& records);

    void set_list(const std::vector<ServerRecord>& records);
    // The list `prepared` was worked out for; `prepared` is left holding the old one, to be
    // freed wherever its holder likes.
    void set_list(Prepared& prepared);
    // A server's own answer (nullptr: none): its map is searched too, its players count for
    // full and empty, and its round trip orders by ping. Answers stay until the next list.
    void set_answer(const std::string& key, const query::Measurement* answer);
    // Answers which servers are favourites or recent.
    void set_marks(std::unordered_set<std::string> favourites,
                   std::vector<settings::RecentServer> recent);

    // The cards to show, in order.
    std::vector<ViewItem> arrange(const ViewChoices& choices) const;

    std::size_t size() const { return listed_.size(); }
    // The canonical address of the record at `index` (empty when it has none).
    const std::string& key(std::size_t index) const { return listed_.at(index).key; }
    bool favourite(const std::string& key) const { return !key.empty() && favourites_.count(key); }
    const std::vector<settings::RecentServer>& recent() const { return recent_; }
    // The record shown for a recent server that isn't in the list: its old name, offline.
    ServerRecord recent_record(std::size_t recent_index) const;

private:
    struct Facts {
        std::string key;
        std::string text; // name, map and address, folded, one line each
        std::string answer_map;
        std::optional<long long> players; // the list's figures
        std::optional<long long> max_players;
        std::optional<long long> answer_players; // the server's own, when it answered
        std::optional<long long> answer_max_players;
        std::optional<int> ping_ms;
        bool online = false;
    };
    static Facts facts_of(const ServerRecord& record);
    static bool matches(const Facts& facts, const std::vector<std::string>& words);
    bool kept(const Facts& facts, const ViewChoices& choices,
              const std::vector<std::string>& words) const;

    std::vector<Facts> listed_;
    std::vector<Facts> unlisted_recent_; // one per recent server, used only when not listed
    std::unordered_map<std::string, std::vector<std::size_t>> by_key_;
    std::unordered_set<std::string> favourites_;
    std::vector<settings::RecentServer> recent_;
    std::unordered_set<std::string> recent_keys_;
};

} // namespace duskpine::server_list
