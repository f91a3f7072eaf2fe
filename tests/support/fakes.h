#pragma once

// Stand-ins for what belongs to the user's desktop: Steam (its registry record and the handlers
// of its URIs), message boxes, the file and password dialogs, the clipboard and the system's
// store of secrets. Everything else is the
// system's own (support/test_platform.h).

#include "gui/desktop/desktop.h"
#include "platform/credentials.h"
#include "platform/platform.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duskpine::testing {

class FakeRegistry final : public platform::Registry {
public:
    std::map<std::pair<std::string, std::string>, platform::RegistryValue> values;

    std::optional<platform::RegistryValue>
    read_current_user(const std::string& key, const std::string& value) const override;
};

class FakeShell final : public platform::Shell {
public:
    bool shell_works = true;
    bool browser_works = true;
    std::vector<std::string> opened;         // URIs handed to the shell
    std::vector<std::string> browser_opened; // URIs handed to the browser launcher

    platform::Outcome open_uri(const std::string& uri) override;
    platform::Outcome open_in_browser(const std::string& uri) override;
};

class FakeDesktop final : public Desktop {
public:
    struct Box {
        QString kind; // "error" or "information"
        QString title;
        QString message;
    };
    std::vector<Box> boxes;
    QString next_file; // what the file dialog answers; empty means cancel
    struct Dialog {
        QString title;
        QStringList filters;
    };
    std::vector<Dialog> dialogs;
    std::optional<QString> clipboard;
    // Runs while a box or dialog is "open", as the event loop would run timers then.
    std::function<void()> while_open;

    void show_error(QWidget* parent, const QString& title, const QString& message) override;
    void show_information(QWidget* parent, const QString& title, const QString& message) override;
    QString choose_file(QWidget* parent, const QString& title, const QStringList& filters) override;
    void set_clipboard_text(const QString& text) override;

    // What the password dialog answers: std::nullopt means cancel. A password that the check
    // refuses is answered as a cancel after the reason was seen.
    std::optional<PasswordAnswer> next_password;
    struct PasswordDialog {
        QString server_name;
        bool offered_remember = false;
        QString refusal; // what the check said of next_password's text
    };
    std::vector<PasswordDialog> password_dialogs;
    std::optional<PasswordAnswer> ask_password(QWidget* parent, const QString& server_name,
                                               bool offer_remember,
                                               const PasswordCheck& check) override;
};

// The system's store of secrets as a map, shared by as many launchers as a test opens.
class FakeCredentials final : public platform::CredentialStore {
public:
    bool works = true; // false: no store answers
    std::map<std::string, std::string> secrets;

    bool available() override { return works; }
    platform::Result<std::optional<std::string>> read(const std::string& key) override;
    platform::Outcome write(const std::string& key, const std::string& secret) override;
    platform::Outcome remove(const std::string& key) override;
};

} // namespace duskpine::testing
