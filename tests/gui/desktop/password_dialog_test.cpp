// The real password dialog on the offscreen platform: masked, refusing what its check refuses
// with the reason shown, and answering what the player chose.

#include "gui/desktop/desktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace duskpine {
namespace {

// Compares the whole visible text, so a changed label makes this return nullptr.
QPushButton* button(QDialog& dialog, const QString& text) {
    for (QPushButton* found : dialog.findChildren<QPushButton*>()) {
        if (found->text() == text)
            return found;
    }
    return nullptr;
}

// Runs `steps` on the dialog once it is open.
void while_open(std::function<void(QDialog&)> steps) {
    // Must be called before ask_password, which holds the test until the dialog closes: the zero
    // timer fires in the dialog's own event loop, when it is the active modal widget. The steps
    // are moved into the timer's lambda because they run after this function has returned.
    QTimer::singleShot(0, [steps = std::move(steps)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // A failed ASSERT inside the steps returns from the steps alone, so the closing below
        // still runs.
        steps(*dialog);
        // A failed step leaves it open: closed here so the test ends.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// An empty answer accepts the password, any other text is the reason to show: "a b" gets the
// reason, "segredo1" gets an empty string.
const PasswordCheck NO_SPACES = [](const QString& typed) {
    return typed.contains(QLatin1Char(' ')) ? QStringLiteral("A senha não pode ter espaços.")
                                            : QString();
};

TEST(PasswordDialog, RefusesWithItsReasonThenAnswersWhatWasChosen) {
    QWidget parent;
    parent.show();
    SystemDesktop desktop;
    // Lives outside the steps so that it can be checked after the dialog has closed; it stays
    // false if the steps end early.
    bool refused_shown = false;
    while_open([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Senha do servidor Arena <b>"));
        auto* field = dialog.findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_EQ(field->accessibleName(), QStringLiteral("Senha"));
        ASSERT_NE(button(dialog, QStringLiteral("Cancelar")), nullptr);
        auto* remember = dialog.findChild<QCheckBox*>();
        ASSERT_NE(remember, nullptr);
        EXPECT_EQ(remember->text(), QStringLiteral("Lembrar senha deste servidor"));

        field->setText(QStringLiteral("a b"));
        button(dialog, QStringLiteral("Entrar"))->click();
        EXPECT_TRUE(dialog.isVisible());
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("A senha não pode ter espaços.") &&
                label->isVisible())
                refused_shown = true;
            // Plain text keeps a server name such as "Arena <b>" from being read as markup.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        field->setText(QStringLiteral("segredo1"));
        // In password mode displayText gives the mask characters, while text would give what was
        // typed.
        EXPECT_NE(field->displayText(), QStringLiteral("segredo1"));
        remember->setChecked(true);
        button(dialog, QStringLiteral("Entrar"))->click();
    });
    const auto answer = desktop.ask_password(&parent, QStringLiteral("Arena <b>"), true, NO_SPACES);
    EXPECT_TRUE(refused_shown);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->password, QStringLiteral("segredo1"));
    EXPECT_TRUE(answer->remember);
}

TEST(PasswordDialog, CancelAnswersNothingAndNoStoreNoBox) {
    QWidget parent;
    parent.show();
    SystemDesktop desktop;
    while_open([&](QDialog& dialog) {
        // The false passed to ask_password below leaves out the remember box.
        EXPECT_EQ(dialog.findChild<QCheckBox*>(), nullptr);
        // Typed first, to show that cancelling drops even a password the check would accept.
        dialog.findChild<QLineEdit*>()->setText(QStringLiteral("segredo1"));
        button(dialog, QStringLiteral("Cancelar"))->click();
    });
    EXPECT_FALSE(desktop.ask_password(&parent, QStringLiteral("Arena"), false, NO_SPACES));
}

} // namespace
} // namespace duskpine
