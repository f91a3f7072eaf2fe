/*
 * Runs GoogleTest without a QApplication, reporting the start and the exit status.
 */
#include "support/test_exit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    duskpine::test::report_start();
    ::testing::InitGoogleTest(&argc, argv);
    return duskpine::test::reported_exit(RUN_ALL_TESTS());
}
