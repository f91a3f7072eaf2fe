/*
 * Turns each record of a list into a small fact: offsets into one shared folded text, plus numbers
 * and flags. It then filters and sorts those facts by the player's choices. prepare works from its
 * arguments alone, so it can run apart from the view; set_list swaps its result in. Answers from
 * servers gather in fresh_, and snapshot turns them into a numbered layer that isn't changed
 * afterwards, which lookups search newest first. Favourites and recent servers sit in a Marks
 * object that is replaced whole. arrange_with does the matching and ordering both for prepare and
 * for the live view.
 */
#include "core/server_list/view.h"

#include "base/text.h"
#include "base/whole_number.h"
#include "core/query/address.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <utility>

namespace duskpine::server_list {

namespace {

// Latin letters with marks, by range, to what they are searched as.
struct Fold {
    // Both ends belong to the range; a single letter has `first` equal to `last`.
    char32_t first;
    char32_t last;
    // Already lower case, since folded_letter's result goes to the output as it stands. It may be
    // two letters long.
    const char* as;
};
// The ranges must stay in ascending order without overlap, because folded_letter gives up at the
// first one that starts above its character.
constexpr Fold FOLDS[] = {
    {0x00C0, 0x00C5, "a"},  {0x00C6, 0x00C6, "ae"}, {0x00C7, 0x00C7, "c"},  {0x00C8, 0x00CB, "e"},
    {0x00CC, 0x00CF, "i"},  {0x00D0, 0x00D0, "d"},  {0x00D1, 0x00D1, "n"},  {0x00D2, 0x00D6, "o"},
    {0x00D8, 0x00D8, "o"},  {0x00D9, 0x00DC, "u"},  {0x00DD, 0x00DD, "y"},  {0x00DE, 0x00DE, "th"},
    {0x00DF, 0x00DF, "ss"}, {0x00E0, 0x00E5, "a"},  {0x00E6, 0x00E6, "ae"}, {0x00E7, 0x00E7, "c"},
    {0x00E8, 0x00EB, "e"},  {0x00EC, 0x00EF, "i"},  {0x00F0, 0x00F0, "d"},  {0x00F1, 0x00F1, "n"},
    {0x00F2, 0x00F6, "o"},  {0x00F8, 0x00F8, "o"},  {0x00F9, 0x00FC, "u"},  {0x00FD, 0x00FD, "y"},
    {0x00FE, 0x00FE, "th"}, {0x00FF, 0x00FF, "y"},  {0x0100, 0x0105, "a"},  {0x0106, 0x010D, "c"},
    {0x010E, 0x0111, "d"},  {0x0112, 0x011B, "e"},  {0x011C, 0x0123, "g"},  {0x0124, 0x0127, "h"},
    {0x0128, 0x0131, "i"},  {0x0132, 0x0133, "ij"}, {0x0134, 0x0135, "j"},  {0x0136, 0x0138, "k"},
    {0x0139, 0x0142, "l"},  {0x0143, 0x014B, "n"},  {0x014C, 0x0151, "o"},  {0x0152, 0x0153, "oe"},
    {0x0154, 0x0159, "r"},  {0x015A, 0x0161, "s"},  {0x0162, 0x0167, "t"},  {0x0168, 0x0173, "u"},
    {0x0174, 0x0175, "w"},  {0x0176, 0x0178, "y"},  {0x0179, 0x017E, "z"},  {0x017F, 0x017F, "s"},
};

// Returns nullptr for a character with no entry, which the caller then keeps unchanged. U+00D7
// lies in a gap: it is past 00D2-00D6 and below 00D8, so the walk ends there.
const char* folded_letter(char32_t c) {
    for (const Fold& fold : FOLDS) {
        if (c < fold.first)
            return nullptr;
        if (c <= fold.last)
            return fold.as;
    }
    return nullptr;
}

// Dropping these makes a letter followed by a separate accent match the plain letter: "e" and
// U+0301 fold to "e", as the single character U+00E9 does.
bool combining_mark(char32_t c) {
    return c >= 0x0300 && c <= 0x036F;
}

// Bits of Fact::flags, so each value must be a separate power of two that fits eight bits.
constexpr std::uint8_t ONLINE = 1;
// Without this bit the count is unknown, which the filters and the players order treat differently
// from a real 0.
constexpr std::uint8_t PLAYERS_KNOWN = 2;
constexpr std::uint8_t MAX_PLAYERS_KNOWN = 4;
// Searched as the text shown in its place (Marks).
constexpr std::uint8_t NAME_ABSENT = 8;
constexpr std::uint8_t MAP_ABSENT = 16;

// Two keys can share a hash, so whoever finds an entry by it has to compare the key's text too.
std::uint64_t hash_of(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

// A list's own figures for a record: read from the shown text, unknown when it isn't a number.
ServerView::Prepared::Fact fact_of(const ServerRecord& record, std::string& text) {
    // Appends the record's text to `text` and keeps only offsets, which stay right when the string
    // grows and moves. They are 32 bits wide: 100,000 records of 600 searched characters at 4
    // bytes take 240 MB, well within range.
    ServerView::Prepared::Fact fact;
    fact.text_at = static_cast<std::uint32_t>(text.size());
    text += fold_for_search(record.name, SEARCHED_CHARACTERS);
    // The line break keeps a match from running from the name into the map: search words are split
    // at white space, so none contains one.
    text += '\n';
    text += fold_for_search(record.map, SEARCHED_CHARACTERS);
    text += '\n';
    text += fold_for_search(record.address, SEARCHED_CHARACTERS);
    // Ends the searched text and starts the key, so the canonical address isn't itself searched. A
    // record without a valid address gets key_at equal to end.
    fact.key_at = static_cast<std::uint32_t>(text.size());
    text += address_key(record.address);
    fact.end = static_cast<std::uint32_t>(text.size());
    // Records without a key all get the hash of the empty text, so an empty key must be ruled out
    // before the hash is used.
    fact.key_hash = hash_of(std::string_view(text).substr(fact.key_at));
    if (const auto players = read_whole_number(record.players)) {
        fact.players = *players;
        fact.flags |= PLAYERS_KNOWN;
    }
    if (const auto max_players = read_whole_number(record.max_players)) {
        fact.max_players = *max_players;
        fact.flags |= MAX_PLAYERS_KNOWN;
    }
    if (record.online)
        fact.flags |= ONLINE;
    if (record.name_absent())
        fact.flags |= NAME_ABSENT;
    if (record.map_absent())
        fact.flags |= MAP_ABSENT;
    return fact;
}

// The result points into `text` and is good only until that string changes.
std::string_view key_in(const std::string& text, const ServerView::Prepared::Fact& fact) {
    return std::string_view(text).substr(fact.key_at, fact.end - fact.key_at);
}

std::string_view searched_in(const std::string& text, const ServerView::Prepared::Fact& fact) {
    return std::string_view(text).substr(fact.text_at, fact.key_at - fact.text_at);
}

// Layers of answers, newest first; past this many the two oldest are joined.
constexpr std::size_t MAX_LAYERS = 8;

} // namespace

// arranged relies on this to decide whether a prepared arrangement can be reused, so a new choice
// must be compared here as well, or a stale one would be shown.
bool ViewChoices::operator==(const ViewChoices& other) const {
    return search == other.search && hide_full == other.hide_full &&
           hide_empty == other.hide_empty && favourites_only == other.favourites_only &&
           recent_only == other.recent_only && order == other.order;
}

// `at` counts bytes and `read` counts characters. With a limit of 2, "São" is read as "S" and "ã"
// and gives "sa". The result can have more characters than were read, since "Æ" becomes two
// letters.
std::string fold_for_search(std::string_view text, std::size_t max_characters) {
    std::string out;
    out.reserve(std::min(text.size(), max_characters));
    std::size_t at = 0;
    for (std::size_t read = 0; at < text.size() && read < max_characters; ++read) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            out += ascii_lower(static_cast<char>(c));
            ++at;
            continue;
        }
        // next_code_point moves `at` on. Dropped bytes and marks still count as read, so the limit
        // bounds the work whatever the text holds.
        const std::optional<char32_t> code_point = next_code_point(text, at);
        if (!code_point || combining_mark(*code_point))
            continue;
        if (const char* as = folded_letter(*code_point))
            out += as;
        else
            append_utf8(out, *code_point);
    }
    return out;
}

