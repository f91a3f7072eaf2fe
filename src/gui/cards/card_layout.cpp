/*
 * Maps row indexes to cards and messages, and to vertical positions. Rows kept one by one come
 * first in items_, followed by at most one whole document, the run, whose rows are computed from
 * their index unless slot() has stored them. Adding anything more first turns the run into
 * ordinary rows, so indexes don't move. Positions are valid after lay_out(), which must follow
 * additions and come before first_below() or rows_reaching().
 */
#include "gui/cards/card_layout.h"

#include <stdexcept>

namespace duskpine::server_list {

// With 3 rows in items_, index 5 gives k = 2: the third record, position 3, two card heights below
// run_top_. The caller makes sure that there is a run and the index is within it.
CardRow CardLayout::run_entry(std::size_t index) const {
    const std::size_t k = index - items_.size();
    CardRow entry;
    entry.record = &run_->top[k];
    entry.position = static_cast<int>(k) + 1;
    entry.height = card_height_;
    entry.top = run_top_ + static_cast<int>(k) * entry.height;
    return entry;
}

CardRow CardLayout::peek(std::size_t index) const {
    if (index < items_.size())
        return items_[index];
    // A stored entry wins over a computed one, since it may carry the card's widget.
    if (const auto found = run_items_.find(index); found != run_items_.end())
        return found->second;
    return run_entry(index);
}

CardRow& CardLayout::slot(std::size_t index) {
    if (index < items_.size())
        return items_[index];
    if (index >= size())
        throw std::out_of_range("CardLayout::slot");
    const auto found = run_items_.find(index);
    if (found != run_items_.end())
        return found->second;
    // References into an unordered_map survive later insertions, but one into items_ may dangle
    // once a row is added.
    return run_items_.emplace(index, run_entry(index)).first->second;
}

bool CardLayout::playable(std::size_t index) const {
    const CardRow entry = peek(index);
    return entry.record && entry.record->online;
}

void CardLayout::spill_run() {
    if (!run_)
        return;
    // Collected apart because size() and peek() both depend on items_.size(), which must not
    // change during the walk. Widgets already set on run rows are carried over.
    std::vector<CardRow> spilled;
    spilled.reserve(run_->top.size());
    for (std::size_t i = items_.size(); i < size(); ++i)
        spilled.push_back(peek(i));
    items_.insert(items_.end(), spilled.begin(), spilled.end());
    run_.reset();
    run_items_.clear();
}

void CardLayout::add_card(const ServerRecord& record, int position) {
    spill_run();
    CardRow entry;
    // A deque doesn't move its elements when growing at the end, so pointers to earlier copies
    // stay valid.
    entry.record = &copies_.emplace_back(record);
    entry.position = position;
    items_.push_back(entry);
}

void CardLayout::add_cards(const SharedDocument& document) {
    documents_.push_back(document);
    // One whole list at a time: an earlier one becomes rows of their own.
    spill_run();
    run_ = document;
}

void CardLayout::add_card(const SharedDocument& document, std::size_t index, int position) {
    // Held once however many of its records are shown.
    if (documents_.empty() || documents_.back() != document)
        documents_.push_back(document);
    spill_run();
    CardRow entry;
    entry.record = &document->top.at(index);
    entry.position = position;
    items_.push_back(entry);
}

void CardLayout::add_message(QWidget* message) {
    spill_run();
    CardRow entry;
    entry.message = message;
    items_.push_back(entry);
}

void CardLayout::clear() {
    items_.clear();
    run_.reset();
    run_items_.clear();
    run_top_ = 0;
    copies_.clear();
    // Let go of here, freed on a worker (see share).
    documents_.clear();
    shown_ = {0, 0};
}

int CardLayout::lay_out() {
    int y = 0;
    for (CardRow& entry : items_) {
        entry.top = y;
        entry.height = entry.is_card() ? card_height_ : entry.message->sizeHint().height();
        y += entry.height;
    }
    // The run's cards go one after another: only those with an entry are placed.
    run_top_ = y;
    if (run_) {
        // Rows added or resized above may have moved the run, so stored tops are worked out again;
        // heights stay as they were.
        for (auto& [i, entry] : run_items_)
            entry.top = run_entry(i).top;
        y += static_cast<int>(run_->top.size()) * card_height_;
    }
    return y;
}

std::size_t CardLayout::first_below(int y) const {
    // A row ending exactly at the value counts as above it: with a row over [0, 100), y = 100
    // finds the next one. The binary search relies on tops being in order.
    auto below = [](const CardRow& entry, int value) { return entry.top + entry.height <= value; };
    const auto dense = static_cast<std::size_t>(
        std::lower_bound(items_.begin(), items_.end(), y, below) - items_.begin());
    if (dense < items_.size() || !run_)
        return dense;
    // With 3 rows ending at 300 and cards 100 tall, y = 450 gives into = 150, k = 1, row 4. A
    // negative y with no rows before the run gives its first row; past the end, the result is
    // size(). The card height must not be zero here.
    const int into = y - run_top_;
    const std::size_t k = into < 0 ? 0 : static_cast<std::size_t>(into / card_height_);
    return items_.size() + std::min(k, run_->top.size());
}

std::pair<std::size_t, std::size_t> CardLayout::rows_reaching(int top, int bottom) const {
    const std::size_t first = first_below(top);
    // Walks with peek(), so looking for the end stores nothing per card. A row starting exactly at
    // bottom is left out.
    std::size_t last = first;
    while (last < size() && peek(last).top < bottom)
        ++last;
    return {first, last};
}

} // namespace duskpine::server_list
