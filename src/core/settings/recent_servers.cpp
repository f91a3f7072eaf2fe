/*
 * Keeps a short list of joined servers, newest first, and converts it to and from JSON. The order
 * comes from the order of add() calls, not from the times, which are only stored. Decoding
 * rebuilds the list through add(), so entries from the file obey the same rules as new ones.
 */
#include "core/settings/recent_servers.h"

#include "base/text.h"
#include "core/server_list/document.h"
#include "core/server_list/view.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace duskpine::settings {

bool RecentServers::add(std::string_view address, std::string_view name, std::int64_t time) {
    const std::string key = server_list::address_key(address);
    if (key.empty())
        return false;
    // Both sides are compared by canonical key, while the entry keeps its address as given, so two
    // spellings of one server still match.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&key](const RecentServer& entry) {
                                      return server_list::address_key(entry.address) == key;
                                  }),
                   entries_.end());
    std::string kept_name = server_list::cut_shown(name, MAX_RECENT_NAME_CHARACTERS);
    // The list's texts are UTF-8 already; anything else never reaches the file.
    if (!is_valid_utf8(kept_name))
        kept_name.clear();
    // The newest goes in front, so cutting the tail drops the oldest: an eleventh server makes 11
    // entries, and resize removes the last.
    entries_.insert(entries_.begin(), RecentServer{std::string(address), kept_name, time});
    if (entries_.size() > MAX_RECENT)
        entries_.resize(MAX_RECENT);
    return true;
}

std::string encode_recent(const RecentServers& recent) {
    nlohmann::json list = nlohmann::json::array();
    for (const RecentServer& entry : recent.entries())
        list.push_back({{"address", entry.address}, {"name", entry.name}, {"time", entry.time}});
    return nlohmann::json{{"recent", list}}.dump(1, ' ', true,
                                                 nlohmann::json::error_handler_t::replace) +
           "\n";
}

std::optional<RecentServers> decode_recent(std::string_view bytes) {
    if (bytes.size() > MAX_RECENT_BYTES || !is_valid_utf8(bytes))
        return std::nullopt;
    const auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto list = document.find("recent");
    if (list == document.end() || !list->is_array())
        return std::nullopt;
    // Read oldest first, so that add() leaves them in the file's order.
    std::vector<RecentServer> read;
    for (const nlohmann::json& entry : *list) {
        if (read.size() == MAX_RECENT)
            break;
        if (!entry.is_object())
            continue;
        const auto address = entry.find("address");
        const auto name = entry.find("name");
        const auto time = entry.find("time");
        // The end() tests come before each use of an iterator. A time with a fraction, such as
        // 1.5, is not an integer and drops just its own entry.
        if (address == entry.end() || !address->is_string() || name == entry.end() ||
            !name->is_string() || time == entry.end() || !time->is_number_integer())
            continue;
        read.push_back(
            {address->get<std::string>(), name->get<std::string>(), time->get<std::int64_t>()});
    }
    RecentServers recent;
    // add() puts each entry in front, so a file holding A, B, C is added as C, B, A and ends as A,
    // B, C. Of two entries for one server, the one nearer the top of the file wins, being added
    // last.
    for (auto entry = read.rbegin(); entry != read.rend(); ++entry)
        recent.add(entry->address, entry->name, entry->time);
    return recent;
}

} // namespace duskpine::settings