// The empty result means "no server" throughout the view: such a record gets no answer and is
// never a favourite or a recent one.
std::string address_key(std::string_view address) {
    const auto endpoint = query::parse_address(address);
    return endpoint ? endpoint->key() : std::string();
}

// Once in marks_ an object isn't changed, since snapshots may share it. A change builds a new one,
// and the new pointer is what tells arranged that older work no longer holds.
struct ServerView::Marks {
    std::unordered_set<std::string> favourites;
    std::vector<settings::RecentServer> recent;
    // A recent server as an offline record of its own, for when the list no longer has it.
    std::vector<Fact> recent_facts;
    // The text that the offsets in recent_facts point into; the two must be copied and replaced
    // together.
    std::string recent_text;
    // Positions in `recent` by canonical address. It is a list because two entries written
    // differently can have the same address.
    std::unordered_map<std::string, std::vector<std::size_t>> recent_by_key;
    // Folded, what a name or a map that the list left out is searched as.
    std::string absent_name;
    std::string absent_map;
};

// Joins the view's unshared answers and the layers into one search. Either may be null, as when
// prepare has only layers to read.
struct ServerView::Lookup {
    const ViewAnswers* fresh = nullptr;
    const std::vector<std::pair<std::uint64_t, std::shared_ptr<const ViewAnswers>>>* layers =
        nullptr;

