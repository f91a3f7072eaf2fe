// The parts that the platform's style used to draw light into the dark window (the card menu,
// tooltips, message boxes, the file dialog) drawn in the theme's palette and font once the
// application has its theme, and Qt's own texts in Portuguese.

#include "gui/desktop/application.h"
#include "gui/widgets/theme.h"
#include "support/fonts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

namespace theme = duskpine::theme;

// Weighted sum of the channels as stored, alpha ignored. The weights add up to 1, so black gives 0
// and white 1, while pure blue (0, 0, 255) gives only 0.0722 and counts as dark.
double luminance(QRgb pixel) {
    return (0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel)) / 255.0;
}

struct Look {
    QRgb commonest = 0;
    double light_share = 0; // of pixels brighter than mid-grey: text and its edges, at most
};

// Counts every pixel by its exact colour, then takes the colour with the highest count. On a tie
// the winner is whichever the hash yields first, so a caller can't rely on it.
Look look_of(const QImage& image) {
    QHash<QRgb, int> counts;
    int light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            ++counts[pixel];
            light += luminance(pixel) > 0.5 ? 1 : 0;
        }
    Look look;
    // Below any real count, so the first entry is always taken.
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            look.commonest = it.key();
        }
    // The floor of 1 keeps an empty image from dividing by zero: its share is 0 / 1 = 0.
    look.light_share = double(light) / double(std::max(1, image.width() * image.height()));
    return look;
}

// Dark where it isn't text: the commonest colour is dark, and light pixels are few.
void expect_dark(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    // A null image would come back as colour 0 with no light pixels and pass both checks below. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_FALSE(image.isNull());
    const Look look = look_of(image);
    EXPECT_LT(luminance(look.commonest), 0.2) << QColor(look.commonest).name().toStdString();
    // A 200 x 100 widget has 20000 pixels, so fewer than 7000 of them may be light.
    EXPECT_LT(look.light_share, 0.35);
}

// The first check reads the family that was asked for, the second the one text is really drawn in,
// since a font can name a family the system lacks.
void expect_window_font(const QFont& font) {
    EXPECT_EQ(font.families().value(0), QStringLiteral("Segoe UI"));
    EXPECT_EQ(duskpine::testing::family_drawn(font), duskpine::testing::family_the_rule_chooses());
}

class Themed : public ::testing::Test {
protected:
    // Runs before each test's body, so its widgets are created with the theme already in place.
    void SetUp() override { theme::apply(); }
};

TEST_F(Themed, TheCardMenuIsDarkInTheWindowsFont) {
    QMenu menu;
    menu.addAction(QStringLiteral("Jogar agora"));
    // A disabled entry, so that the picture also covers how disabled text is drawn.
    menu.addAction(QStringLiteral("Copiar endereço"))->setEnabled(false);
    menu.addAction(QStringLiteral("Copiar nome"));
    // popup() returns at once, where exec() would block until the menu closes.
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Puts the highlight into the picture that expect_dark() takes.
    menu.setActiveAction(menu.actions().constFirst());
    expect_dark(menu);
    expect_window_font(menu.font());
    // Readable: the text is the theme's, the selected item the purple of the buttons.
    EXPECT_EQ(menu.palette().color(QPalette::WindowText), theme::TEXT);
    EXPECT_EQ(menu.palette().color(QPalette::Highlight), theme::PURPLE);
}

TEST_F(Themed, ATooltipIsDarkInTheWindowsFont) {
    QWidget anchor;
    anchor.resize(200, 100);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)),
                       QStringLiteral("Falha ao atualizar: conexão recusada"), &anchor);
    QWidget* tip = nullptr;
    // Qt's tooltip widget is a private class, so it is found by its class name among the top-level
    // widgets. The visibility check passes over a hidden one.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = top;
    ASSERT_NE(tip, nullptr);
    expect_dark(*tip);
    expect_window_font(tip->font());
    EXPECT_EQ(tip->palette().color(QPalette::ToolTipText), theme::TEXT);
}

