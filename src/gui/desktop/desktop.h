#pragma once

// The parts of the user's desktop that tests can't drive for real: modal boxes, the file
// dialog and the clipboard. The launcher reaches them only through this interface.

#include <QString>
#include <QStringList>

class QWidget;

namespace duskpine {

class Desktop {
public:
    virtual ~Desktop() = default;
    virtual void show_error(QWidget* parent, const QString& title, const QString& message) = 0;
    virtual void show_information(QWidget* parent, const QString& title,
                                  const QString& message) = 0;
    // A modal file-open dialog for one existing file, with name filters in the given order
    // ("Label (pattern)"). Returns the chosen path, or an empty text when the user cancels.
    virtual QString choose_file(QWidget* parent, const QString& title,
                                const QStringList& filters) = 0;
    // Clears the clipboard and puts `text` on it.
    virtual void set_clipboard_text(const QString& text) = 0;
};

// The real desktop: QMessageBox, Qt's own QFileDialog (both in the application's theme) and the
// system clipboard.
class SystemDesktop final : public Desktop {
public:
    void show_error(QWidget* parent, const QString& title, const QString& message) override;
    void show_information(QWidget* parent, const QString& title, const QString& message) override;
    QString choose_file(QWidget* parent, const QString& title, const QStringList& filters) override;
    void set_clipboard_text(const QString& text) override;
};

} // namespace duskpine
