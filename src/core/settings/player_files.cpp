/*
 * Keeps the favourites and recent servers in memory and the view choices in their file alone. A
 * change takes the file's lock, reads the file again, alters the value and writes it back. When
 * writing the favourites or recent servers fails, the list is loaded from disk again. Without a
 * settings folder those two lists still change in memory, while view choices are dropped.
 */
#include "core/settings/player_files.h"

#include "core/settings/kept_settings.h"

#include <utility>

namespace duskpine::settings {

namespace {

// Writes one of the files, when there is a settings folder: without one nothing is kept, and
// that is no failure.
// false when it couldn't be written.
template <typename T>
bool keep(KeptFiles& kept, const PlayerFiles::Unkept& unkept, const KeptSetting<T>& setting,
          const T& value) {
    if (!kept.folder())
        return true;
    const Outcome written = write_setting(kept, setting, value);
    // The callback may be empty, and calling an empty std::function throws.
    if (!written && unkept)
        unkept(setting.file_name, written.error());
    return bool(written);
}

} // namespace

PlayerFiles::PlayerFiles(KeptFiles& kept, std::string edition, Unkept unkept)
    : kept_(kept), edition_(std::move(edition)), unkept_(std::move(unkept)) {}

server_list::ViewChoices PlayerFiles::read_view_choices() const {
    // Two fallbacks meet here: an unreadable file becomes an empty ViewFile, whose text doesn't
    // parse, so choices() gives std::nullopt and the default view is used.
    return read_or_default(kept_, VIEW_FILE).choices(edition_).value_or(server_list::ViewChoices());
}

void PlayerFiles::keep_view_choices(const server_list::ViewChoices& choices) {
    // Named so that it lives until the function returns: the lock has to cover the read, the
    // change and the write.
    const auto held = kept_.hold(VIEW_FILE.file_name);
    ViewFile file = read_or_default(kept_, VIEW_FILE);
    file.set_choices(edition_, choices);
    keep(kept_, unkept_, VIEW_FILE, file);
}

void PlayerFiles::reload_favourites() {
    // A missing file is a failed read too, so the list in memory stays and the next successful
    // toggle writes it out.
    if (Result<Favourites> read = read_setting(kept_, FAVOURITES_FILE))
        favourites_ = std::move(read).value();
}

void PlayerFiles::reload_recent() {
    if (Result<RecentServers> read = read_setting(kept_, RECENT_FILE))
        recent_ = std::move(read).value();
}

bool PlayerFiles::toggle_favourite(std::string_view address) {
    const std::string key = server_list::address_key(address);
    if (key.empty())
        return false;
    const auto held = kept_.hold(FAVOURITES_FILE.file_name);
    reload_favourites();
    if (favourites_.contains(key))
        favourites_.remove(key);
    else if (!favourites_.add(key))
        return false;
    // A change that couldn't be kept isn't shown either: the stars are what a restart reads.
    if (!keep(kept_, unkept_, FAVOURITES_FILE, favourites_))
        favourites_ = read_or_default(kept_, FAVOURITES_FILE);
    return true;
}

bool PlayerFiles::remember_joined(std::string_view address, std::string_view name,
                                  std::int64_t time) {
    if (server_list::address_key(address).empty())
        return false;
    const auto held = kept_.hold(RECENT_FILE.file_name);
    reload_recent();
    recent_.add(address, name, time);
    if (!keep(kept_, unkept_, RECENT_FILE, recent_))
        recent_ = read_or_default(kept_, RECENT_FILE);
    return true;
}

} // namespace duskpine::settings
