/*
 * Puts the launcher's message boxes, file dialog and clipboard writes on Qt's own classes, keeping
 * no state between calls. The boxes and the dialog run modally, so each of those calls returns
 * only once the user has closed the window.
 */
#include "gui/desktop.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace duskpine {

void SystemDesktop::show_error(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::critical(parent, title, message);
}

void SystemDesktop::show_information(QWidget* parent, const QString& title,
                                     const QString& message) {
    QMessageBox::information(parent, title, message);
}

QString SystemDesktop::choose_file(QWidget* parent, const QString& title,
                                   const QStringList& filters) {
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // Cancelling and accepting with nothing selected both give an empty text, so callers need a
    // single check.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void SystemDesktop::set_clipboard_text(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace duskpine
