/*
 * Keeps an ordered list of canonical addresses beside a set of the same keys, and converts the
 * list to and from JSON. The list gives the order, the set a quick membership test, so add and
 * remove must change both together.
 */
#include "core/settings/favourites.h"

#include "base/text.h"
#include "core/server_list/view.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace duskpine::settings {

bool Favourites::add(std::string_view address) {
    std::string key = server_list::address_key(address);
    if (key.empty() || keys_.size() >= MAX_FAVOURITES || set_.count(key))
        return false;
    // The set takes its copy first, because the next line moves `key` away.
    set_.insert(key);
    keys_.push_back(std::move(key));
    return true;
}

bool Favourites::remove(std::string_view address) {
    const std::string key = server_list::address_key(address);
    if (key.empty() || set_.erase(key) == 0)
        return false;
    keys_.erase(std::find(keys_.begin(), keys_.end(), key));
    return true;
}

std::string encode_favourites(const Favourites& favourites) {
    // ensure_ascii: the file reads the same whatever a text editor takes it for.
    return nlohmann::json{{"favourites", favourites.keys()}}.dump(
               1, ' ', true, nlohmann::json::error_handler_t::replace) +
           "\n";
}

std::optional<Favourites> decode_favourites(std::string_view bytes) {
    if (bytes.size() > MAX_FAVOURITES_BYTES || !is_valid_utf8(bytes))
        return std::nullopt;
    const auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto list = document.find("favourites");
    if (list == document.end() || !list->is_array())
        return std::nullopt;
    Favourites favourites;
    // Going through add() gives entries from the file the same canonical form, duplicate check and
    // limit as newly starred ones; entries that aren't text are skipped, not fatal.
    for (const nlohmann::json& entry : *list) {
        if (entry.is_string())
            favourites.add(entry.get_ref<const std::string&>());
    }
    return favourites;
}

} // namespace duskpine::settings
