#include "gui/cards/card_menu.h"

#include "core/server_list/view.h"
#include "gui/cards/absent_texts.h"
#include "gui/cards/server_card.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <array>
#include <utility>

namespace duskpine::server_list {

namespace {

// One item of the menu: its text, whether the record allows it, and what it does; an item
// with a second text shows that one for a favourite.
struct Item {
    const char* text; // UTF-8
    bool (*usable)(const ServerRecord& record);
    void (*run)(CardMenu& menu, const ServerRecord& record);
    const char* favourite_text = nullptr;
};

// The console's own command, only for what reads as an address: anything else (a `;` and a
// second command) would go into the game's console with it.
bool connectable(const ServerRecord& record) {
    return !address_key(record.address).empty();
}

const std::array<Item, 5> ITEMS{{
    {"Jogar agora", [](const ServerRecord& record) { return record.online; },
     [](CardMenu& menu, const ServerRecord& record) {
         QMetaObject::invokeMethod(
             &menu, [&menu, record] { Q_EMIT menu.play_requested(record); }, Qt::QueuedConnection);
     }},
    {"Copiar endereço", [](const ServerRecord& record) { return !record.address.empty(); },
     [](CardMenu& menu, const ServerRecord& record) {
         Q_EMIT menu.copy_requested(QString::fromStdString(record.address), record);
     }},
    {"Copiar comando connect", connectable,
     [](CardMenu& menu, const ServerRecord& record) {
         Q_EMIT menu.copy_requested(
             QStringLiteral("connect ") + QString::fromStdString(record.address), record);
     }},
    {"Copiar nome", [](const ServerRecord&) { return true; },
     [](CardMenu& menu, const ServerRecord& record) {
         const std::string_view name = name_of(record);
         Q_EMIT menu.copy_requested(
             QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), record);
     }},
    {"Favoritar", connectable,
     [](CardMenu& menu, const ServerRecord& record) { Q_EMIT menu.favourite_requested(record); },
     "Remover dos favoritos"},
}};

} // namespace

CardMenu::CardMenu(QWidget* owner) : QObject(owner), owner_(owner) {}

void CardMenu::set_favourite_check(std::function<bool(const ServerRecord&)> favourite) {
    favourite_ = std::move(favourite);
}

QMenu* CardMenu::make(const ServerRecord& record) {
    auto* menu = new QMenu(owner_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Cut like the card's own name: a screen reader reads this whole.
    menu->setAccessibleName(shown_name(record));
    const bool favourite = favourite_ && favourite_(record);
    for (const Item& item : ITEMS) {
        const char* text = favourite && item.favourite_text ? item.favourite_text : item.text;
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setEnabled(item.usable(record));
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
    return false;
}

} // namespace duskpine::server_list
