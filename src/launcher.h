#pragma once

// The launcher's one window. Its operations are spread over the subsystem folders: the refresh
// cycle and the cards live in server_list/, game setup and joining a server in game/.

#include "server_list/document.h"
#include "server_list/fetch.h"

#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QNetworkAccessManager;

namespace duskpine {

namespace platform {
struct Platform;
}
class Desktop;
class FlatButton;
namespace server_list {
class CardList;
}

// Fixed at start-up from the environment and the executable's name.
QString choose_edition(const platform::Platform& platform);

using server_list::Endpoint;

// The build's endpoint: API_URL and the extra CA file.
Endpoint build_endpoint();

class Launcher : public QWidget {
    Q_OBJECT
public:
    Launcher(QString edition, Endpoint endpoint, platform::Platform& platform, Desktop& desktop,
             QWidget* parent = nullptr);
    ~Launcher() override;

    const QString& edition() const { return edition_; }

    // Window construction.
    void build_header();
    void build_list();

    // The refresh cycle.
    void refresh();
    void load_api();
    void render(const server_list::ServerListDocument& document);
    void show_error();

    // The cards.
    void server_card(const server_list::ServerRecord& record, int position);

    // Game setup.
    bool cs_installed() const;
    void install_cs();
    // The settings file's path, creating its folder; std::nullopt (with the system's reason in
    // `error`) when the folder can't be created.
    std::optional<std::string> config_path(std::string* error = nullptr);
    std::string nosteam_executable();
    std::string choose_nosteam_executable();
    void configure_game();

    // Joining a server. Never called from inside a card's own event handling.
    void connect(const server_list::ServerRecord& record);

    // What the user sees, for tests and the benchmarks.
    QLabel* status() const { return status_; }
    QScrollArea* canvas() const { return canvas_; }
    server_list::CardList* cards() const { return cards_; }
    FlatButton* refresh_button() const { return refresh_button_; }
    FlatButton* game_button() const { return game_button_; }
    const QTimer& after_id() const { return after_id_; }

Q_SIGNALS:
    // Emitted after every outcome of a fetch has been shown (render or show_error).
    void outcome_shown();

private:
    void create_game_button(QWidget* header);
    // Runs `work` once the window's first frame is on the screen (at once when that has
    // happened, or when the window isn't being shown at all).
    void after_first_frame(std::function<void()> work);
    void first_frame_shown();

    QString edition_;
    Endpoint endpoint_;
    platform::Platform& platform_;
    Desktop& desktop_;

    QLabel* status_ = nullptr;
    QScrollArea* canvas_ = nullptr;
    server_list::CardList* cards_ = nullptr;
    FlatButton* refresh_button_ = nullptr;
    FlatButton* game_button_ = nullptr;
    // The one pending refresh: starting it again replaces the earlier one.
    QTimer after_id_;
    QNetworkAccessManager* network_ = nullptr;
    bool first_frame_shown_ = false;
    std::vector<std::function<void()>> waiting_for_first_frame_;
};

} // namespace duskpine