    // The newest answer for the server, answered or not; nullptr when none is known.
    const ViewAnswer* find(const Fact& fact, std::string_view key) const {
        // Three outcomes: std::nullopt sends the search on to an older layer, a pointer is the
        // answer, and nullptr means another key holds this hash, which ends the search with
        // nothing known.
        const auto in = [&](const ViewAnswers& answers) -> std::optional<const ViewAnswer*> {
            const auto found = answers.find(fact.key_hash);
            if (found == answers.end())
                return std::nullopt;
            return found->second.key == key ? &found->second : nullptr;
        };
        // The fresh answers are newer than any layer. An entry that says the server didn't answer
        // also ends the search, so an older success doesn't come back.
        if (fresh && !fresh->empty()) {
            if (const auto answer = in(*fresh))
                return *answer;
        }
        if (layers) {
            for (const auto& layer : *layers) {
                if (const auto answer = in(*layer.second))
                    return *answer;
            }
        }
        return nullptr;
    }
};

// With 3 records and the items record 2, an unlisted recent server and record 0, the order is 2,
// 3, 0, 1: the 3 is the placeholder, and record 1 follows as the one not shown.
std::vector<std::size_t> query_order(const std::vector<ViewItem>& items, std::size_t records) {
    // A recent server the list no longer has is offline: never asked.
    std::vector<std::size_t> order;
    order.reserve(records + items.size());
    std::vector<bool> shown(records, false);
    for (const ViewItem& item : items) {
        order.push_back(item.listed ? item.index : records);
        if (item.listed)
            shown[item.index] = true;
    }
    for (std::size_t i = 0; i < records; ++i) {
        if (!shown[i])
            order.push_back(i);
    }
    return order;
}

// marks_ is never null from here on, so the other methods use it without a check.
ServerView::ServerView() : marks_(std::make_shared<Marks>()) {}

ServerView::Prepared ServerView::prepare(const std::vector<ServerRecord>& records) {
    Prepared prepared;
    prepared.facts.reserve(records.size());
    // An estimate that spares most regrowth: the address counts twice, for its folded form and its
    // key, and 8 covers the separators and a little more. Text that needs more room just makes the
    // string grow.
    std::size_t room = 0;
    for (const ServerRecord& record : records)
        room += std::min(record.name.size() + record.map.size(), 2 * SEARCHED_CHARACTERS) +
                2 * std::min(record.address.size(), SEARCHED_CHARACTERS) + 8;
    prepared.text.reserve(room);
    for (const ServerRecord& record : records)
        prepared.facts.push_back(fact_of(record, prepared.text));
    prepared.text.shrink_to_fit();
    return prepared;
}

