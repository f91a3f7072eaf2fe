#include "gui/cards/card_menu.h"

#include "core/server_list/view.h"
#include "core/settings/recent_servers.h"
#include "gui/cards/absent_texts.h"
#include "gui/cards/server_card.h"
#include "gui/infrastructure/plain_text.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <array>
#include <utility>

namespace duskpine::server_list {

namespace {

// One item of the menu: its text, whether the record allows it, and what it does; an item
// with a second text shows that one for a favourite. An item with `offered` is in the menu
// only when the server's facts hold it, and with `allowed` usable only when those allow it.
// An item that opens a menu of its own fills it instead, and is usable while that menu has
// items.
struct Item {
    const char* text; // UTF-8
    bool (*usable)(const ServerRecord& record);
    void (*run)(CardMenu& menu, const ServerRecord& record);
    const char* favourite_text = nullptr;
    bool (*offered)(const MenuFacts& facts) = nullptr;
    bool (*allowed)(const MenuFacts& facts) = nullptr;
    void (*fill)(CardMenu& menu, QMenu& submenu) = nullptr;
    // Shown instead when a password is remembered for the server.
    const char* remembered_text = nullptr;
};

// Joined as the card's own button joins: after the menu's event handling, by the same signal.
void play_later(CardMenu& menu, const ServerRecord& record) {
    QMetaObject::invokeMethod(
        &menu, [&menu, record] { Q_EMIT menu.play_requested(record); }, Qt::QueuedConnection);
}

// The console's own command, only for what reads as an address: anything else (a `;` and a
// second command) would go into the game's console with it.
bool connectable(const ServerRecord& record) {
    return !address_key(record.address).empty();
}

// A menu item's text as the list or a file gave it: one line, cut like the card's, and its
// "&" shown rather than read as the key of the item.
QString item_text(const std::string& text) {
    return one_line(shown_text(text, SHOWN_CHARACTERS))
        .replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// "Arena — 203.0.113.7:27015" for each server joined last; only one the list still has online
// can be joined, as on its card.
void fill_recent(CardMenu& menu, QMenu& submenu) {
    const std::vector<RecentChoice> choices = menu.recent_choices();
    for (std::size_t i = 0; i < std::min(choices.size(), settings::MAX_RECENT); ++i) {
        const RecentChoice& choice = choices[i];
        QAction* action = submenu.addAction(item_text(choice.name) + QStringLiteral(" \u2014 ") +
                                            item_text(choice.address));
        action->setEnabled(choice.record.online && connectable(choice.record));
        QObject::connect(action, &QAction::triggered, &menu,
                         [&menu, record = choice.record] { play_later(menu, record); });
    }
}

// A server that can be asked: online, at an address.
bool askable(const ServerRecord& record) {
    return record.online && connectable(record);
}

const std::array<Item, 10> ITEMS{{
    {"Jogar agora", [](const ServerRecord& record) { return record.online; }, play_later},
    {"Copiar endereço", [](const ServerRecord& record) { return !record.address.empty(); },
     [](CardMenu& menu, const ServerRecord& record) {
         Q_EMIT menu.copy_requested(QString::fromStdString(record.address), record);
     }},
    {"Copiar comando connect", connectable,
     [](CardMenu& menu, const ServerRecord& record) {
         Q_EMIT menu.copy_requested(menu.connect_command(record), record);
     },
     nullptr, nullptr, nullptr, nullptr, "Copiar comando connect (com senha)"},
    {"Copiar nome", [](const ServerRecord&) { return true; },
     [](CardMenu& menu, const ServerRecord& record) {
         const std::string_view name = name_of(record);
         Q_EMIT menu.copy_requested(
             QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), record);
     }},
    {"Favoritar", connectable,
     [](CardMenu& menu, const ServerRecord& record) { Q_EMIT menu.favourite_requested(record); },
     "Remover dos favoritos"},
    {"Ver jogadores", askable,
     [](CardMenu& menu, const ServerRecord& record) {
         QMetaObject::invokeMethod(
             &menu, [&menu, record] { Q_EMIT menu.players_requested(record); },
             Qt::QueuedConnection);
     }},
    {"Avisar quando abrir vaga", askable,
     [](CardMenu& menu, const ServerRecord& record) { Q_EMIT menu.watch_requested(record); },
     nullptr, [](const MenuFacts& facts) { return facts.full && !facts.watched; },
     [](const MenuFacts& facts) { return facts.watch_room; }},
    {"Parar aviso", [](const ServerRecord&) { return true; },
     [](CardMenu& menu, const ServerRecord& record) { Q_EMIT menu.unwatch_requested(record); },
     nullptr, [](const MenuFacts& facts) { return facts.watched; }},
    {"Esquecer senha", [](const ServerRecord&) { return true; },
     [](CardMenu& menu, const ServerRecord& record) {
         Q_EMIT menu.forget_password_requested(record);
     },
     nullptr, [](const MenuFacts& facts) { return facts.password_remembered; }},
    {"Recentes", nullptr, nullptr, nullptr, nullptr, nullptr, fill_recent},
}};

} // namespace

CardMenu::CardMenu(QWidget* owner) : QObject(owner), owner_(owner) {}

void CardMenu::set_favourite_check(std::function<bool(const ServerRecord&)> favourite) {
    favourite_ = std::move(favourite);
}

void CardMenu::set_recent_source(std::function<std::vector<RecentChoice>()> recent) {
    recent_ = std::move(recent);
}

std::vector<RecentChoice> CardMenu::recent_choices() const {
    return recent_ ? recent_() : std::vector<RecentChoice>();
}

void CardMenu::set_facts(std::function<MenuFacts(const ServerRecord&)> facts) {
    facts_ = std::move(facts);
}

void CardMenu::set_password_command(
    std::function<std::optional<QString>(const ServerRecord&)> command) {
    password_command_ = std::move(command);
}

QString CardMenu::connect_command(const ServerRecord& record) const {
    if (password_command_) {
        if (std::optional<QString> with_password = password_command_(record))
            return *with_password;
    }
    return QStringLiteral("connect ") + QString::fromStdString(record.address);
}

QMenu* CardMenu::make(const ServerRecord& record) {
    auto* menu = new QMenu(owner_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Cut like the card's own name: a screen reader reads this whole.
    menu->setAccessibleName(shown_name(record));
    const bool favourite = favourite_ && favourite_(record);
    const MenuFacts facts = facts_ ? facts_(record) : MenuFacts{};
    for (const Item& item : ITEMS) {
        if (item.offered && !item.offered(facts))
            continue;
        const char* text = favourite && item.favourite_text ? item.favourite_text : item.text;
        if (facts.password_remembered && item.remembered_text)
            text = item.remembered_text;
        if (item.fill) {
            // A child of the menu, so it goes with it.
            auto* submenu = new QMenu(QString::fromUtf8(text), menu);
            item.fill(*this, *submenu);
            menu->addMenu(submenu)->setEnabled(!submenu->isEmpty());
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setEnabled(item.usable(record) && (!item.allowed || item.allowed(facts)));
        QObject::connect(action, &QAction::triggered, this,
                         [this, run = item.run, record] { run(*this, record); });
    }
    return menu;
}

QMenu* CardMenu::open(const ServerRecord& record, const QPoint& where, bool from_keyboard) {
    if (open_ && open_->isVisible())
        return open_;
    QMenu* menu = make(record);
    open_ = menu;
    menu->popup(where);
    if (from_keyboard) {
        // The first item that can be used is selected, so Enter works at once.
        for (QAction* action : menu->actions()) {
            if (action->isEnabled()) {
                menu->setActiveAction(action);
                break;
            }
        }
    }
    return menu;
}

void CardMenu::context_menu(const ServerRecord& record, const QWidget& button,
                            const QContextMenuEvent& event) {
    if (event.reason() == QContextMenuEvent::Mouse)
        open(record, event.globalPos(), false);
    else
        open(record, button.mapToGlobal(QPoint(0, 0)), true);
}

bool CardMenu::key(const ServerRecord& record, const QWidget& button, const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if ((key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
        (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        open(record, button.mapToGlobal(QPoint(0, 0)), true);
        return true;
    }
    if (key.matches(QKeySequence::Copy)) {
        const QString address = QString::fromStdString(record.address);
        if (!address.isEmpty())
            Q_EMIT copy_requested(address, record);
        return true;
    }
    // As a browser's bookmark key: the star on and off.
    if (key.key() == Qt::Key_D && modifiers == Qt::ControlModifier) {
        if (connectable(record))
            Q_EMIT favourite_requested(record);
        return true;
    }
    if (key.key() == Qt::Key_J && modifiers == Qt::ControlModifier) {
        if (askable(record))
            Q_EMIT players_requested(record);
        return true;
    }
    return false;
}

} // namespace duskpine::server_list
