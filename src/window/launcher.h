#pragma once

// The launcher's one window: the header, the status line and the card area, wired to the
// refresh cycle, the card list and the game actions that do the work.

#include "core/edition.h"
#include "core/server_list/document.h"
#include "core/server_list/view.h"
#include "core/settings/kept_file.h"
#include "core/settings/player_files.h"
#include "gui/server_list/fetch.h"
#include "gui/widgets/status_line.h"

#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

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
struct RecentChoice;
class CardList;
class FilterBar;
class PlayerPanel;
class ServerQuery;
class SlotWatch;
class RefreshCycle;
} // namespace server_list

using server_list::Endpoint;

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
    // `view`, when given, is the view's work on the list done already.
    void render(const server_list::SharedDocument& document,
                const server_list::PreparedView& view = {});
    void render(const server_list::ServerListDocument& document);
    void show_error(const QString& reason);

    // How long after the last change of the view's choices they are written.
    static constexpr int CHOICES_SAVE_DELAY_MS = 500;
    // While the view depends on what the servers answer (their ping, players or map), new
    // answers rearrange the cards at most this often.
    static constexpr int REARRANGE_DELAY_MS = 1000;

    // The player's view: the choices (as the bar shows them), and the cards again from the
    // last list. `keep_place`: the scroll place stays (a refresh) rather than going to the top.
    void set_view_choices(const server_list::ViewChoices& choices);
    const server_list::ViewChoices& view_choices() const { return choices_; }
    void show_view(bool keep_place);
    // Stars or unstars the server at the record's address, and keeps the change.
    void toggle_favourite(const server_list::ServerRecord& record);
    // The server was joined: it goes first in the recent servers, and is kept.
    void remember_joined(const server_list::ServerRecord& record);
    const settings::Favourites& favourites() const { return player_files_.favourites(); }
    const settings::RecentServers& recent() const { return player_files_.recent(); }
    // What a fetch's worker arranges a new list from, as the view stands now.
    server_list::ServerView::Snapshot view_snapshot();
    // Writes the view's choices now when a change is waiting.
    void save_view_choices();

    // The parts the window is made of, for tests and the benchmarks.
    server_list::RefreshCycle& refresh_cycle() const { return *refresh_cycle_; }
    GameActions& game() const { return *game_; }
    server_list::ServerQuery& server_query() const { return *server_query_; }
    StatusLine* status() const { return status_; }
    QScrollArea* canvas() const { return canvas_; }
    server_list::CardList* cards() const { return cards_; }
    server_list::FilterBar* filter_bar() const { return filter_bar_; }
    FlatButton* refresh_button() const { return refresh_button_; }
    FlatButton* game_button() const { return game_button_; }
    // None until the first "Ver jogadores".
    server_list::PlayerPanel* player_panel() const { return player_panel_; }
    server_list::SlotWatch& slot_watch() const { return *slot_watch_; }

Q_SIGNALS:
    // Emitted after every outcome of a fetch has been shown (render or show_error).
    void outcome_shown();

private:
    void create_game_button(QWidget* header);
    void show_game_ready();
    void load_player_data();
    // The favourites and recent servers as the view marks them.
    void show_marks();
    // A player's file that couldn't be written: logged, and the player told in the status line.
    void unkept(const char* name, const std::string& reason);
    // The recent servers as the cards' menus offer them.
    std::vector<server_list::RecentChoice> recent_choices() const;
    void answer_changed(const std::string& key);
    // `prepared`: the list's own work from its worker, whose arrangement is used when it holds.
    void show_view(bool keep_place, server_list::ServerView::Prepared* prepared);
    // Whether the view's choices depend on what the servers answer.
    bool view_uses_answers() const;
    // The slot watches, and the cards' menus wired to them and to the player panel.
    void build_players();
    // Shows the player panel for the record, building it the first time.
    void open_players(const server_list::ServerRecord& record);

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
    server_list::FilterBar* filter_bar_ = nullptr;
    FlatButton* refresh_button_ = nullptr;
    FlatButton* game_button_ = nullptr;
    server_list::PlayerPanel* player_panel_ = nullptr;
    server_list::SlotWatch* slot_watch_ = nullptr;

    settings::PlayerFiles player_files_;
    server_list::ViewChoices choices_;
    server_list::ServerView view_;
    // The last list shown, in the service's order; its view is rebuilt from it. None until a
    // list has come.
    server_list::SharedDocument shared_;
    QTimer choices_timer_;
    QTimer rearrange_timer_;
};

} // namespace duskpine