TEST_F(Themed, AMessageBoxIsDarkInTheWindowsFont) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("DuskPine Launcher"),
                    QStringLiteral("Não foi possível abrir a Steam."), QMessageBox::Ok);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    expect_dark(box);
    expect_window_font(box.font());
    // Checked apart from the box, since an application can set a font for one widget class alone.
    expect_window_font(box.button(QMessageBox::Ok)->font());
}

TEST_F(Themed, TheFileDialogIsDark) {
    QFileDialog dialog(nullptr, QStringLiteral("Selecione o hl.exe"));
    // A native dialog is drawn by the platform, so grab() would have none of its pixels.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    expect_dark(dialog);
}

// A button's text without its shortcut mark, which only some systems' Qt adds.
QString text_of(QAbstractButton* button) {
    // text() returns a copy, so the button keeps its mark: "&Cancelar" is read as "Cancelar".
    return button->text().remove(QLatin1Char('&'));
}

// Qt's English without the translation, Portuguese with it.
class QtTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded before a test creates its widgets, because they look up their texts as they are
        // built.
        const QString loaded =
            duskpine::load_qt_translations({QStringLiteral(DUSKPINE_TRANSLATIONS_DIR)});
        // If this fails, the test's body is skipped. Only the end of the path is compared, so the
        // folder may be anywhere.
        ASSERT_TRUE(loaded.endsWith(QStringLiteral("qtbase_pt_BR.qm"))) << loaded.toStdString();
    }
};

TEST_F(QtTexts, StandardButtonsReadInPortuguese) {
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Open);
    EXPECT_EQ(text_of(buttons.button(QDialogButtonBox::Cancel)), QStringLiteral("Cancelar"));
    EXPECT_EQ(text_of(buttons.button(QDialogButtonBox::Open)), QStringLiteral("Abrir"));
}

TEST_F(QtTexts, TheFileDialogReadsInPortuguese) {
    QFileDialog dialog(nullptr, QStringLiteral("Selecione o hl.exe"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Gives a std::string, so the comparisons below are by content and not by pointer, and a
    // failure prints readable text.
    const auto label = [&dialog](QFileDialog::DialogLabel which) {
        return dialog.labelText(which).remove(QLatin1Char('&')).toStdString();
    };
    for (const auto& [which, english] :
         {std::pair{QFileDialog::LookIn, "Look in:"},
          std::pair{QFileDialog::FileName, "File name:"},
          std::pair{QFileDialog::FileType, "Files of type:"},
          std::pair{QFileDialog::Accept, "Open"}, std::pair{QFileDialog::Reject, "Cancel"}}) {
        SCOPED_TRACE(english);
        EXPECT_NE(label(which), english);
        // An empty label would also differ from the English one.
        EXPECT_FALSE(label(which).empty());
    }
    EXPECT_EQ(label(QFileDialog::Accept), "Abrir");
    EXPECT_EQ(label(QFileDialog::Reject), "Cancelar");
}

TEST_F(QtTexts, ARefusedConnectionReadsInPortuguese) {
    // A port that was free a moment ago and is closed now: the connection is refused at once.
    quint16 port = 0;
    {
        // With no port given, the system picks a free one. The server closes at the end of this
        // block, which leaves nobody listening there.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        port = server.serverPort();
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // connectToHost() only starts the attempt; this waits up to 10 seconds for it to succeed or
    // fail.
    ASSERT_FALSE(socket.waitForConnected(10000));
    EXPECT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_FALSE(socket.errorString().contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << socket.errorString().toStdString();
    // The stem matches both "recusado" and "recusada".
    EXPECT_TRUE(socket.errorString().contains(QStringLiteral("recusad"), Qt::CaseInsensitive))
        << socket.errorString().toStdString();
}

// When the tests above ran earlier in the same process, this passes only if the call that finds
// nothing also leaves no Portuguese installed.
TEST(QtTextsNowhere, AFolderWithoutThemLeavesQtsEnglish) {
    EXPECT_EQ(duskpine::load_qt_translations({QStringLiteral("/nonexistent-duskpine-folder")}),
              QString());
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(text_of(buttons.button(QDialogButtonBox::Cancel)), QStringLiteral("Cancel"));
}

} // namespace
