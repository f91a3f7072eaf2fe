// window.ini's rows: what is read from a file, and what is written back.

#include "core/settings/window_file.h"

#include <gtest/gtest.h>

namespace duskpine::settings {
namespace {

// Both line endings are accepted in one text. When a key is repeated in a group the last one wins,
// so y is 4, and a key is looked up in its own group only.
TEST(WindowFile, ReadsGroupsAndRowsAsAnIniReaderDoes) {
    const auto file = parse_ini("; a comment\r\n[steam]\r\nx = 10\r\n\r\n[nosteam]\ny=-3\ny=4\n");
    ASSERT_TRUE(file);
    EXPECT_EQ(ini_value(*file, "steam", "x"), "10");
    EXPECT_EQ(ini_value(*file, "nosteam", "y"), "4");
    EXPECT_EQ(ini_value(*file, "steam", "y"), std::nullopt);
    EXPECT_EQ(ini_value(*file, "other", "x"), std::nullopt);
}

// One bad row refuses the whole text; the good rows around it are not kept.
TEST(WindowFile, RefusesWhatIsNotRows) {
    for (const char* text : {"\xff[steam]\n", "[steam\nx=1\n", "[steam]\njust words\n",
                             "[steam]\n=1\n", "[steam]\nx=\x01\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_ini(text), std::nullopt);
    }
}

// The new group takes the place of the first [steam] and the second one goes, along with its y=3.
TEST(WindowFile, WritesAGroupInPlaceOfTheEarlierOneAndKeepsTheOthers) {
    auto file = parse_ini("[steam]\nx=1\n[nosteam]\nx=2\n[steam]\ny=3\n");
    ASSERT_TRUE(file);
    set_ini_group(*file, {"steam", {{"x", "5"}, {"maximized", "false"}}});
    EXPECT_EQ(write_ini(*file), "[steam]\nx=5\nmaximized=false\n\n[nosteam]\nx=2\n");
    EXPECT_EQ(parse_ini(write_ini(*file)).value().size(), 2u);
}

} // namespace
} // namespace duskpine::settings
