#pragma once

// One edition's window's hold on the player's files beside the settings file: the favourites,
// the recent servers and the list's view, read when asked and kept at each change. Each is read
// again before it is changed, since the other edition's launcher may have changed the file
// since, and its changes stay: the read and the write hold the file's lock, so two launchers
// changing it at once both keep their change. A file that can't be read as ours leaves what is
// known as it is.

#include "core/server_list/view.h"
#include "core/settings/favourites.h"
#include "core/settings/kept_file.h"
#include "core/settings/recent_servers.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace duskpine::settings {

class PlayerFiles {
public:
    // Told of a file that couldn't be kept: its name and why.
    using Unkept = std::function<void(const char* name, const std::string& reason)>;

    // `edition`: the edition's name, its entry in the view's file ("steam", "nosteam").
    PlayerFiles(KeptFiles& kept, std::string edition, Unkept unkept);

    // The view this edition's window was left with, or the first run's.
    server_list::ViewChoices read_view_choices() const;
    // Keeps `choices` as this edition's view; the other editions' stay.
    void keep_view_choices(const server_list::ViewChoices& choices);

    const Favourites& favourites() const { return favourites_; }
    const RecentServers& recent() const { return recent_; }
    void reload_favourites();
    void reload_recent();
    // Stars the server at `address` when it isn't a favourite, unstars it when it is, and keeps
    // the change; one that can't be kept is told and undone, so favourites() is what is kept.
    // false when nothing changed (not an address, or no room for another).
    bool toggle_favourite(std::string_view address);
    // The server at `address` was joined at `time` (seconds since 1970) under `name`: it goes
    // first in the recent servers, and is kept (or, when it can't be, told and undone). false
    // when `address` isn't an address.
    bool remember_joined(std::string_view address, std::string_view name, std::int64_t time);

private:
    KeptFiles& kept_;
    std::string edition_;
    Unkept unkept_;
    Favourites favourites_;
    RecentServers recent_;
};

} // namespace duskpine::settings
