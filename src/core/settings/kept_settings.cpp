/*
 * Gathers the name, size limit, empty value, decoder and encoder of each kept file into constants,
 * which are all that the read_setting and write_setting templates need to know of a format.
 */
#include "core/settings/kept_settings.h"

#include "core/settings/config.h"

namespace duskpine::settings {

namespace {

// A plain function, so that its address can stand in a constexpr row.
template <typename T> T empty() {
    return T();
}

std::string encode_config(const std::string& hl_exe) {
    return encode_settings(hl_exe);
}

// Nothing is left to encode: ViewFile::set_choices has already built the JSON text.
std::string encode_view(const ViewFile& file) {
    return file.text();
}

} // namespace

// The table itself: one row a file.
constexpr KeptSetting<std::string> CONFIG_FILE{
    SETTINGS_FILE_NAME, platform::Files::MAX_READ_BYTES, empty<std::string>, decode_settings,
    encode_config,
};
constexpr KeptSetting<IniFile> WINDOW_FILE{
    WINDOW_FILE_NAME, MAX_WINDOW_FILE_BYTES, empty<IniFile>, parse_ini, write_ini,
};
constexpr KeptSetting<Favourites> FAVOURITES_FILE{
    FAVOURITES_FILE_NAME, MAX_FAVOURITES_BYTES, empty<Favourites>,
    decode_favourites,    encode_favourites,
};
constexpr KeptSetting<RecentServers> RECENT_FILE{
    RECENT_FILE_NAME, MAX_RECENT_BYTES, empty<RecentServers>, decode_recent, encode_recent,
};
constexpr KeptSetting<ViewFile> VIEW_FILE{
    VIEW_FILE_NAME, MAX_VIEW_BYTES, empty<ViewFile>, ViewFile::decode, encode_view,
};

} // namespace duskpine::settings