// Uses nothing of a live view, only the snapshot's shared, unchanging data. It gathers the known
// answers for the new records first, then arranges with just those.
ServerView::Prepared ServerView::prepare(const std::vector<ServerRecord>& records,
                                         const Snapshot& snapshot) {
    Prepared prepared = prepare(records);
    // The answers the new list's servers have, in one table: the list starts from them.
    auto answers = std::make_shared<ViewAnswers>();
    const Lookup known{nullptr, &snapshot.answers};
    for (const Fact& fact : prepared.facts) {
        const std::string_view key = key_in(prepared.text, fact);
        // Records at the same address share one entry, so the first one fills it and later ones
        // are skipped.
        if (!(fact.flags & ONLINE) || key.empty() || answers->count(fact.key_hash))
            continue;
        if (const ViewAnswer* answer = known.find(fact, key))
            answers->emplace(fact.key_hash, *answer);
    }
    // Layer numbers start at 1, so 0 says that the snapshot had no layers and none of the numbered
    // ones is covered.
    prepared.covers = snapshot.answers.empty() ? 0 : snapshot.answers.front().first;
    const std::vector<std::pair<std::uint64_t, std::shared_ptr<const ViewAnswers>>> layers = {
        {prepared.covers, answers}};
    static const Marks none;
    const Marks& marks = snapshot.marks ? *snapshot.marks : none;
    // The arrangement is worked out for the snapshot's choices and marks, which are stored beside
    // it below so that arranged can compare them later.
    prepared.arranged = arrange_with(prepared.facts, prepared.text, marks, snapshot.choices,
                                     Lookup{nullptr, &layers});
    if (!prepared.arranged->everything)
        prepared.order = query_order(prepared.arranged->items, records.size());
    prepared.answers = std::move(answers);
    prepared.choices = snapshot.choices;
    prepared.marks = snapshot.marks;
    return prepared;
}

// This Prepared brings no answers, so the inner call only swaps the list in. next_layer_ isn't
// reset, so a layer number is never given twice.
void ServerView::set_list(const std::vector<ServerRecord>& records) {
    Prepared prepared = prepare(records);
    set_list(prepared);
    fresh_.clear();
    layers_.clear();
}

// After the swap `prepared` holds the old facts and text, but its arrangement still belongs to the
// new list. fresh_ is left alone, as it holds answers the snapshot didn't have.
void ServerView::set_list(Prepared& prepared) {
    facts_.swap(prepared.facts);
    text_.swap(prepared.text);
    if (!prepared.answers)
        return;
    // The layers the list's answers were taken from are in them now; newer ones stay.
    layers_.erase(std::remove_if(layers_.begin(), layers_.end(),
                                 [&](const auto& layer) { return layer.first <= prepared.covers; }),
                  layers_.end());
    layers_.emplace_back(prepared.covers, prepared.answers);
}

// `key` has to be in the form address_key gives, or no record will match it.
void ServerView::set_answer(std::string_view key, const query::Measurement* answer) {
    if (key.empty())
        return;
    ViewAnswer& kept = fresh_[hash_of(key)];
    // Clears the figures of an earlier answer. When the server didn't answer, the entry stays with
    // `answered` false and hides any success in an older layer.
    kept = ViewAnswer();
    kept.key = std::string(key);
    if (answer && answer->answered) {
        kept.answered = true;
        // Folded once here, because the search compares it with words that are already folded.
        kept.map = fold_for_search(answer->info.map, SEARCHED_CHARACTERS);
        kept.players = answer->info.players;
        kept.max_players = answer->info.max_players;
        kept.ping_ms = answer->round_trip_ms;
    }
}

