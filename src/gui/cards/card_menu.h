#pragma once

// A card's menu and the keys that reach it from a card: a right-click, the Menu key or
// Shift+F10 open the menu, Ctrl+C copies the server's address, Ctrl+D stars it or not, Ctrl+J
// shows its players. The items are rows of one table (card_menu.cpp), so a new item is a row
// and its action. "Recentes" lists the servers joined last, each joined from there as from
// its card's button.

#include "core/server_list/document.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QPoint;
class QWidget;

namespace duskpine::server_list {

// A server the player joined lately, as "Recentes" offers it: the name and address kept when
// it was joined, and the record a join hands on (the list's own while the list has the server,
// else an offline one, which can't be joined, as its card's button can't).
struct RecentChoice {
    std::string name;
    std::string address;
    ServerRecord record;
};

// What the menu needs to know of a server beyond its record.
struct MenuFacts {
    bool full = false;                // its players reach their most
    bool watched = false;             // a free slot is being waited for
    bool watch_room = true;           // another watch may begin
    bool password_remembered = false; // the system's store keeps a password for its address
};

class CardMenu : public QObject {
    Q_OBJECT
public:
    // The menus are children of `owner` (the card list), so that they outlive any card.
    explicit CardMenu(QWidget* owner);
    // Whether a server is a favourite, for the text of the star's item.
    void set_favourite_check(std::function<bool(const ServerRecord&)> favourite);
    // The servers joined last, most recent first, asked each time a menu is made.
    void set_recent_source(std::function<std::vector<RecentChoice>()> recent);
    std::vector<RecentChoice> recent_choices() const;
    void set_facts(std::function<MenuFacts(const ServerRecord&)> facts);
    // The console's connect command with the remembered password, asked only when the item
    // "Copiar comando connect (com senha)" is chosen; std::nullopt copies the plain command.
    void set_password_command(std::function<std::optional<QString>(const ServerRecord&)> command);
    QString connect_command(const ServerRecord& record) const;

    // The menu for `record`, with its own copy of it: a new list may destroy the card while the
    // menu is open. It deletes itself once closed.
    QMenu* make(const ServerRecord& record);
    // Shows the menu of `record` at `where` (global), with its first usable item selected when
    // the keyboard opened it. One menu at a time: some systems send both the key and a menu
    // request of their own for it.
    QMenu* open(const ServerRecord& record, const QPoint& where, bool from_keyboard);

    // A menu request on a card (`button` is the card's play button, where a keyboard-opened
    // menu appears).
    void context_menu(const ServerRecord& record, const QWidget& button,
                      const QContextMenuEvent& event);
    // The menu keys and Ctrl+C on a card's play button; true when the key was used.
    bool key(const ServerRecord& record, const QWidget& button, const QKeyEvent& key);

Q_SIGNALS:
    // "Jogar agora"; delivered once the menu's own event handling is over, like the button's.
    void play_requested(const duskpine::server_list::ServerRecord& record);
    // The address, the console's connect command or the name is to go on the clipboard.
    void copy_requested(const QString& text, const duskpine::server_list::ServerRecord& record);
    // "Favoritar" / "Remover dos favoritos", or Ctrl+D.
    void favourite_requested(const duskpine::server_list::ServerRecord& record);
    // "Ver jogadores", or Ctrl+J; delivered once the menu's own event handling is over.
    void players_requested(const duskpine::server_list::ServerRecord& record);
    // "Avisar quando abrir vaga" and "Parar aviso".
    void watch_requested(const duskpine::server_list::ServerRecord& record);
    void unwatch_requested(const duskpine::server_list::ServerRecord& record);
    // "Esquecer senha".
    void forget_password_requested(const duskpine::server_list::ServerRecord& record);

private:
    QWidget* owner_;
    QPointer<QMenu> open_;
    std::function<bool(const ServerRecord&)> favourite_;
    std::function<std::vector<RecentChoice>()> recent_;
    std::function<MenuFacts(const ServerRecord&)> facts_;
    std::function<std::optional<QString>(const ServerRecord&)> password_command_;
};

} // namespace duskpine::server_list
