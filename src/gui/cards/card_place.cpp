/*
 * Carries the user's place across a change of the card list by remembering servers instead of
 * rows. remember() reads the old rows and stores up to two anchors, one for the keyboard focus and
 * one for the view, each an identity, an old index and a distance from the view's top. restore()
 * looks both up in the new rows, scrolls to the one and returns the row of the other. Both read
 * row tops, so remember() must run before the old rows go and restore() after the new ones are
 * laid out.
 */
#include "gui/cards/card_place.h"

#include "core/query/address.h"
#include "gui/cards/absent_texts.h"
#include "gui/cards/server_card.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace duskpine::server_list {

std::string card_identity(const ServerRecord& record) {
    // The prefixes keep the two kinds apart, so a server whose name reads like an address key
    // never matches the server at that address.
    if (const auto endpoint = query::parse_address(record.address))
        return "@" + endpoint->key();
    return "#" + std::string(name_of(record));
}

std::optional<std::size_t> find_identity(const CardLayout& rows, const std::string& identity) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CardRow entry = rows.peek(i);
        if (entry.record && card_identity(*entry.record) == identity)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> next_playable(const CardLayout& rows, std::size_t from, bool forward) {
    // The bound is tested before the step, so the unsigned index can't wrap below 0 or reach
    // size(). `from` itself is never the answer.
    for (std::size_t i = from; forward ? i + 1 < rows.size() : i > 0;) {
        i = forward ? i + 1 : i - 1;
        if (rows.playable(i))
            return i;
    }
    return std::nullopt;
}

QScrollArea* scroll_area_of(const QWidget* list) {
    // The walk goes past the direct parent because a scroll area puts its viewport between itself
    // and its widget.
    for (QWidget* up = list->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    }
    return nullptr;
}

CardPlace::Anchor CardPlace::anchor_of(const CardLayout& rows, std::size_t index, int list_top) {
    const CardRow entry = rows.peek(index);
    // The row must have a record. With a top of 500 in a list at -420, the card is kept as 80
    // pixels below the view's top.
    return {card_identity(*entry.record), index, entry.top + list_top};
}

void CardPlace::remember(const CardLayout& rows, int list_top, int view_height,
                         const QWidget* focused, bool keep_view) {
    focus_.reset();
    view_.reset();
    // In the list's own coordinates: a list at -420 in a view 600 tall shows 420 to 1020. A card
    // partly inside counts as in view, one that ends exactly at 420 doesn't.
    const int view_top = -list_top;
    const int view_bottom = view_top + view_height;
    const auto in_view = [&](std::size_t i) {
        const CardRow entry = rows.peek(i);
        return entry.top + entry.height > view_top && entry.top < view_bottom;
    };
    if (focused) {
        std::optional<std::size_t> holder;
        rows.for_each_made([&](std::size_t i, const CardRow& entry) {
            if (!holder && entry.card && entry.card->isAncestorOf(focused))
                holder = i;
        });
        if (holder) {
            // The focus is kept even when its card is scrolled away, but then it doesn't hold the
            // view.
            focus_ = anchor_of(rows, *holder, list_top);
            if (in_view(*holder))
                view_ = focus_;
        }
    }
    if (!view_) {
        const std::size_t hovered = rows.find_shown_card(
            [&](std::size_t i, const ServerCard& card) { return in_view(i) && card.underMouse(); });
        // An index of size() or more means that no card matched.
        if (hovered < rows.size())
            view_ = anchor_of(rows, hovered, list_top);
    }
    if (!view_) {
        const auto [first, last] = rows.shown();
        for (std::size_t i = first; i < std::min(last, rows.size()); ++i) {
            if (rows.peek(i).is_card() && in_view(i)) {
                view_ = anchor_of(rows, i, list_top);
                break;
            }
        }
    }
    if (!keep_view)
        view_.reset();
}

std::optional<std::size_t> CardPlace::find_again(const CardLayout& rows, const Anchor& anchor) {
    // Outward from the old place, so that of several cards for one server (a list that names
    // it twice) the one the user was at is found, and a short move is found at once.
    const std::size_t count = rows.size();
    const auto same = [&](std::size_t i) {
        if (i >= count)
            return false;
        const CardRow entry = rows.peek(i);
        return entry.record && card_identity(*entry.record) == anchor.identity;
    };
    // The old index may lie past the end of a shorter list, hence the larger of the two as the
    // limit: from index 10 with 4 rows left, row 3 is reached at distance 7. At equal distances
    // the earlier row wins.
    for (std::size_t distance = 0; distance <= std::max(anchor.index, count); ++distance) {
        if (distance <= anchor.index && same(anchor.index - distance))
            return anchor.index - distance;
        if (distance > 0 && same(anchor.index + distance))
            return anchor.index + distance;
    }
    return std::nullopt;
}

std::optional<std::size_t> CardPlace::restore(const CardLayout& rows, QScrollArea* area) {
    if (rows.size() == 0 || (!focus_ && !view_))
        return std::nullopt;
    const std::optional<Anchor> view = std::exchange(view_, std::nullopt);
    const std::optional<Anchor> focus = std::exchange(focus_, std::nullopt);
    if (view) {
        // The same server at the same height in the view, so that what was under the mouse or
        // the eyes is still there. A server that left leaves the view where it was.
        const std::optional<std::size_t> again = find_again(rows, *view);
        // Undoes anchor_of: a card kept at 80 whose top is now 900 scrolls the view to 820.
        if (area && again)
            area->verticalScrollBar()->setValue(rows.peek(*again).top - view->offset);
    }
    if (!focus)
        return std::nullopt;
    // Only a server that left gives its place to the next one that can be played.
    std::optional<std::size_t> again = find_again(rows, *focus);
    if (!again) {
        // Starts at the old index, where the following server moves up when one is removed.
        // Earlier rows aren't tried.
        for (std::size_t i = focus->index; i < rows.size(); ++i) {
            if (rows.playable(i)) {
                again = i;
                break;
            }
        }
    }
    // A server that is still listed but can't be played now gets no focus, and no neighbour gets
    // it instead.
    if (again && rows.playable(*again))
        return again;
    return std::nullopt;
}

} // namespace duskpine::server_list