ServerView::Snapshot ServerView::snapshot(const ViewChoices& choices) {
    if (!fresh_.empty()) {
        // The new layer goes in front to keep the newest first. Without fresh answers no layer is
        // made, and the snapshot shares the existing ones.
        layers_.emplace(layers_.begin(), next_layer_++,
                        std::make_shared<const ViewAnswers>(std::move(fresh_)));
        // A moved-from map has no promised content, and answers_since_snapshot needs it empty.
        fresh_ = ViewAnswers();
    }
    if (layers_.size() > MAX_LAYERS) {
        // Only when lists keep failing to arrive: the two oldest become one.
        auto joined = std::make_shared<ViewAnswers>(*layers_.back().second);
        // With layers 9 to 1, layers 1 and 2 become one numbered 2. The join is made in a copy
        // because earlier snapshots may still be reading the old layers.
        layers_.pop_back();
        // After the pop the last layer is the newer of the two, so its answers overwrite those
        // copied from the oldest.
        for (const auto& [hash, answer] : *layers_.back().second)
            (*joined)[hash] = answer;
        layers_.back().second = std::move(joined);
    }
    // Copies shared pointers, not the answers themselves.
    return Snapshot{layers_, marks_, choices};
}

const Arrangement* ServerView::arranged(const Prepared& prepared,
                                        const ViewChoices& choices) const {
    // Marks are compared by pointer, so any call to set_marks or set_absent_texts rules the
    // arrangement out, even with equal content. Newer answers aren't checked here;
    // answers_since_snapshot tells of those. The result points into `prepared` and lasts no longer
    // than it.
    if (!prepared.arranged || prepared.choices != choices || prepared.marks != marks_)
        return nullptr;
    return &*prepared.arranged;
}

void ServerView::set_absent_texts(std::string_view name, std::string_view map) {
    // Kept in the view as well as in the marks, because set_marks builds its object from nothing
    // and has to carry these texts over.
    absent_name_ = fold_for_search(name, SEARCHED_CHARACTERS);
    absent_map_ = fold_for_search(map, SEARCHED_CHARACTERS);
    // Changes a copy, since a snapshot may hold the present marks. The recent facts stay right in
    // it because they are offsets and their text is copied too.
    auto marks = std::make_shared<Marks>(*marks_);
    marks->absent_name = absent_name_;
    marks->absent_map = absent_map_;
    marks_ = std::move(marks);
}

void ServerView::set_marks(std::unordered_set<std::string> favourites,
                           std::vector<settings::RecentServer> recent) {
    auto marks = std::make_shared<Marks>();
    marks->absent_name = absent_name_;
    marks->absent_map = absent_map_;
    marks->favourites = std::move(favourites);
    marks->recent = std::move(recent);
    for (std::size_t i = 0; i < marks->recent.size(); ++i) {
        ServerRecord record;
        record.address = marks->recent[i].address;
        record.name = marks->recent[i].name;
        record.map = std::string();
        // Recent servers go through the same preparation as listed ones, so arrange_with can match
        // both with one rule.
        Fact fact = fact_of(record, marks->recent_text);
        // Unknown rather than none: the list no longer says how many play there.
        fact.flags = 0;
        marks->recent_facts.push_back(fact);
        // Points into recent_text, which the next turn of the loop appends to, so the map below
        // stores its own copy.
        const std::string_view key = key_in(marks->recent_text, fact);
        if (!key.empty())
            marks->recent_by_key[std::string(key)].push_back(i);
    }
    marks_ = std::move(marks);
}

// An index past the end throws std::out_of_range.
std::string ServerView::key(std::size_t index) const {
    return std::string(key_in(text_, facts_.at(index)));
}

bool ServerView::favourite(const std::string& key) const {
    return !key.empty() && marks_->favourites.count(key);
}

// The reference is into the current marks, so don't hold it across set_marks or set_absent_texts,
// which replace them.
const std::vector<settings::RecentServer>& ServerView::recent() const {
    return marks_->recent;
}

std::optional<std::size_t> ServerView::listed_index(std::string_view key) const {
    if (key.empty())
        return std::nullopt;
    // The cheap hash comparison rules out most records; the text comparison then settles the
    // match. With several records at one address, the best ranked is returned.
    const std::uint64_t hash = hash_of(key);
    for (std::size_t i = 0; i < facts_.size(); ++i) {
        if (facts_[i].key_hash == hash && key_in(text_, facts_[i]) == key)
            return i;
    }
    return std::nullopt;
}

