#include "gui/widgets/flat_button.h"
#include "gui/widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using duskpine::FlatButton;

TEST(FlatButton, GrowsWithANewText) {
    FlatButton button(QStringLiteral("Selecionar hl.exe"));
    button.set_padding(14, 9);
    const QSize before = button.sizeHint();
    button.setText(QStringLiteral("CS 1.6 configurado, com um texto bem mais longo"));
    EXPECT_GT(button.sizeHint().width(), before.width());
    EXPECT_EQ(button.sizeHint().height(), before.height());
}

TEST(FlatButton, PressesWithTheKeyboardButNotWhenDisabled) {
    FlatButton button(QStringLiteral("Jogar agora"));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(&button, key);
    EXPECT_EQ(clicks.count(), 3);
    button.setEnabled(false);
    QTest::keyClick(&button, Qt::Key_Return);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

namespace {

// Pixels of the focus ring's colour along the button's edge.
int ring_pixels(FlatButton& button) {
    const QImage image = button.grab().toImage();
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y : {0, 1, image.height() - 1})
            count += image.pixelColor(x, y) == duskpine::theme::FOCUS_RING ? 1 : 0;
    return count;
}

} // namespace

TEST(FlatButton, ShowsItsFocusRingOnlyWhenTheKeyboardBroughtTheFocus) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* first = new FlatButton(QStringLiteral("Atualizar agora"));
    auto* second = new FlatButton(QStringLiteral("Jogar agora"));
    for (FlatButton* button : {first, second}) {
        button->set_colors(duskpine::theme::PURPLE, duskpine::theme::WHITE);
        button->set_padding(18, 9);
        row->addWidget(button);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // At start the first button has the focus, but nothing shows it.
    first->setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_FALSE(first->shows_focus());
    EXPECT_EQ(ring_pixels(*first), 0);

    // Tab moves it, and the ring shows where: all along the top edge, in the theme's colour.
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(second->shows_focus());
    EXPECT_EQ(ring_pixels(*second), 3 * second->width());
    EXPECT_EQ(ring_pixels(*first), 0);

    // A click takes the focus and shows nothing, on the clicked button or elsewhere.
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_FALSE(first->shows_focus());
    EXPECT_EQ(ring_pixels(*first), 0);
    EXPECT_EQ(ring_pixels(*second), 0);

    // Shift+Tab brings it back.
    QTest::keyClick(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(second->shows_focus());
}
