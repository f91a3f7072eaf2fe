#include "support/test_exit.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    duskpine::test::report_start();
    ::testing::InitGoogleTest(&argc, argv);
    // Tests never open a window on the user's screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return duskpine::test::reported_exit(status);
}
