#include "support/fakes.h"

namespace duskpine::testing {

std::optional<std::string> FakeEnvironment::variable(const std::string& name) const {
    const auto it = variables.find(name);
    if (it == variables.end())
        return std::nullopt;
    return it->second;
}

std::optional<platform::RegistryValue>
FakeRegistry::read_current_user(const std::string& key, const std::string& value) const {
    const auto it = values.find({key, value});
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

platform::Outcome FakeShell::open_uri(const std::string& uri) {
    opened.push_back(uri);
    return shell_works ? platform::Outcome::success()
                       : platform::fail("No application is associated");
}

platform::Outcome FakeShell::open_in_browser(const std::string& uri) {
    browser_opened.push_back(uri);
    return browser_works ? platform::Outcome::success() : platform::fail("no browser");
}

platform::Outcome FakeProcesses::start(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::string& working_folder) {
    if (refuse_with)
        return platform::fail(*refuse_with);
    started.push_back({program, arguments, working_folder});
    return platform::Outcome::success();
}

bool FakeFiles::is_regular_file(const std::string& path) const {
    return files.count(path) > 0;
}

platform::Outcome FakeFiles::create_folders(const std::string& path) {
    if (refuse_folders_with)
        return platform::fail(*refuse_folders_with);
    folders.insert(path);
    return platform::Outcome::success();
}

std::optional<std::string> FakeFiles::read(const std::string& path, std::size_t max_bytes) const {
    const auto it = files.find(path);
    if (it == files.end() || it->second.size() > max_bytes)
        return std::nullopt;
    return it->second;
}

platform::Outcome FakeFiles::replace(const std::string& path, const std::string& bytes) {
    if (refuse_writes_with)
        return platform::fail(*refuse_writes_with);
    files[path] = bytes;
    return platform::Outcome::success();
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
    return next_file;
}

void FakeDesktop::set_clipboard_text(const QString& text) {
    clipboard = text;
}

} // namespace duskpine::testing
