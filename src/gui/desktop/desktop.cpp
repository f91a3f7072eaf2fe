#include "gui/desktop/desktop.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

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