ServerRecord ServerView::recent_record(std::size_t recent_index) const {
    const settings::RecentServer& recent = marks_->recent.at(recent_index);
    ServerRecord record;
    record.address = recent.address;
    record.name = recent.name;
    // Marks the name as given even when it is empty, so the GUI's text for a missing name isn't
    // used. This agrees with the cleared flags in set_marks.
    record.name_given = true;
    // Not known: the list no longer says.
    record.map_given = true;
    record.online = false;
    return record;
}

bool ServerView::shows_everything(const ViewChoices& choices) {
    if (choices.hide_full || choices.hide_empty || choices.favourites_only || choices.recent_only ||
        choices.order != Order::ranking)
        return false;
    // Folds and splits the search exactly as arrange_with does, so a search that leaves no words
    // counts as no search in both.
    return split(fold_for_search(choices.search, MAX_SEARCH_CHARACTERS), " \t\n\r\f\v").empty();
}

namespace {

struct Figures {
    std::optional<long long> players;
    std::optional<long long> max_players;
};

// Players and the most the server takes, from its own answer when there is one.
Figures figures_of(const ServerView::Prepared::Fact& fact, const ViewAnswer* answer) {
    // Both figures come from the same source: an answer replaces the list's pair as a whole, so
    // one's count is never held against the other's limit.
    if (answer)
        return {answer->players, answer->max_players};
    Figures figures;
    if (fact.flags & PLAYERS_KNOWN)
        figures.players = fact.players;
    if (fact.flags & MAX_PLAYERS_KNOWN)
        figures.max_players = fact.max_players;
    return figures;
}

} // namespace

