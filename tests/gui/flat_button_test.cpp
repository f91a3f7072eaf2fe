/*
 * Checks how a FlatButton's size hint follows its text, and which key presses and mouse clicks
 * count as clicks while it is enabled and disabled.
 */
#include "gui/flat_button.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using duskpine::FlatButton;

TEST(FlatButton, GrowsWithANewText) {
    FlatButton button(QStringLiteral("Selecionar hl.exe"));
    button.set_padding(14, 9);
    // Taken after the padding is set, so that only the text differs between the two hints.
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
    // The count staying at 3 shows that neither input gets through.
    QTest::keyClick(&button, Qt::Key_Return);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}
