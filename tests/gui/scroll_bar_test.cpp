// A scroll bar painted in bands looks exactly like one the style paints in one go, alone and as
// the card area's scroll bar in the real window.

#include "gui/scroll_bar.h"
#include "support/test_platform.h"
#include "window/launcher.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// How many pixels differ, and where the first few are.
std::string difference(const QImage& got, const QImage& expected) {
    // The loops below read both images at the first one's coordinates, which is valid only when
    // the sizes match.
    if (got.size() != expected.size())
        return "sizes differ";
    int count = 0;
    std::string where;
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            // The count goes up for each differing pixel, but only the first three add their
            // place: five differences give a count of 5 and three coordinates.
            if (got.pixel(x, y) != expected.pixel(x, y) && count++ < 3)
                where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    }
    // Equal images give an empty string, so a test compares with "" and a failure prints the count
    // and places.
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ:" + where;
}

TEST(BandedScrollBar, SamePixelsAsInOneGo) {
    struct Row {
        const char* name;
        int height;
        int value;
        bool enabled;
    };
    const Row rows[] = {
        {"tall, thumb in the middle", 600, 300, true},
        {"thumb at the top", 600, 0, true},
        {"thumb at the bottom, odd height", 601, 1000, true},
        {"exactly two bands", 190, 500, true},
        {"shorter than a band", 40, 10, true},
        {"disabled", 500, 200, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QScrollBar plain(Qt::Vertical);
        QScrollBar banded(Qt::Vertical);
        duskpine::paint_in_bands(banded);
        // Both bars get the same size, range and state, so a difference can come only from the
        // painting in bands.
        for (QScrollBar* bar : {&plain, &banded}) {
            bar->resize(16, row.height);
            bar->setRange(0, 1000);
            bar->setPageStep(200);
            bar->setValue(row.value);
            bar->setEnabled(row.enabled);
        }
        EXPECT_EQ(difference(banded.grab().toImage(), plain.grab().toImage()), "");
    }
}

TEST(BandedScrollBar, TheCardAreasBarLooksAsTheStyleDrawsIt) {
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform.services, desktop);
    launcher.show();
    // The window's layout gives the bar its height, so the bar is measured and grabbed only once
    // the window is up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    QScrollBar* bar = launcher.canvas()->verticalScrollBar();
    ASSERT_GT(bar->height(), 96);
    // One bar gives both pictures, so this one must be taken before its style is reset; size and
    // thumb position then match in the two.
    const QImage banded = bar->grab().toImage();
    bar->setStyle(nullptr); // the application's own style, in one go
    EXPECT_EQ(difference(banded, bar->grab().toImage()), "");
}

} // namespace
