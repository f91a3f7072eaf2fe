#pragma once

// The launcher's one window: the header, the status line and the card area, wired to the
// refresh cycle, the card list and the game actions that do the work.

#include "core/edition.h"
#include "core/server_list/document.h"
#include "core/settings/kept_file.h"
#include "gui/server_list/fetch.h"
#include "gui/status_line.h"

#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace duskpine {

namespace platform {
struct Platform;
}
class Desktop;
class FlatButton;
class GameActions;
namespace server_list {
class CardList;
class ServerQuery;
class RefreshCycle;
} // namespace server_list

using server_list::Endpoint;

// Fixed at start-up from the environment and the executable's name.
Edition choose_edition(const platform::Platform& platform);

class Launcher : public QWidget {
    Q_OBJECT
public:
    // `settings_folder`: where the player's files are kept, worked out once at start-up
    // (std::nullopt: nowhere known, nothing is kept).
    Launcher(Edition edition, server_list::Endpoint endpoint, platform::Platform& platform,
             std::optional<std::string> settings_folder, Desktop& desktop,
             QWidget* parent = nullptr);
    // The settings folder the environment gives (APPDATA, or the system's place).
    Launcher(Edition edition, server_list::Endpoint endpoint, platform::Platform& platform,
             Desktop& desktop, QWidget* parent = nullptr);
    ~Launcher() override;

    Edition edition() const { return edition_; }

    // Window construction.
    void build_header();
    void build_list();

    // A fetch's outcome on the screen: the new list and its summary, or the failure state.
    // The shared list is shown where it lies; a plain document is shared first.
    void render(const server_list::SharedDocument& document);
    void render(const server_list::ServerListDocument& document);
    void show_error(const QString& reason);

    // The parts the window is made of, for tests and the benchmarks.
    server_list::RefreshCycle& refresh_cycle() const { return *refresh_cycle_; }
    GameActions& game() const { return *game_; }
    server_list::ServerQuery& server_query() const { return *server_query_; }
    StatusLine* status() const { return status_; }
    QScrollArea* canvas() const { return canvas_; }
    server_list::CardList* cards() const { return cards_; }
    FlatButton* refresh_button() const { return refresh_button_; }
    FlatButton* game_button() const { return game_button_; }

Q_SIGNALS:
    // Emitted after every outcome of a fetch has been shown (render or show_error).
    void outcome_shown();

private:
    void create_game_button(QWidget* header);
    void show_game_ready();

    Edition edition_;
    // Before the game actions, which read and write through it.
    settings::KeptFiles kept_;
    // Before the refresh cycle, which takes the endpoint that decides how far it may reach.
    server_list::ServerQuery* server_query_;
    server_list::RefreshCycle* refresh_cycle_;
    GameActions* game_;

    StatusLine* status_ = nullptr;
    QScrollArea* canvas_ = nullptr;
    server_list::CardList* cards_ = nullptr;
    FlatButton* refresh_button_ = nullptr;
    FlatButton* game_button_ = nullptr;
};

} // namespace duskpine
