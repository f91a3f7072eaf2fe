#include "core/settings/kept_file.h"

namespace duskpine::settings {

std::optional<std::string> read_kept(const platform::Files& files, const std::string& folder,
                                     const char* name, std::size_t max_bytes) {
    const std::string path = platform::join_path(folder, name);
    if (!files.is_regular_file(path))
        return std::nullopt;
    return files.read(path, max_bytes);
}

Outcome write_kept(platform::Files& files, const std::string& folder, const char* name,
                   const std::string& bytes) {
    if (Outcome made = files.create_folders(folder); !made)
        return made;
    return files.replace(platform::join_path(folder, name), bytes);
}

} // namespace duskpine::settings
