/*
 * Checks how parent_folder and join_path treat separators at the edges: roots, bare names and
 * empty folders. Paths with drive letters and backslashes are compiled only for Windows, where
 * both kinds of slash count.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

using duskpine::platform::join_path;
using duskpine::platform::parent_folder;

// A bare name has no folder and gives an empty string, whereas "/hl.exe" keeps its slash, since an
// empty result would lose the root.
TEST(ParentFolder, DropsTheLastComponentButKeepsARoot) {
    std::vector<std::pair<std::string, std::string>> rows = {
        {"/opt/cs16/hl.exe", "/opt/cs16"},
        {"/hl.exe", "/"},
        {"hl.exe", ""},
        {"jogos/cs 1.6/hl.exe", "jogos/cs 1.6"},
    };
#ifdef _WIN32
    rows.insert(rows.end(), {
                                {"D:\\Games\\CS16\\hl.exe", "D:\\Games\\CS16"},
                                {"D:/Games/CS16/hl.exe", "D:/Games/CS16"},
                                {"D:\\Games/CS16\\hl.exe", "D:\\Games/CS16"},
                                // "D:" alone would be the drive's current folder.
                                {"D:\\hl.exe", "D:\\"},
                            });
#endif
    for (const auto& [path, folder] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(parent_folder(path), folder);
    }
}

TEST(JoinPath, AddsOneSeparator) {
#ifdef _WIN32
    EXPECT_EQ(join_path("C:\\Users\\João", "config.json"), "C:\\Users\\João\\config.json");
    EXPECT_EQ(join_path("C:\\", "config.json"), "C:\\config.json");
#else
    EXPECT_EQ(join_path("/home/joão", "config.json"), "/home/joão/config.json");
    EXPECT_EQ(join_path("/", "config.json"), "/config.json");
#endif
    // An empty folder adds no separator. Otherwise the relative name would turn into
    // "/config.json" at the root.
    EXPECT_EQ(join_path("", "config.json"), "config.json");
}

} // namespace
