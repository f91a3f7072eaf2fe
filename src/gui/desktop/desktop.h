#pragma once

// The parts of the user's desktop that tests can't drive for real: modal boxes, the file
// dialog, the password dialog and the clipboard. The launcher reaches them only through this
// interface.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace duskpine {

// What the player gave in the password dialog.
struct PasswordAnswer {
    QString password;
    bool remember = false; // "Lembrar senha deste servidor" was ticked (false when not offered)
};

// Why a typed password can't be used, or an empty text when it can.
using PasswordCheck = std::function<QString(const QString& typed)>;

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
    // A modal dialog for a server's password ("Senha do servidor <name>", a masked field,
    // "Entrar" and "Cancelar"), with "Lembrar senha deste servidor" when `offer_remember`. A
    // text that `check` refuses is not accepted: its reason is shown and the dialog stays.
    // std::nullopt when the player cancels.
    virtual std::optional<PasswordAnswer> ask_password(QWidget* parent, const QString& server_name,
                                                       bool offer_remember,
                                                       const PasswordCheck& check) = 0;
};

// The real desktop: QMessageBox, Qt's own QFileDialog, a small QDialog for passwords (all in
// the application's theme) and the system clipboard.
class SystemDesktop final : public Desktop {
public:
    void show_error(QWidget* parent, const QString& title, const QString& message) override;
    void show_information(QWidget* parent, const QString& title, const QString& message) override;
    QString choose_file(QWidget* parent, const QString& title, const QStringList& filters) override;
    void set_clipboard_text(const QString& text) override;
    std::optional<PasswordAnswer> ask_password(QWidget* parent, const QString& server_name,
                                               bool offer_remember,
                                               const PasswordCheck& check) override;
};

} // namespace duskpine
