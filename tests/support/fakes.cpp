/*
 * The shell and desktop fakes record what they are asked in public members and answer from fields
 * a test sets, while the registry and credential fakes answer from maps. A message box or dialog
 * is recorded before while_open runs, so that hook already finds its entry in the list.
 */
#include "support/fakes.h"

namespace duskpine::testing {

std::optional<platform::RegistryValue>
FakeRegistry::read_current_user(const std::string& key, const std::string& value) const {
    const auto it = values.find({key, value});
    // Key and value name must both match exactly, letter case included, unlike in the real Windows
    // registry.
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

platform::Outcome FakeShell::open_uri(const std::string& uri) {
    // Recorded before the outcome is chosen, so a failed attempt is listed too.
    opened.push_back(uri);
    return shell_works ? platform::Outcome::success()
                       : platform::fail("No application is associated");
}

platform::Outcome FakeShell::open_in_browser(const std::string& uri) {
    browser_opened.push_back(uri);
    return browser_works ? platform::Outcome::success() : platform::fail("no browser");
}

void FakeDesktop::show_error(QWidget*, const QString& title, const QString& message) {
    boxes.push_back({QStringLiteral("error"), title, message});
    if (while_open)
        while_open();
}

void FakeDesktop::show_information(QWidget*, const QString& title, const QString& message) {
    boxes.push_back({QStringLiteral("information"), title, message});
    if (while_open)
        while_open();
}

QString FakeDesktop::choose_file(QWidget*, const QString& title, const QStringList& filters) {
    dialogs.push_back({title, filters});
    if (while_open)
        while_open();
    // Read after the hook, so while_open can still change the answer.
    return next_file;
}

void FakeDesktop::set_clipboard_text(const QString& text) {
    clipboard = text;
}

std::optional<PasswordAnswer> FakeDesktop::ask_password(QWidget*, const QString& server_name,
                                                        bool offer_remember,
                                                        const PasswordCheck& check) {
    PasswordDialog dialog{server_name, offer_remember, {}};
    // Without a prepared password or a check, the refusal stays empty.
    if (next_password && check)
        dialog.refusal = check(next_password->password);
    password_dialogs.push_back(dialog);
    if (while_open)
        while_open();
    if (!next_password || !dialog.refusal.isEmpty())
        return std::nullopt;
    PasswordAnswer answer = *next_password;
    // Remembering needs both sides: remember = true with offer_remember = false comes back as
    // false.
    answer.remember = answer.remember && offer_remember;
    return answer;
}

platform::Result<std::optional<std::string>> FakeCredentials::read(const std::string& key) {
    if (!works)
        return platform::fail("no store");
    const auto it = secrets.find(key);
    // A missing key is a success holding std::nullopt, which callers can tell apart from the "no
    // store" failure.
    if (it == secrets.end())
        return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

platform::Outcome FakeCredentials::write(const std::string& key, const std::string& secret) {
    if (!works)
        return platform::fail("no store");
    secrets[key] = secret;
    return platform::Outcome::success();
}

platform::Outcome FakeCredentials::remove(const std::string& key) {
    if (!works)
        return platform::fail("no store");
    // Erasing an absent key does nothing, so removing twice succeeds both times.
    secrets.erase(key);
    return platform::Outcome::success();
}

} // namespace duskpine::testing
