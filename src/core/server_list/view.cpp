#include "core/server_list/view.h"

#include "base/text.h"
#include "base/whole_number.h"
#include "core/query/address.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace duskpine::server_list {

namespace {

// Latin letters with marks, by range, to what they are searched as.
struct Fold {
    char32_t first;
    char32_t last;
    const char* as;
};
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

const char* folded_letter(char32_t c) {
    for (const Fold& fold : FOLDS) {
        if (c < fold.first)
            return nullptr;
        if (c <= fold.last)
            return fold.as;
    }
    return nullptr;
}

bool combining_mark(char32_t c) {
    return c >= 0x0300 && c <= 0x036F;
}

std::optional<long long> count_of(const std::string& shown) {
    return read_whole_number(shown);
}

// Players and the most the server takes, from its own answer when there is one.
std::pair<std::optional<long long>, std::optional<long long>>
figures(std::optional<long long> players, std::optional<long long> max_players,
        std::optional<long long> answer_players, std::optional<long long> answer_max_players) {
    if (answer_players)
        return {answer_players, answer_max_players};
    return {players, max_players};
}

} // namespace

bool ViewChoices::operator==(const ViewChoices& other) const {
    return search == other.search && hide_full == other.hide_full &&
           hide_empty == other.hide_empty && favourites_only == other.favourites_only &&
           recent_only == other.recent_only && order == other.order;
}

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

std::string address_key(std::string_view address) {
    const auto endpoint = query::parse_address(address);
    return endpoint ? endpoint->key() : std::string();
}

ServerView::Facts ServerView::facts_of(const ServerRecord& record) {
    Facts facts;
    facts.key = address_key(record.address);
    facts.text = fold_for_search(record.name, SEARCHED_CHARACTERS);
    facts.text += '\n';
    facts.text += fold_for_search(record.map, SEARCHED_CHARACTERS);
    facts.text += '\n';
    facts.text += fold_for_search(record.address, SEARCHED_CHARACTERS);
    facts.players = count_of(record.players);
    facts.max_players = count_of(record.max_players);
    facts.online = record.online;
    return facts;
}

ServerView::Prepared ServerView::prepare(const std::vector<ServerRecord>& records) {
    Prepared prepared;
    prepared.listed.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        prepared.listed.push_back(facts_of(records[i]));
        if (!prepared.listed.back().key.empty())
            prepared.by_key[prepared.listed.back().key].push_back(i);
    }
    return prepared;
}

void ServerView::set_list(const std::vector<ServerRecord>& records) {
    Prepared prepared = prepare(records);
    set_list(prepared);
}

void ServerView::set_list(Prepared& prepared) {
    listed_.swap(prepared.listed);
    by_key_.swap(prepared.by_key);
}

void ServerView::set_answer(const std::string& key, const query::Measurement* answer) {
    const auto found = by_key_.find(key);
    if (found == by_key_.end())
        return;
    for (const std::size_t index : found->second) {
        Facts& facts = listed_[index];
        // Offline servers are never asked; an answer for one is an old one.
        if (!facts.online)
            continue;
        facts.answer_map.clear();
        facts.answer_players.reset();
        facts.answer_max_players.reset();
        facts.ping_ms.reset();
        if (answer && answer->answered) {
            facts.answer_map = fold_for_search(answer->info.map, SEARCHED_CHARACTERS);
            facts.answer_players = answer->info.players;
            facts.answer_max_players = answer->info.max_players;
            facts.ping_ms = answer->round_trip_ms;
        }
    }
}

void ServerView::set_marks(std::unordered_set<std::string> favourites,
                           std::vector<settings::RecentServer> recent) {
    favourites_ = std::move(favourites);
    recent_ = std::move(recent);
    recent_keys_.clear();
    unlisted_recent_.clear();
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        const ServerRecord record = recent_record(i);
        unlisted_recent_.push_back(facts_of(record));
        // Unknown rather than none: the list no longer says how many play there.
        unlisted_recent_.back().players.reset();
        unlisted_recent_.back().max_players.reset();
        if (!unlisted_recent_.back().key.empty())
            recent_keys_.insert(unlisted_recent_.back().key);
    }
}

ServerRecord ServerView::recent_record(std::size_t recent_index) const {
    const settings::RecentServer& recent = recent_.at(recent_index);
    ServerRecord record;
    record.address = recent.address;
    record.name = recent.name;
    record.map = std::string();
    record.online = false;
    return record;
}

bool ServerView::matches(const Facts& facts, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (facts.text.find(word) == std::string::npos &&
            facts.answer_map.find(word) == std::string::npos)
            return false;
    }
    return true;
}

bool ServerView::kept(const Facts& facts, const ViewChoices& choices,
                      const std::vector<std::string>& words) const {
    if (choices.hide_full || choices.hide_empty) {
        const auto [players, max_players] = figures(facts.players, facts.max_players,
                                                    facts.answer_players, facts.answer_max_players);
        // A most of 0 (or none) means the list doesn't know: never full.
        if (choices.hide_full && players && max_players && *max_players > 0 &&
            *players >= *max_players)
            return false;
        if (choices.hide_empty && players && *players == 0)
            return false;
    }
    if (choices.favourites_only && !favourite(facts.key))
        return false;
    if (choices.recent_only && (facts.key.empty() || !recent_keys_.count(facts.key)))
        return false;
    return matches(facts, words);
}

std::vector<ViewItem> ServerView::arrange(const ViewChoices& choices) const {
    std::vector<std::string> words;
    {
        const std::string folded = fold_for_search(choices.search, MAX_SEARCH_CHARACTERS);
        for (std::string& word : split(folded, " \t\n\r\f\v"))
            words.push_back(std::move(word));
    }

    std::vector<ViewItem> items;
    items.reserve(listed_.size());
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        if (kept(listed_[i], choices, words))
            items.push_back({i, true, static_cast<int>(i) + 1});
    }
    if (choices.recent_only) {
        // The ones the list no longer has follow, most recent first, as offline cards.
        for (std::size_t i = 0; i < unlisted_recent_.size(); ++i) {
            const Facts& facts = unlisted_recent_[i];
            if (!facts.key.empty() && !by_key_.count(facts.key) && kept(facts, choices, words))
                items.push_back({i, false, 0});
        }
    }

    if (choices.order == Order::ranking)
        return items;
    // Each card's sort value once, then one sort of plain numbers: the items are in the
    // service's order, so their index in `items` breaks every tie the service's way.
    std::vector<std::pair<long long, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Facts& facts =
            items[i].listed ? listed_[items[i].index] : unlisted_recent_[items[i].index];
        long long value = LLONG_MAX; // no answer, or a count that isn't known: last
        if (choices.order == Order::ping) {
            if (facts.ping_ms)
                value = *facts.ping_ms;
        } else {
            const auto players = figures(facts.players, facts.max_players, facts.answer_players,
                                         facts.answer_max_players)
                                     .first;
            if (players)
                value = *players == LLONG_MIN ? LLONG_MAX - 1 : -*players;
        }
        keyed.emplace_back(value, i);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<ViewItem> ordered;
    ordered.reserve(items.size());
    for (const auto& [value, i] : keyed)
        ordered.push_back(items[i]);
    return ordered;
}

} // namespace duskpine::server_list
