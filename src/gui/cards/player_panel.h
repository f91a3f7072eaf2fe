#pragma once

// "Ver jogadores": a small panel over the card area with one server's players as the server
// itself lists them (A2S_PLAYER): name, score and time on the server, highest score first.
// While it is open the server query asks for the list again, at most every five seconds and
// within its pace; closing it stops that.

#include "core/query/scheduler.h"
#include "core/server_list/document.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <string>
#include <vector>

class QLabel;
class QTableWidget;

namespace duskpine {
class FlatButton;
}

namespace duskpine::server_list {

class ServerQuery;

// One row of the panel, as shown.
struct PlayerRow {
    QString name;
    QString score;
    QString time; // "12 min"
};
// The rows of a player list: the highest score first, ties in the server's order.
std::vector<PlayerRow> player_rows(const query::PlayerList& list);
// Time on the server in whole minutes: "0 min", "12 min".
QString minutes_text(int seconds);

inline const QString NO_PLAYERS_TEXT = QStringLiteral("Nenhum jogador");
inline const QString NO_ANSWER_TEXT = QStringLiteral("Sem resposta do servidor");
inline const QString ASKING_TEXT = QStringLiteral("Consultando jogadores...");

class PlayerPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int PANEL_WIDTH = 420;

    // A child of `window`, kept at the top right of `area` (the card area) as the window
    // changes size.
    PlayerPanel(ServerQuery& query, QWidget* window, QWidget* area);
    ~PlayerPanel() override;

    // Shows the players of `record`'s server, asked from now on; another server's list, if
    // one was shown, is no longer asked.
    void open(const ServerRecord& record);
    // Hides the panel and stops asking; the keyboard focus goes back where it was.
    void close_panel();

    // The server shown (the query's key; empty when the server can't be asked).
    const std::string& key() const { return key_; }
    // The message shown in place of rows ("Nenhum jogador", "Sem resposta do servidor", or the
    // wait for the first answer); empty while rows are shown.
    QString message() const;
    QTableWidget* table() const { return table_; }
    QLabel* title() const { return title_; }

Q_SIGNALS:
    // The rows or the message changed.
    void shown_changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void players_measured(const std::string& key);
    void show_list(const query::PlayerList* list);
    void show_message(const QString& text);
    // The keyboard focus inside the panel: on the rows while there are rows, else on the panel,
    // so that Esc closes it whatever it shows.
    void take_focus();
    void place();

    ServerQuery& query_;
    QWidget* area_;
    std::string key_;
    QLabel* title_ = nullptr;
    QLabel* server_ = nullptr;
    QLabel* message_ = nullptr;
    QTableWidget* table_ = nullptr;
    FlatButton* close_ = nullptr;
    QPointer<QWidget> focus_before_;
};

} // namespace duskpine::server_list
