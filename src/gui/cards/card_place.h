#pragma once

// Where the user is in the card list, kept with servers rather than positions: a new list may
// have put another server at the same place. The card with the keyboard focus and the card that
// holds the view go back to their servers after a new list, and the keyboard walks the cards
// that can be played.

#include "core/server_list/document.h"
#include "gui/cards/card_layout.h"

#include <cstddef>
#include <optional>
#include <string>

class QScrollArea;
class QWidget;

namespace duskpine::server_list {

// Who a card stands for from one list to the next: its server's canonical address (the query's
// key), or its name when it has no usable address.
std::string card_identity(const ServerRecord& record);

// The first row whose card stands for `identity`, or nothing.
std::optional<std::size_t> find_identity(const CardLayout& rows, const std::string& identity);
// The next (or previous) row after `from` whose card can be played, or nothing.
std::optional<std::size_t> next_playable(const CardLayout& rows, std::size_t from, bool forward);

// The scroll area `list` is shown in, or nullptr.
QScrollArea* scroll_area_of(const QWidget* list);

class CardPlace {
public:
    // Before the list is cleared. `focused` is the widget in the list with the keyboard focus
    // (nullptr: none); the view is held by the focused card when it was in view, else by the
    // one under the mouse, else by the first one in view; none when `keep_view` is false.
    // `list_top` is the list's top in the view (zero or less); the view is `view_height` tall.
    void remember(const CardLayout& rows, int list_top, int view_height, const QWidget* focused,
                  bool keep_view);
    // After a change to the list, once it is laid out again: scrolls `area` (may be nullptr)
    // so that the view's server is at the height it was, and answers the row whose card takes
    // the keyboard focus back. What was remembered is used up by the first list that has rows.
    std::optional<std::size_t> restore(const CardLayout& rows, QScrollArea* area);

private:
    // A server the user was at: where its card was, and how far its top was from the top of
    // the view.
    struct Anchor {
        std::string identity;
        std::size_t index = 0;
        int offset = 0;
    };
    static Anchor anchor_of(const CardLayout& rows, std::size_t index, int list_top);
    // Where the anchor's server is in the new list: the card nearest its old place that stands
    // for the same server, or nothing when that server left.
    static std::optional<std::size_t> find_again(const CardLayout& rows, const Anchor& anchor);

    std::optional<Anchor> focus_;
    std::optional<Anchor> view_;
};

} // namespace duskpine::server_list
