/*
 * Runs the launcher's message boxes, file picker and password prompt as modal dialogs, and puts
 * text on the clipboard. Each dialog is a local object whose exec() runs a nested event loop: the
 * caller is held until the user closes it, while timers and other events are still handled.
 * Nothing is kept between calls; what the user gave comes back as the return value, with an empty
 * text or std::nullopt for a cancelled dialog.
 */
#include "gui/desktop/desktop.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace duskpine {

namespace {

// The message may be the system's own text or a path, so it is never read as markup.
void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
              const QString& message) {
    QMessageBox box(icon, title, message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void SystemDesktop::show_error(QWidget* parent, const QString& title, const QString& message) {
    show_box(parent, QMessageBox::Critical, title, message);
}

void SystemDesktop::show_information(QWidget* parent, const QString& title,
                                     const QString& message) {
    show_box(parent, QMessageBox::Information, title, message);
}

QString SystemDesktop::choose_file(QWidget* parent, const QString& title,
                                   const QStringList& filters) {
    QFileDialog dialog(parent, title);
    // Qt's own dialog rather than the system's: in the window's colours and font, and in
    // Portuguese with Qt's translations, on every system alike.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // The second test guards constFirst(), which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void SystemDesktop::set_clipboard_text(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

std::optional<PasswordAnswer> SystemDesktop::ask_password(QWidget* parent,
                                                          const QString& server_name,
                                                          bool offer_remember,
                                                          const PasswordCheck& check) {
    const QString title = QStringLiteral("Senha do servidor ") + server_name;
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    // The widgets below are children of the dialog, which lives on the stack, so they go with it
    // on return and need no delete.
    auto* column = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(title, &dialog);
    // The name comes from the list: plain text, never markup.
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    auto* field = new QLineEdit(&dialog);
    // Masked, with nothing to copy, drag or predict; a screen reader hears only "Senha".
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setAccessibleName(QStringLiteral("Senha"));
    heading->setBuddy(field);
    column->addWidget(field);
    auto* reason = new QLabel(&dialog);
    reason->setTextFormat(Qt::PlainText);
    reason->setWordWrap(true);
    // Hidden, it takes no room in the layout until a password is refused.
    reason->hide();
    column->addWidget(reason);
    // Stays null when the choice isn't offered, so it is tested before it is read at the end.
    QCheckBox* remember = nullptr;
    if (offer_remember) {
        remember = new QCheckBox(QStringLiteral("Lembrar senha deste servidor"), &dialog);
        column->addWidget(remember);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* enter = buttons->addButton(QStringLiteral("Entrar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // Return in the field presses this button, and so passes through the same check as a click.
    enter->setDefault(true);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Goes through the check instead of straight to QDialog::accept, so a refusal leaves exec()
    // running. Without a check any text is accepted, an empty one included. The captures by
    // reference hold because the locals outlive exec().
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QString refused = check ? check(field->text()) : QString();
        if (refused.isEmpty()) {
            dialog.accept();
            return;
        }
        reason->setText(refused);
        reason->setAccessibleName(refused);
        reason->show();
        // With the refused text selected, the next key typed replaces it.
        field->selectAll();
        field->setFocus();
    });
    field->setFocus();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Copied before the field is cleared, and while the dialog still exists; after a cancel the
    // copy is simply dropped.
    PasswordAnswer answer{field->text(), remember && remember->isChecked()};
    field->clear();
    if (!accepted)
        return std::nullopt;
    return answer;
}

} // namespace duskpine
