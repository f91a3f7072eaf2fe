#pragma once

// The player's favourite servers, kept by canonical address in favourites.json:
// `{"favourites": ["host:port", ...]}` in the order they were starred. A favourite that drops
// out of the list stays one and shows again when it returns.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace duskpine::settings {

inline constexpr const char* FAVOURITES_FILE_NAME = "favourites.json";
inline constexpr std::size_t MAX_FAVOURITES = 500;
// Far more than MAX_FAVOURITES of the longest addresses take; a longer file isn't ours.
inline constexpr std::size_t MAX_FAVOURITES_BYTES = std::size_t{256} * 1024;

class Favourites {
public:
    // Canonical addresses ("host:port"), as address_key gives them.
    bool contains(const std::string& key) const { return set_.count(key) != 0; }
    // Stars the server at `address`; false when it isn't an address, is a favourite already,
    // or MAX_FAVOURITES are kept.
    bool add(std::string_view address);
    // false when it wasn't a favourite.
    bool remove(std::string_view address);

    const std::vector<std::string>& keys() const { return keys_; }
    const std::unordered_set<std::string>& key_set() const { return set_; }
    std::size_t size() const { return keys_.size(); }

private:
    std::vector<std::string> keys_;
    std::unordered_set<std::string> set_;
};

std::string encode_favourites(const Favourites& favourites);
// std::nullopt when the bytes aren't such a document (the file is then ignored). Entries that
// aren't addresses are dropped, those past MAX_FAVOURITES too.
std::optional<Favourites> decode_favourites(std::string_view bytes);

} // namespace duskpine::settings
