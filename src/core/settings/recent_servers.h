#pragma once

// The last servers the player joined, most recent first, kept in recent.json:
// `{"recent": [{"address": "...", "name": "...", "time": 1766300000}, ...]}`. The name is the
// one the list gave the server then, so it can still be shown once the list no longer has it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskpine::settings {

inline constexpr const char* RECENT_FILE_NAME = "recent.json";
inline constexpr std::size_t MAX_RECENT = 10;
inline constexpr std::size_t MAX_RECENT_BYTES = std::size_t{64} * 1024;
// A kept name is cut to this many characters, as a card shows it.
inline constexpr std::size_t MAX_RECENT_NAME_CHARACTERS = 200;

struct RecentServer {
    std::string address; // as the list wrote it; always an address
    std::string name;
    std::int64_t time = 0; // seconds since 1970

    bool operator==(const RecentServer& other) const {
        return address == other.address && name == other.name && time == other.time;
    }
};

class RecentServers {
public:
    // The server at `address` was joined at `time`: it goes first, once (an earlier entry
    // for the same server, however written, goes), and the oldest past MAX_RECENT drop off.
    // false when `address` isn't an address.
    bool add(std::string_view address, std::string_view name, std::int64_t time);

    const std::vector<RecentServer>& entries() const { return entries_; }

private:
    std::vector<RecentServer> entries_;
};

std::string encode_recent(const RecentServers& recent);
// std::nullopt when the bytes aren't such a document. Entries without an address, a text name
// or a whole time are dropped; the first MAX_RECENT are kept, in the file's order.
std::optional<RecentServers> decode_recent(std::string_view bytes);

} // namespace duskpine::settings
