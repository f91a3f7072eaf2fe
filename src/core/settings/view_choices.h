#pragma once

// The list's view as the player left it (search, toggles, order), kept per edition in
// view.json beside window.ini: `{"steam": {"search": "", "hide_full": false, "hide_empty":
// false, "favourites_only": false, "recent_only": false, "order": "ranking"}, "nosteam": ...}`.
// An edition's entry that is damaged in any way is ignored whole, as window.ini's group is.

#include "core/server_list/view.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace duskpine::settings {

inline constexpr const char* VIEW_FILE_NAME = "view.json";
inline constexpr std::size_t MAX_VIEW_BYTES = std::size_t{16} * 1024;

// What `bytes` keeps for `edition` ("steam", "nosteam"), or std::nullopt when nothing usable.
std::optional<server_list::ViewChoices> decode_view_choices(std::string_view bytes,
                                                            const std::string& edition);

// `bytes` (the file as it is, or empty) with `edition`'s entry set to `choices`: the other
// editions' entries stay when the file was readable.
std::string encode_view_choices(std::string_view bytes, const std::string& edition,
                                const server_list::ViewChoices& choices);

// view.json whole, each edition's entry as the file has it: setting one edition's view leaves
// the others' as they were.
class ViewFile {
public:
    // What the file keeps for `edition`, or std::nullopt.
    std::optional<server_list::ViewChoices> choices(const std::string& edition) const {
        return decode_view_choices(text_, edition);
    }
    void set_choices(const std::string& edition, const server_list::ViewChoices& choices) {
        text_ = encode_view_choices(text_, edition, choices);
    }
    // The file's bytes; empty for a file that has never been written.
    const std::string& text() const { return text_; }

    // std::nullopt when the bytes aren't a JSON object in UTF-8 of at most MAX_VIEW_BYTES.
    static std::optional<ViewFile> decode(std::string_view bytes);

private:
    std::string text_;
};

} // namespace duskpine::settings
