#pragma once

// Every file the launcher keeps for the player, declared once: its name in the settings folder,
// the most it may hold, what it holds when it is missing or can't be read as ours, and its
// format. All of them are read and written the one careful way (kept_file.h).

#include "core/settings/favourites.h"
#include "core/settings/kept_file.h"
#include "core/settings/recent_servers.h"
#include "core/settings/view_choices.h"
#include "core/settings/window_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace duskpine::settings {

template <typename T> struct KeptSetting {
    const char* file_name;
    std::size_t max_bytes;
    T (*fallback)();
    // std::nullopt when the bytes aren't such a file.
    std::optional<T> (*decode)(std::string_view bytes);
    std::string (*encode)(const T& value);
};

// config.json: the No-Steam edition's hl.exe (UTF-8; empty when none is chosen).
extern const KeptSetting<std::string> CONFIG_FILE;
// window.ini: the window's place, a group per edition.
extern const KeptSetting<IniFile> WINDOW_FILE;
extern const KeptSetting<Favourites> FAVOURITES_FILE;
extern const KeptSetting<RecentServers> RECENT_FILE;
// view.json: the list's view, an entry per edition.
extern const KeptSetting<ViewFile> VIEW_FILE;

// What the file at `path` holds, or why not: FailureKind::not_found, too_large, not_a_file or
// unreadable as reading it gave, malformed when it isn't such a file.
template <typename T>
Result<T> read_setting(const platform::Files& files, const std::string& path,
                       const KeptSetting<T>& setting) {
    platform::FileRead bytes = read_kept(files, path, setting.max_bytes);
    if (!bytes)
        return fail(kind_of(bytes.error()), std::string("can't read ") + setting.file_name);
    std::optional<T> value = setting.decode(*bytes);
    if (!value)
        return fail(FailureKind::malformed,
                    std::string(setting.file_name) + " is not as the launcher writes it");
    return std::move(*value);
}

// The same in the settings folder; FailureKind::not_found when none is known.
template <typename T> Result<T> read_setting(const KeptFiles& kept, const KeptSetting<T>& setting) {
    const auto path = kept.path_of(setting.file_name);
    if (!path)
        return fail(FailureKind::not_found, "neither APPDATA nor a home folder is known");
    return read_setting(kept.files(), *path, setting);
}

// What the file holds, or the setting's default when it can't be read as one.
template <typename T> T read_or_default(const KeptFiles& kept, const KeptSetting<T>& setting) {
    Result<T> read = read_setting(kept, setting);
    return read ? std::move(read).value() : setting.fallback();
}

// Replaces the file at `path` with `value`; a failure is a FailureKind::write_failed.
template <typename T>
Outcome write_setting(platform::Files& files, const std::string& path,
                      const KeptSetting<T>& setting, const T& value) {
    return write_kept(files, path, setting.encode(value));
}

// The same in the settings folder; a failure too when none is known.
template <typename T>
Outcome write_setting(KeptFiles& kept, const KeptSetting<T>& setting, const T& value) {
    return kept.write(setting.file_name, setting.encode(value));
}

} // namespace duskpine::settings
