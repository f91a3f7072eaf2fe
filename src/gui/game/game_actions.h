#pragma once

// What the launcher does with the game: whether it is ready, setting it up (installing through
// Steam, or picking hl.exe and storing it in the settings file), and joining a server, each in
// the way of the edition. Modal boxes and the file dialog open over `window`. Opening a URI, the
// browser launcher and starting the game may take seconds (an opener that never answers is
// waited for up to a bound), so they run on a worker thread and the outcome comes back to the UI
// thread; the boxes and the dialog stay on the UI thread.

#include "core/edition.h"
#include "core/server_list/document.h"
#include "core/settings/kept_file.h"
#include "platform/credentials.h"
#include "platform/platform.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QWidget;

namespace duskpine {

class Desktop;

class GameActions : public QObject {
    Q_OBJECT
public:
    // `kept`: the player's files (config.json among them), which outlive this object.
    GameActions(Edition edition, platform::Platform& platform, settings::KeptFiles& kept,
                Desktop& desktop, QWidget* window);
    // Waits for a worker still talking to the platform, which may go with this object.
    ~GameActions() override;

    // Whether the game is ready, as the game button shows it at start-up.
    bool ready();
    // The same without a long wait on the UI thread: when the answer needs a large file read
    // (a settings file or Steam's registry.vdf near their bound), std::nullopt, and
    // readiness_found follows once a worker has read it.
    std::optional<bool> ready_soon();

    // The game button's action.
    void configure_game();

    bool cs_installed() const;
    // Asks Steam to install the game; install_finished follows once the outcome has been shown.
    // Does nothing while an earlier request is still under way.
    void install_cs();
    bool installing() const { return installing_; }
    // The settings file's path; nothing is made on the way.
    Result<std::string> config_path() const;
    // The stored hl.exe when it still names an existing file.
    std::optional<std::string> nosteam_executable();
    // Lets the user pick hl.exe and stores it; std::nullopt when the user cancelled or it
    // couldn't be stored (the user has been told).
    std::optional<std::string> choose_nosteam_executable();

    // Joins the server of `record`; join_finished follows once the attempt has ended and any box
    // it showed is closed. A call while a join is under way starts nothing. The record is copied
    // first: the worker and the boxes run while a new list destroys the card that handed it over.
    void connect(const server_list::ServerRecord& record);
    bool joining() const { return joining_; }

    // Whether a server asks for a password (its own answer says so); without one, none asks.
    void set_lock_check(std::function<bool(const server_list::ServerRecord&)> locked);
    // Where remembered passwords are kept; without a store (the default) none is offered.
    void set_credentials(platform::CredentialStore* store);
    // Whether a password is remembered for the server's address.
    bool password_remembered(const server_list::ServerRecord& record);
    // "Esquecer senha".
    void forget_password(const server_list::ServerRecord& record);
    // The console's connect command with the remembered password ("connect <address>; password
    // <password>"); std::nullopt when none is remembered.
    std::optional<QString> password_command(const server_list::ServerRecord& record);

Q_SIGNALS:
    // A new hl.exe was chosen and stored: the game is ready now.
    void configured();
    // The answer ready_soon left for later.
    void readiness_found(bool ready);
    // A join that connect started has ended, whatever its outcome.
    void join_finished();
    // A request that install_cs started has ended, whatever its outcome.
    void install_finished();

private:
    void refuse_address();
    // The password a join uses: an empty one when the server asks for none, the remembered
    // one, or the one the player types; std::nullopt when the player cancelled.
    std::optional<std::string> password_for(const server_list::ServerRecord& server);
    // The store when it answers and the address can name a kept password.
    platform::CredentialStore* usable_store(const std::string& key);
    void join_without_steam(const server_list::ServerRecord& server);
    void join_through_steam(const server_list::ServerRecord& server);
    void end_join();
    // Runs `work` on a worker thread, then the function it answers on the UI thread.
    void in_background(std::function<std::function<void()>()> work);

    Edition edition_;
    platform::Platform& platform_;
    settings::KeptFiles& kept_;
    Desktop& desktop_;
    QWidget* window_;
    bool joining_ = false;
    bool installing_ = false;
    std::function<bool(const server_list::ServerRecord&)> locked_;
    platform::CredentialStore* credentials_ = nullptr;
    // Whether a password is kept under a key, as the store last said: each menu asks, and a
    // store may answer over D-Bus.
    std::map<std::string, bool> remembered_;
    QThreadPool workers_;
};

} // namespace duskpine
