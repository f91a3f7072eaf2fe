#include "platform/platform.h"

namespace duskpine::platform {

namespace {
#ifdef _WIN32
constexpr const char* SEPARATORS = "\\/";
constexpr char SEPARATOR = '\\';
#else
constexpr const char* SEPARATORS = "/";
constexpr char SEPARATOR = '/';
#endif
} // namespace

std::unique_ptr<FileLock> Files::lock(const std::string&, int) {
    return nullptr;
}

std::string parent_folder(const std::string& path) {
    const auto last = path.find_last_of(SEPARATORS);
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
    if (std::string(SEPARATORS).find(folder.back()) != std::string::npos)
        return folder + name;
    return folder + SEPARATOR + name;
}

} // namespace duskpine::platform
