/*
 * Turns view choices to and from one JSON object keyed by edition name. Reading is all or nothing:
 * a missing member, a wrong type or an unknown order gives std::nullopt for the whole entry.
 * Writing parses the existing text first and replaces one key, so other editions' entries pass
 * through without being checked.
 */
#include "core/settings/view_choices.h"

#include "base/text.h"
#include "core/server_list/document.h"

#include <nlohmann/json.hpp>

namespace duskpine::settings {

namespace {

using server_list::Order;
using server_list::ViewChoices;

// A value outside the enum also falls through to "ranking", so the name written is one order_named
// can read back.
const char* order_name(Order order) {
    switch (order) {
    case Order::ranking:
        break;
    case Order::ping:
        return "ping";
    case Order::players:
        return "players";
    }
    return "ranking";
}

// Compares against order_name's own output, so the spellings live in one place. A new Order must
// be added to this list too, or its name won't be read.
std::optional<Order> order_named(const std::string& name) {
    for (const Order order : {Order::ranking, Order::ping, Order::players}) {
        if (name == order_name(order))
            return order;
    }
    return std::nullopt;
}

std::optional<nlohmann::json> read_file(std::string_view bytes) {
    if (bytes.size() > MAX_VIEW_BYTES || !is_valid_utf8(bytes))
        return std::nullopt;
    // The last argument turns exceptions off: a syntax error, or an empty text, gives a discarded
    // value instead.
    auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    return document;
}

} // namespace

std::optional<ViewChoices> decode_view_choices(std::string_view bytes, const std::string& edition) {
    const auto document = read_file(bytes);
    if (!document)
        return std::nullopt;
    const auto entry = document->find(edition);
    if (entry == document->end() || !entry->is_object())
        return std::nullopt;
    ViewChoices choices;
    // The type is tested before get, which would throw on a mismatch; a 1 or "true" is refused,
    // not converted.
    const auto flag = [&entry](const char* name, bool& into) {
        const auto member = entry->find(name);
        if (member == entry->end() || !member->is_boolean())
            return false;
        into = member->get<bool>();
        return true;
    };
    const auto search = entry->find("search");
    const auto order = entry->find("order");
    if (search == entry->end() || !search->is_string() || order == entry->end() ||
        !order->is_string())
        return std::nullopt;
    const auto read_order = order_named(order->get<std::string>());
    if (!read_order || !flag("hide_full", choices.hide_full) ||
        !flag("hide_empty", choices.hide_empty) ||
        !flag("favourites_only", choices.favourites_only) ||
        !flag("recent_only", choices.recent_only))
        return std::nullopt;
    // The search field takes no more than this; a longer one wasn't written by us.
    const std::string& text = search->get_ref<const std::string&>();
    if (server_list::cut_shown(text, server_list::MAX_SEARCH_CHARACTERS) != text)
        return std::nullopt;
    choices.order = *read_order;
    choices.search = text;
    return choices;
}

std::string encode_view_choices(std::string_view bytes, const std::string& edition,
                                const ViewChoices& choices) {
    // A damaged or empty text starts again from an empty object, so only this edition's entry is
    // then written.
    nlohmann::json document = read_file(bytes).value_or(nlohmann::json::object());
    document[edition] = {
        {"search", choices.search},           {"hide_full", choices.hide_full},
        {"hide_empty", choices.hide_empty},   {"favourites_only", choices.favourites_only},
        {"recent_only", choices.recent_only}, {"order", order_name(choices.order)},
    };
    // One-space indent, non-ASCII characters escaped. The replace handler matters: by default dump
    // throws on invalid UTF-8, which a search text could hold.
    return document.dump(1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<ViewFile> ViewFile::decode(std::string_view bytes) {
    // Parsed only as a check; the bytes are kept as they came, and choices() parses them again.
    if (!read_file(bytes))
        return std::nullopt;
    ViewFile file;
    file.text_ = std::string(bytes);
    return file;
}

} // namespace duskpine::settings
