// "Ver jogadores" and "Avisar quando abrir vaga": the window's player panel and slot watches,
// wired to the cards' menus and to the server query that asks for both.

#include "gui/cards/absent_texts.h"
#include "gui/cards/card_list.h"
#include "gui/cards/player_panel.h"
#include "gui/cards/server_card.h"
#include "gui/desktop/single_instance.h"
#include "gui/infrastructure/plain_text.h"
#include "gui/server_query/server_query.h"
#include "gui/server_query/slot_watch.h"
#include "window/launcher.h"

#include <QPointer>
#include <QScrollArea>

namespace duskpine {

namespace {

// A notification names the server in a short line of its own.
constexpr int NOTICE_NAME_CHARACTERS = 64;

} // namespace

void Launcher::build_players() {
    using server_list::ServerRecord;
    slot_watch_ = new server_list::SlotWatch(*server_query_, this);
    QObject::connect(cards_, &server_list::CardList::players_requested, this,
                     &Launcher::open_players);
    QObject::connect(cards_, &server_list::CardList::watch_requested, slot_watch_,
                     [this](const ServerRecord& record) {
                         slot_watch_->start(server_query_->key_of(record),
                                            one_line(shown_text(server_list::name_of(record),
                                                                NOTICE_NAME_CHARACTERS)));
                     });
    QObject::connect(
        cards_, &server_list::CardList::unwatch_requested, slot_watch_,
        [this](const ServerRecord& record) { slot_watch_->stop(server_query_->key_of(record)); });
    // Guarded, since the query may go first while the window is torn down.
    const QPointer<server_list::ServerQuery> query = server_query_;
    const QPointer<server_list::SlotWatch> watch = slot_watch_;
    cards_->set_menu_facts([query, watch](const ServerRecord& record) {
        server_list::MenuFacts facts;
        if (!query || !watch)
            return facts;
        const std::string key = query->key_of(record);
        facts.full = server_list::flags_of(record, query->measurement(key)).full;
        facts.watched = watch->watched(key);
        facts.watch_room = watch->room();
        return facts;
    });
    QObject::connect(slot_watch_, &server_list::SlotWatch::open_requested, this,
                     [this](const std::string& key) {
                         SingleInstance::bring_to_front(*this);
                         cards_->focus_card(key);
                     });
}

void Launcher::open_players(const server_list::ServerRecord& record) {
    // Built when first asked for: nothing in the first frame shows it, and its table with its
    // header views costs about as much as a fifth of the rest of the window.
    if (!player_panel_)
        player_panel_ = new server_list::PlayerPanel(*server_query_, this, canvas_);
    player_panel_->open(record);
}

} // namespace duskpine
