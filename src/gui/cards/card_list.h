#pragma once

// The card area's content: cards and messages stacked from top to bottom, each as wide as the
// area. Built for lists of thousands: items sit on one page widget that is shown in one go, are
// placed by hand (every card has the same height, see CardLayout), and a whole list is laid out
// once.

#include "core/server_list/document.h"
#include "gui/cards/card_layout.h"
#include "gui/cards/card_menu.h"
#include "gui/cards/card_place.h"
#include "gui/cards/copied_flash.h"
#include "gui/cards/server_card.h"
#include "gui/server_list/fetch.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace duskpine::server_list {

// Where the cards' measurements come from: the name a record's measurements come under (empty
// when it has none), and the last one under a name (nullptr while there is none).
struct LatencySource {
    std::function<std::string(const ServerRecord&)> key_of;
    std::function<const query::Measurement*(const std::string&)> measurement;
};

class CardList : public QWidget {
    Q_OBJECT
public:
    // While one exists, adding and clearing only record the change; the list is laid out and
    // shown once, when the last one ends.
    class Batch {
    public:
        explicit Batch(CardList& list);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        CardList& list_;
    };

    explicit CardList(QWidget* parent = nullptr);
    ~CardList() override;

    // Destroys every card and message. The next list goes back to the server the view was at;
    // `keep_view` false starts it at its top (the keyboard focus still goes back to its server).
    void clear(bool keep_view = true);
    bool empty() const;
    int count() const;
    // Cards far from the visible part have no widget until they are asked for here.
    QWidget* item(int index);
    // The card at `index`, or nullptr when that item is a message.
    ServerCard* card(int index);

    // A centred message on a card-coloured label (the no-connection and empty-list messages).
    QLabel* add_message(const QString& text, int point_size);
    // Adds the card for `record` at `position` (from 1) at the bottom of the list.
    void add_card(const ServerRecord& record, int position);
    // Adds a card for every record of `document` at the bottom of the list, numbered from 1.
    // The records are read where they lie, not copied, and the list holds the document while
    // its cards exist; a card's widget and its group are made only when it comes near the
    // visible part, and nothing else is set up per record: every card has the same height, so
    // where each one goes is worked out when it is asked.
    void add_cards(const SharedDocument& document);
    // Adds the card for the record at `index` of `document` at `position`, read where it lies
    // as add_cards does: the player's view shows some of a list's records in an order of its own.
    void add_card(const SharedDocument& document, std::size_t index, int position);

    // Room for `count` more items, for a list about to be added one by one.
    void reserve(std::size_t count) { rows_.reserve(count); }

    QSize sizeHint() const override;

    // Cards show their server's last measurement when they are made and shown again, and
    // every new one while they are shown (show_latency).
    void set_latency_source(LatencySource source);
    void show_latency(const std::string& key, const duskpine::query::Measurement& measurement);
    // The items near the visible part, [first, last): those that have their widgets shown.
    std::pair<int, int> near_view() const;

    // Who a card stands for from one list to the next: its server's canonical address (the
    // query's key), or its name when it has no usable address.
    static std::string identity(const ServerRecord& record);

    // Which servers are favourites: each card shows its star from here when it is made, and
    // again at show_favourites().
    void set_favourite_source(std::function<bool(const ServerRecord&)> favourite);
    void show_favourites();
    // The servers joined last, for the cards' menus.
    void set_recent_source(std::function<std::vector<RecentChoice>()> recent);
    // What a card's menu offers beyond the record's own items.
    void set_menu_facts(std::function<MenuFacts(const ServerRecord&)> facts);
    // The connect command with a remembered password, for the menus (CardMenu's).
    void set_password_command(std::function<std::optional<QString>(const ServerRecord&)> command);
    // Scrolls the card of the server at this address (the query's key) into view and gives its
    // play button the keyboard focus; false when no card stands for it or it can't be played.
    bool focus_card(const std::string& address_key);

    // How long "Copiado" stays beside a card after a copy.
    static constexpr int COPIED_MS = CopiedFlash::SHOWN_MS;
    // "Copiado" beside the card of `record` (or at the top of the view when it has gone); it
    // goes away by itself.
    void show_copied(const ServerRecord& record);
    bool copied_shown() const;

Q_SIGNALS:
    // A card's play button was pressed. Delivered once the press's own event handling is over,
    // so whatever the receiver does (a modal box, a new list) never runs inside the card.
    void play_requested(const duskpine::server_list::ServerRecord& record);
    // The items near the visible part changed (near_view()).
    void near_view_changed(int first, int last);
    // A card's address or name is to go on the clipboard (its menu, or Ctrl+C on its button).
    void copy_requested(const QString& text);
    // A card's star, its menu's "Favoritar" / "Remover dos favoritos", or Ctrl+D on it.
    void favourite_requested(const duskpine::server_list::ServerRecord& record);
    // A card's menu's "Ver jogadores" (or Ctrl+J), "Avisar quando abrir vaga", "Parar aviso".
    void players_requested(const duskpine::server_list::ServerRecord& record);
    void watch_requested(const duskpine::server_list::ServerRecord& record);
    void unwatch_requested(const duskpine::server_list::ServerRecord& record);
    // A card's menu's "Esquecer senha".
    void forget_password_requested(const duskpine::server_list::ServerRecord& record);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The style, made when the first card is added.
    void need_style();
    // The parent for the next item: items sit in groups, because the toolkit compares every
    // widget it repaints with each of its later siblings, which over one flat list of
    // thousands of cards grows with the square of their number.
    QWidget* next_holder();
    // The group that holds item `index`, made and placed when it is first needed.
    QWidget* group_of(std::size_t index);
    void place_group(std::size_t group);
    void added(QWidget* message);
    // Makes the widget of the card at `index` if it has none; shows it when `shown`.
    void made(std::size_t index, bool shown);
    void changed();
    void lay_out();
    // Only cards near the visible part are made and shown: each widget costs the toolkit work
    // to build, show, repaint and tear down, and most of a long list is never looked at.
    void show_near_view();
    void reveal(ServerCard* card);
    // Moves the keyboard focus to the play button of the next (or previous) card that can be
    // played, scrolling it into view; false when there is none and the focus should leave the
    // list.
    bool focus_next_card(ServerCard* from, bool forward);
    // The card's server's last measurement, when there is a probe.
    void show_latency_on(ServerCard& card) const;
    // The shown card whose play button `button` is, or nullptr.
    ServerCard* card_of_button(const QObject* button) const;
    QWidget* make_page();

    std::shared_ptr<const CardStyle> style_;
    QWidget* page_ = nullptr;
    CardLayout rows_;
    static constexpr std::size_t GROUP = 100;
    std::vector<QWidget*> groups_; // nullptr for a group not made yet
    int batches_ = 0;
    CardPlace place_;
    // Cleared by itself if the probe goes first while the window is torn down.
    LatencySource latency_;
    CardMenu* menu_ = nullptr;
    std::function<bool(const ServerRecord&)> favourite_;
    CopiedFlash copied_{this};
};

} // namespace duskpine::server_list
