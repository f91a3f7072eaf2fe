// The theme's scroll bar: a dark trough and a handle in the theme's colours that lights up under
// the pointer and when held, drawn in bands that add up to the same pixels as in one go, alone
// and as the card area's scroll bar in the real window.

#include "gui/widgets/scroll_bar.h"
#include "gui/widgets/theme.h"
#include "support/test_platform.h"
#include "window/launcher.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

namespace theme = duskpine::theme;

// How many pixels differ, and where the first few are.
std::string difference(const QImage& got, const QImage& expected) {
    if (got.size() != expected.size())
        return "sizes differ";
    int count = 0;
    std::string where;
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            if (got.pixel(x, y) != expected.pixel(x, y) && count++ < 3)
                where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ:" + where;
}

class Bar : public QScrollBar {
public:
    Bar() : QScrollBar(Qt::Vertical) {}
    using QScrollBar::initStyleOption;
    QStyleOptionSlider option() const {
        QStyleOptionSlider o;
        initStyleOption(&o);
        return o;
    }
};

QImage in_one_go(const QStyleOptionSlider& option) {
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    duskpine::paint_scroll_bar(option, painter);
    return image;
}

// The colour in the middle of the bar's width at `y`.
QColor at(const QImage& image, int y) {
    return image.pixelColor(image.width() / 2, y);
}

class ThemedScrollBar : public ::testing::Test {
protected:
    void SetUp() override { QApplication::setStyle(duskpine::themed_style()); }
};

TEST_F(ThemedScrollBar, BandsAddUpToThePaintingInOneGo) {
    struct Row {
        const char* name;
        int height;
        int value;
        bool enabled;
    };
    const Row rows[] = {
        {"tall, handle in the middle", 600, 300, true},
        {"handle at the top", 600, 0, true},
        {"handle at the bottom, odd height", 601, 1000, true},
        {"exactly two bands", 190, 500, true},
        {"shorter than a band", 40, 10, true},
        {"disabled", 500, 200, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bar bar;
        bar.resize(12, row.height);
        bar.setRange(0, 1000);
        bar.setPageStep(200);
        bar.setValue(row.value);
        bar.setEnabled(row.enabled);
        EXPECT_EQ(difference(bar.grab().toImage(), in_one_go(bar.option())), "");
    }
}

TEST_F(ThemedScrollBar, ADarkTroughAndAHandleThatAnswersThePointer) {
    Bar bar;
    bar.resize(12, 400);
    EXPECT_EQ(bar.sizeHint().width(), 12);
    // Nothing to scroll (no list yet): trough only, dark from end to end.
    bar.setRange(0, 0);
    const QImage empty = bar.grab().toImage();
    for (int y = 0; y < empty.height(); y += 7)
        ASSERT_EQ(at(empty, y), theme::SCROLL_TROUGH) << "row " << y;

    bar.setRange(0, 1000);
    bar.setPageStep(250);
    bar.setValue(0);
    const QStyleOptionSlider option = bar.option();
    const QRect handle = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, &bar);
    ASSERT_TRUE(handle.isValid());
    EXPECT_EQ(handle.top(), 0) << "no arrow buttons";
    EXPECT_EQ(handle.height(), 80);
    const int middle = handle.center().y();
    const QImage resting = bar.grab().toImage();
    EXPECT_EQ(at(resting, middle), theme::SCROLL_HANDLE);
    EXPECT_EQ(at(resting, handle.bottom() + 40), theme::SCROLL_TROUGH);

    QStyleOptionSlider hovered = bar.option();
    hovered.state |= QStyle::State_MouseOver;
    hovered.activeSubControls = QStyle::SC_ScrollBarSlider;
    EXPECT_EQ(at(in_one_go(hovered), middle), theme::SCROLL_HANDLE_HOVER);
    QStyleOptionSlider held = hovered;
    held.state |= QStyle::State_Sunken;
    EXPECT_EQ(at(in_one_go(held), middle), theme::SCROLL_HANDLE_PRESSED);
    // The pointer over the trough doesn't light the handle.
    QStyleOptionSlider over_trough = bar.option();
    over_trough.state |= QStyle::State_MouseOver;
    over_trough.activeSubControls = QStyle::SC_ScrollBarAddPage;
    EXPECT_EQ(at(in_one_go(over_trough), middle), theme::SCROLL_HANDLE);

    // A click below the handle pages down, as before.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(6, 300));
    EXPECT_EQ(bar.value(), 250);
}

TEST_F(ThemedScrollBar, TheCardAreasBarHasNoLightPart) {
    duskpine::testing::TestPlatform platform;
    duskpine::testing::FakeDesktop desktop;
    duskpine::Endpoint endpoint;
    endpoint.url = QUrl(QStringLiteral("https://127.0.0.1:9/api/public/boost-servers"));
    duskpine::Launcher launcher(duskpine::Edition::steam, endpoint, platform.services, desktop);
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    QScrollBar* bar = launcher.canvas()->verticalScrollBar();
    ASSERT_GT(bar->height(), 96);
    const QImage image = bar->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_LT(qGray(image.pixel(x, y)), 128) << "(" << x << "," << y << ")";
}

} // namespace
