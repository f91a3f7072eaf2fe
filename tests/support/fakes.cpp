/*
 * Answers the launcher's desktop calls from public fields that a test sets beforehand; the shell
 * and desktop fakes also note what they were given, for checking afterwards. Boxes and dialogs are
 * noted before while_open runs, so the callback already finds its own entry there.
 */
#include "support/fakes.h"

namespace duskpine::testing {

std::optional<platform::RegistryValue>
FakeRegistry::read_current_user(const std::string& key, const std::string& value) const {
    const auto it = values.find({key, value});
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

platform::Outcome FakeShell::open_uri(const std::string& uri) {
    // Noted before the outcome is chosen, so a refused URI is recorded as well.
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
    // Read after while_open, so the callback can still change the answer.
    return next_file;
}

void FakeDesktop::set_clipboard_text(const QString& text) {
    clipboard = text;
}

} // namespace duskpine::testing
