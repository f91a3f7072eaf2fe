/*
 * Checks that a whole number keeps one decimal when shown.
 */
#include "server_list/document.h"

#include <gtest/gtest.h>

TEST(ShownDouble, Placeholder) { EXPECT_EQ(duskpine::server_list::shown_double(12.0), "12.0"); }
