#pragma once

// The card list's rows: which record or message each one holds, at which position, where it lies
// and whether it has a widget yet. Built for lists of thousands: a whole list added at once is
// read where it lies and keeps nothing per card until that card is asked for, since every card
// has the same height and where it goes is worked out when it is asked.

#include "core/server_list/document.h"
#include "gui/cards/server_card.h"
#include "gui/server_list/fetch.h"

#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace duskpine::server_list {

// One row: a card or a message.
struct CardRow {
    ServerCard* card = nullptr; // a card's widget, once made
    QWidget* message = nullptr; // a message's widget
    // A card's content: a record of a held document or a copy the layout keeps.
    const ServerRecord* record = nullptr;
    int position = 0;
    int top = 0;    // in the list, margins included
    int height = 0; // margins included

    bool is_card() const { return message == nullptr; }
    QWidget* widget() const { return card ? card : message; }
};

class CardLayout {
public:
    std::size_t size() const { return items_.size() + (run_ ? run_->top.size() : 0); }
    // The row at `index` as it is now, without keeping anything for it.
    CardRow peek(std::size_t index) const;
    // The row at `index`, kept from now on (its widget is set there).
    CardRow& slot(std::size_t index);
    // Whether the row at `index` is a card whose server can be played.
    bool playable(std::size_t index) const;

    // Every card's row is this tall, margins included; set before the first card is laid out.
    void set_card_height(int height) { card_height_ = height; }
    // Room for `count` more rows, for a list about to be added one by one.
    void reserve(std::size_t count) { items_.reserve(size() + count); }
    // A card for a copy of `record`, at the bottom.
    void add_card(const ServerRecord& record, int position);
    // A card for every record of `document`, numbered from 1; the document is held, not copied.
    void add_cards(const SharedDocument& document);
    // A card for the record at `index` of `document`, read where it lies.
    void add_card(const SharedDocument& document, std::size_t index, int position);
    void add_message(QWidget* message);
    // Forgets every row and lets go of the documents (the widgets are the caller's).
    void clear();

    // Places the rows one after another from the top, messages as tall as they ask; answers the
    // height of them all.
    int lay_out();
    // The first row that ends below `y`, or size().
    std::size_t first_below(int y) const;
    // The rows that reach into [top, bottom).
    std::pair<std::size_t, std::size_t> rows_reaching(int top, int bottom) const;

    // The rows near the visible part, [first, last): those whose widgets are shown.
    std::pair<std::size_t, std::size_t> shown() const { return shown_; }
    void set_shown(std::pair<std::size_t, std::size_t> shown) { shown_ = shown; }

    // Every row that has a widget.
    template <typename Visit> void for_each_made(Visit&& visit) const {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].widget())
                visit(i, items_[i]);
        }
        for (const auto& [i, entry] : run_items_) {
            if (entry.widget())
                visit(i, entry);
        }
    }
    // The index of the first shown card, from the top, for which `match(index, card)` holds, or
    // size() when none does. Every walk over the shown cards goes through here.
    template <typename Match> std::size_t find_shown_card(Match&& match) const {
        for (std::size_t i = shown_.first; i < std::min(shown_.second, size()); ++i) {
            if (ServerCard* card = peek(i).card; card && match(i, *card))
                return i;
        }
        return size();
    }

private:
    // Rows [0, items_.size()) are kept one by one; a whole list added last (`run_`) follows
    // them, and of its cards only those that were asked for have an entry (`run_items_`).
    CardRow run_entry(std::size_t index) const;
    // The whole list added last becomes rows kept one by one, before anything is added after it.
    void spill_run();

    std::vector<CardRow> items_;
    SharedDocument run_;
    std::unordered_map<std::size_t, CardRow> run_items_;
    int run_top_ = 0; // where the run's first card starts, margins included
    int card_height_ = 0;
    std::vector<SharedDocument> documents_;
    std::deque<ServerRecord> copies_;
    std::pair<std::size_t, std::size_t> shown_{0, 0};
};

} // namespace duskpine::server_list
