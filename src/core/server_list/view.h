#pragma once

// The player's own view of the service's list: a search, a few toggles and an order. It never
// changes the list: it answers which of its servers are shown and in which order, and each
// keeps its place in the service's ranking. Plain C++, so the rules are tested as tables.

#include "core/query/scheduler.h"
#include "core/server_list/document.h"
#include "core/settings/recent_servers.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

// A server's own answer as the view uses it: its map folded for the search, its figures.
struct ViewAnswer {
    std::string key; // the server it came from, so that two keys of one hash never mix
    bool answered = false;
    std::string map;
    long long players = 0;
    long long max_players = 0;
    int ping_ms = 0;
};
// Answers by the hash of their key (std::hash of the key's text).
using ViewAnswers = std::unordered_map<std::uint64_t, ViewAnswer>;

// Every listed server in the service's order, or the items to show; a whole list shown as the
// service orders it needs no item per server.
struct Arrangement {
    bool everything = false; // `items` is empty then
    std::vector<ViewItem> items;
};

// The order in which the query asks a list's servers: the shown ones in the view's order, then
// the rest in the list's. An index of `records` or more stands for a server that isn't asked.
std::vector<std::size_t> query_order(const std::vector<ViewItem>& items, std::size_t records);

// What the view knows of a list: each server's searchable text and numbers, prepared once per
// list so that a keystroke costs only the matching and the order.
class ServerView {
public:
    struct Marks;
    // What a worker needs to prepare and arrange a new list as this view would: read only and
    // shared, so that taking one costs the UI thread nothing per server.
    struct Snapshot {
        // Newest first; each layer is numbered, and a later one is never changed.
        std::vector<std::pair<std::uint64_t, std::shared_ptr<const ViewAnswers>>> answers;
        std::shared_ptr<const Marks> marks;
        ViewChoices choices;
    };
    // What set_list works out for a list, worked out apart so that a worker can do it: at
    // 100,000 servers it takes tens of milliseconds.
    struct Prepared {
        struct Fact {
            std::uint64_t key_hash = 0;
            std::uint32_t text_at = 0; // name, map and address, folded, a line each
            std::uint32_t key_at = 0;  // then the canonical address, to `end`
            std::uint32_t end = 0;
            std::int64_t players = 0; // the list's figures
            std::int64_t max_players = 0;
            std::uint8_t flags = 0;
        };
        std::vector<Fact> facts;
        std::string text;
        // The answers the list starts with, and the newest layer of the snapshot they cover.
        std::shared_ptr<const ViewAnswers> answers;
        std::uint64_t covers = 0;
        // The arrangement for the snapshot's choices and marks, when there was a snapshot.
        std::optional<Arrangement> arranged;
        std::vector<std::size_t> order; // query_order of it, unless it shows everything
        ViewChoices choices;
        std::shared_ptr<const Marks> marks;
    };
    static Prepared prepare(const std::vector<ServerRecord>& records);
    static Prepared prepare(const std::vector<ServerRecord>& records, const Snapshot& snapshot);

    ServerView();

    // A new list; the answers known for the old one are forgotten.
    void set_list(const std::vector<ServerRecord>& records);
    // The list `prepared` was worked out for, with the answers known when it was taken;
    // `prepared` is left holding the old one, to be freed wherever its holder likes.
    void set_list(Prepared& prepared);
    // A server's own answer (nullptr: none): its map is searched too, its players count for
    // full and empty, and its round trip orders by ping.
    void set_answer(std::string_view key, const query::Measurement* answer);
    // What a name or a map that the list left out is searched as: the text shown in its place.
    void set_absent_texts(std::string_view name, std::string_view map);
    // Answers which servers are favourites or recent.
    void set_marks(std::unordered_set<std::string> favourites,
                   std::vector<settings::RecentServer> recent);
    // For a worker; answers given since are kept apart from it.
    Snapshot snapshot(const ViewChoices& choices);
    // Whether answers came since `prepared` was taken from this view.
    bool answers_since_snapshot() const { return !fresh_.empty(); }
    // The arrangement `prepared` brought, when it still holds for `choices` and the marks.
    const Arrangement* arranged(const Prepared& prepared, const ViewChoices& choices) const;

    // The cards to show, in order.
    std::vector<ViewItem> arrange(const ViewChoices& choices) const;
    Arrangement arrangement(const ViewChoices& choices) const;
    // Whether `choices` show every listed server in the service's order.
    static bool shows_everything(const ViewChoices& choices);

    std::size_t size() const { return facts_.size(); }
    // The canonical address of the record at `index` (empty when it has none).
    std::string key(std::size_t index) const;
    // The first record of the list at the canonical address `key`, when the list has one. It
    // walks the list (no index is kept per server): for a menu, not for every record.
    std::optional<std::size_t> listed_index(std::string_view key) const;
    bool favourite(const std::string& key) const;
    const std::vector<settings::RecentServer>& recent() const;
    // The record shown for a recent server that isn't in the list: its old name, offline.
    ServerRecord recent_record(std::size_t recent_index) const;

private:
    using Fact = Prepared::Fact;
    struct Lookup;
    static Arrangement arrange_with(const std::vector<Fact>& facts, const std::string& text,
                                    const Marks& marks, const ViewChoices& choices,
                                    const Lookup& lookup);

    std::vector<Fact> facts_;
    std::string text_;
    std::shared_ptr<const Marks> marks_;
    // Answers given since the last snapshot, then the snapshots' layers, newest first.
    ViewAnswers fresh_;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const ViewAnswers>>> layers_;
    std::uint64_t next_layer_ = 1;
    std::string absent_name_; // folded
    std::string absent_map_;
};

} // namespace duskpine::server_list