Arrangement ServerView::arrange_with(const std::vector<Fact>& facts, const std::string& text,
                                     const Marks& marks, const ViewChoices& choices,
                                     const Lookup& lookup) {
    Arrangement arrangement;
    // Leaves before any per-server work; whoever reads the result must check `everything` before
    // taking empty items to mean no matches.
    if (shows_everything(choices)) {
        arrangement.everything = true;
        return arrangement;
    }
    std::vector<std::string> words;
    for (std::string& word :
         split(fold_for_search(choices.search, MAX_SEARCH_CHARACTERS), " \t\n\r\f\v"))
        words.push_back(std::move(word));
    // Favourites and recent servers are told by key alone, so with just those filters in ranking
    // order the lookups are skipped.
    const bool needs_answers = !words.empty() || choices.hide_full || choices.hide_empty ||
                               choices.order != Order::ranking;

    // `answer` only when the server answered.
    const auto kept = [&](const Fact& fact, std::string_view key, std::string_view searched,
                          const ViewAnswer* answer) {
        if (choices.hide_full || choices.hide_empty) {
            // A count that isn't known passes both filters. A server with 60 of 60 is hidden as
            // full, one with 0 of 60 as empty.
            const auto [players, max_players] = figures_of(fact, answer);
            // A most of 0 (or none) means the list doesn't know: never full.
            if (choices.hide_full && players && max_players && *max_players > 0 &&
                *players >= *max_players)
                return false;
            if (choices.hide_empty && players && *players == 0)
                return false;
        }
        if (choices.favourites_only && (key.empty() || !marks.favourites.count(std::string(key))))
            return false;
        if (choices.recent_only && (key.empty() || !marks.recent_by_key.count(std::string(key))))
            return false;
        // Every word must be found, but each may be found in a different place: one in the name,
        // say, and another in the map the server itself reported.
        for (const std::string& word : words) {
            if (searched.find(word) == std::string_view::npos &&
                (!answer || answer->map.find(word) == std::string::npos) &&
                !((fact.flags & NAME_ABSENT) &&
                  marks.absent_name.find(word) != std::string::npos) &&
                !((fact.flags & MAP_ABSENT) && marks.absent_map.find(word) != std::string::npos))
                return false;
        }
        return true;
    };
    const auto answer_of = [&](const Fact& fact, std::string_view key) -> const ViewAnswer* {
        // Offline servers are never asked; an answer for one is an old one.
        if (!needs_answers || !(fact.flags & ONLINE) || key.empty())
            return nullptr;
        // An unanswered entry becomes nullptr here, so the figures fall back to the list's own and
        // the ping order puts the server last.
        const ViewAnswer* answer = lookup.find(fact, key);
        return answer && answer->answered ? answer : nullptr;
    };

    std::vector<ViewItem>& items = arrangement.items;
    std::vector<bool> recent_listed(marks.recent.size(), false);
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const Fact& fact = facts[i];
        const std::string_view key = key_in(text, fact);
        // Noted before the filters run. Otherwise a listed server that hide_full removes would
        // come back below as an offline card.
        if (choices.recent_only && !key.empty()) {
            if (const auto found = marks.recent_by_key.find(std::string(key));
                found != marks.recent_by_key.end()) {
                for (const std::size_t at : found->second)
                    recent_listed[at] = true;
            }
        }
        // The position is taken from the list, not from the cards shown, so filtering and sorting
        // don't renumber anything: index 4 stays place 5.
        if (kept(fact, key, searched_in(text, fact), answer_of(fact, key)))
            items.push_back({i, true, static_cast<int>(i) + 1});
    }
    if (choices.recent_only) {
        // The ones the list no longer has follow, most recent first, as offline cards.
        for (std::size_t i = 0; i < marks.recent_facts.size(); ++i) {
            const Fact& fact = marks.recent_facts[i];
            const std::string_view key = key_in(marks.recent_text, fact);
            // These have no answer and no known counts, so hide_full and hide_empty don't remove
            // them; favourites and the search words still apply.
            if (!key.empty() && !recent_listed[i] &&
                kept(fact, key, searched_in(marks.recent_text, fact), nullptr))
                items.push_back({i, false, 0});
        }
    }

    if (choices.order == Order::ranking)
        return arrangement;
    // Each card's sort value once, then one sort of plain numbers: the items are in the
    // service's order, so their index in `items` breaks every tie the service's way.
    std::vector<std::pair<long long, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        long long value = LLONG_MAX; // no answer, or a count that isn't known: last
        if (items[i].listed) {
            const Fact& fact = facts[items[i].index];
            const ViewAnswer* answer = answer_of(fact, key_in(text, fact));
            // The list has no round trip of its own, so an offline or unanswered server keeps the
            // last place.
            if (choices.order == Order::ping) {
                if (answer)
                    value = answer->ping_ms;
            } else if (const auto players = figures_of(fact, answer).players) {
                // Negated so that an ascending sort puts the most players first: 64 becomes -64
                // and comes before -10. The lowest long long can't be negated without overflow, so
                // it gets the value just before the unknown ones.
                value = *players == LLONG_MIN ? LLONG_MAX - 1 : -*players;
            }
        }
        keyed.emplace_back(value, i);
    }
    // Pairs compare by value, then by index. Since no two indexes are equal, the result is fully
    // determined without a stable sort.
    std::sort(keyed.begin(), keyed.end());
    std::vector<ViewItem> ordered;
    ordered.reserve(items.size());
    for (const auto& [value, i] : keyed)
        ordered.push_back(items[i]);
    items = std::move(ordered);
    return arrangement;
}

// Uses the live state, fresh answers included, so it can differ from an arrangement prepared from
// an earlier snapshot.
Arrangement ServerView::arrangement(const ViewChoices& choices) const {
    return arrange_with(facts_, text_, *marks_, choices, Lookup{&fresh_, &layers_});
}

std::vector<ViewItem> ServerView::arrange(const ViewChoices& choices) const {
    Arrangement arranged = arrangement(choices);
    if (!arranged.everything)
        return std::move(arranged.items);
    // Writes out the short form as one item per record, so callers of arrange needn't know about
    // `everything`.
    std::vector<ViewItem> items;
    items.reserve(facts_.size());
    for (std::size_t i = 0; i < facts_.size(); ++i)
        items.push_back({i, true, static_cast<int>(i) + 1});
    return items;
}

} // namespace duskpine::server_list
