#include "platform/platform.h"

namespace duskpine::platform {

namespace {
#ifdef _WIN32
constexpr const char* separators = "\\/";
constexpr char separator = '\\';
#else
constexpr const char* separators = "/";
constexpr char separator = '/';
#endif
} // namespace

std::string parent_folder(const std::string& path) {
    const auto last = path.find_last_of(separators);
    if (last == std::string::npos)
        return {};
    // The root keeps its separator: "/hl" is in "/", and on Windows "C:\\hl.exe" is in "C:\\",
    // while "C:" alone would mean the drive's current folder.
    if (last == 0 || (last == 2 && path[1] == ':'))
        return path.substr(0, last + 1);
    return path.substr(0, last);
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (std::string(separators).find(folder.back()) != std::string::npos)
        return folder + name;
    return folder + separator + name;
}

} // namespace duskpine::platform
