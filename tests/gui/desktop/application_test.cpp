// The pine icon that set_up_application gives the process comes once the first window has drawn
// its first frame, and comes all the same to a window that is never drawn.

#include "gui/desktop/application.h"

#include <QApplication>
#include <QIcon>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Every size of the pine icon, which the window's icon must offer.
void expect_pine_icon(const QIcon& icon) {
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    }
}

class PineIcon : public ::testing::Test {
protected:
    // Each case starts from a process without the icon.
    void SetUp() override { QApplication::setWindowIcon(QIcon()); }
    void TearDown() override { QApplication::setWindowIcon(QIcon()); }
};

TEST_F(PineIcon, ComesToTheWindowAfterItsFirstFrame) {
    duskpine::set_up_application(duskpine::Edition::steam);
    QWidget window;
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.windowIcon().isNull(); }, 10000));
    expect_pine_icon(window.windowIcon());
    expect_pine_icon(QApplication::windowIcon());
}

TEST_F(PineIcon, ComesToAWindowThatIsNeverDrawn) {
    duskpine::set_up_application(duskpine::Edition::nosteam);
    QWidget window;
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.windowIcon().isNull(); }, 10000));
    expect_pine_icon(window.windowIcon());
}

} // namespace
