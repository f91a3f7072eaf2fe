#pragma once

// What the launcher does with the game: whether it is ready, setting it up (installing through
// Steam, or picking hl.exe and storing it in the settings file), and joining a server, each in
// the way of the edition. Modal boxes and the file dialog open over `window`.

#include "core/edition.h"
#include "core/server_list/document.h"
#include "platform/platform.h"

#include <QObject>
#include <optional>
#include <string>

class QWidget;

namespace duskpine {

class Desktop;

class GameActions : public QObject {
    Q_OBJECT
public:
    GameActions(Edition edition, platform::Platform& platform, Desktop& desktop, QWidget* window);

    // Whether the game is ready, as the game button shows it at start-up.
    bool ready();

    // The game button's action.
    void configure_game();

    bool cs_installed() const;
    void install_cs();
    // The settings file's path, its folder made first.
    Result<std::string> config_path();
    // The stored hl.exe when it still names an existing file.
    std::optional<std::string> nosteam_executable();
    // Lets the user pick hl.exe and stores it; std::nullopt when the user cancelled or it
    // couldn't be stored (the user has been told).
    std::optional<std::string> choose_nosteam_executable();

    // Joins the server of `record`. The record is copied first: the boxes below run the event
    // loop, and a new list meanwhile destroys the card that handed it over.
    void connect(const server_list::ServerRecord& record);

Q_SIGNALS:
    // A new hl.exe was chosen and stored: the game is ready now.
    void configured();

private:
    void refuse_address();

    Edition edition_;
    platform::Platform& platform_;
    Desktop& desktop_;
    QWidget* window_;
};

} // namespace duskpine
