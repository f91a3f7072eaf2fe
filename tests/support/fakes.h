#pragma once

// Stand-ins for the user's desktop and the operating system, for tests that drive the window.

#include "gui/desktop.h"
#include "platform/platform.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace duskpine::testing {

class FakeEnvironment final : public platform::Environment {
public:
    std::map<std::string, std::string> variables;
    std::string home = "/home/player";
    std::string executable = "duskpine-launcher";

    std::optional<std::string> variable(const std::string& name) const override;
    std::string home_folder() const override { return home; }
    std::string executable_name() const override { return executable; }
};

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

class FakeProcesses final : public platform::Processes {
public:
    struct Start {
        std::string program;
        std::vector<std::string> arguments;
        std::string working_folder;
    };
    std::vector<Start> started;
    std::optional<std::string> refuse_with; // the system's description of a refusal

    platform::Outcome start(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& working_folder) override;
};

// Files in memory: a path is a regular file when it has content, a folder when listed.
class FakeFiles final : public platform::Files {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::optional<std::string> refuse_writes_with;
    std::optional<std::string> refuse_folders_with;

    bool is_regular_file(const std::string& path) const override;
    platform::Outcome create_folders(const std::string& path) override;
    using platform::Files::read;
    std::optional<std::string> read(const std::string& path, std::size_t max_bytes) const override;
    platform::Outcome replace(const std::string& path, const std::string& bytes) override;
};

struct FakePlatform {
    FakeEnvironment environment;
    FakeRegistry registry;
    FakeShell shell;
    FakeProcesses processes;
    FakeFiles files;
    platform::Platform services{environment, registry, shell, processes, files};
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
};

} // namespace duskpine::testing
