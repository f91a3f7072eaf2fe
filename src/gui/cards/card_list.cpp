#include "gui/cards/card_list.h"

#include "gui/cards/absent_texts.h"
#include "gui/cards/card_menu.h"
#include "gui/widgets/flat_button.h"
#include "gui/widgets/theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <algorithm>
#include <optional>
#include <utility>

namespace duskpine::server_list {

CardList::Batch::Batch(CardList& list) : list_(list) {
    ++list_.batches_;
}

CardList::Batch::~Batch() {
    if (--list_.batches_ == 0)
        list_.changed();
}

CardList::CardList(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, theme::BG);
    setPalette(p);
    page_ = make_page();
    menu_ = new CardMenu(this);
    connect(menu_, &CardMenu::play_requested, this, &CardList::play_requested);
    connect(menu_, &CardMenu::copy_requested, this, &CardList::copy_requested);
    connect(menu_, &CardMenu::copy_requested, this,
            [this](const QString&, const ServerRecord& record) { show_copied(record); });
    connect(menu_, &CardMenu::favourite_requested, this, &CardList::favourite_requested);
    connect(menu_, &CardMenu::players_requested, this, &CardList::players_requested);
    connect(menu_, &CardMenu::watch_requested, this, &CardList::watch_requested);
    connect(menu_, &CardMenu::unwatch_requested, this, &CardList::unwatch_requested);
    connect(menu_, &CardMenu::forget_password_requested, this,
            &CardList::forget_password_requested);
    menu_->set_favourite_check(
        [this](const ServerRecord& record) { return favourite_ && favourite_(record); });
}

CardList::~CardList() = default;

QWidget* CardList::make_page() {
    auto* page = new QWidget(this);
    // Inherited by every card and its play button, so that no card sets a font of its own.
    page->setFont(theme::font(10, true));
    page->setGeometry(0, 0, width(), 0);
    return page;
}

std::string CardList::identity(const ServerRecord& record) {
    return card_identity(record);
}

void CardList::clear(bool keep_view) {
    // The user keeps their place with the server they were at, not with a position: a new list
    // may have put another server there.
    QWidget* focused = QApplication::focusWidget();
    if (focused && !page_->isAncestorOf(focused))
        focused = nullptr;
    place_.remember(rows_, y(), parentWidget() ? parentWidget()->height() : 0, focused, keep_view);
    // Otherwise hiding the page would walk the focus on to some other widget first.
    if (focused)
        focused->clearFocus();

    QWidget* old = page_;
    rows_.clear();
    groups_.clear();
    page_ = make_page();
    // Hidden at once, so that deleting thousands of children repaints nothing.
    old->hide();
    delete old;
    changed();
}

bool CardList::empty() const {
    return rows_.size() == 0;
}
int CardList::count() const {
    return static_cast<int>(rows_.size());
}
QWidget* CardList::item(int index) {
    made(static_cast<std::size_t>(index), false);
    return rows_.slot(static_cast<std::size_t>(index)).widget();
}

ServerCard* CardList::card(int index) {
    made(static_cast<std::size_t>(index), false);
    return rows_.slot(static_cast<std::size_t>(index)).card;
}

void CardList::made(std::size_t index, bool shown) {
    CardRow& entry = rows_.slot(index);
    if (!entry.widget()) {
        QWidget* group = group_of(index);
        auto* card = new ServerCard(style_, *entry.record, entry.position, group);
        QObject::connect(card, &ServerCard::play_requested, this, &CardList::play_requested,
                         Qt::QueuedConnection);
        QObject::connect(card, &ServerCard::favourite_requested, this,
                         &CardList::favourite_requested, Qt::QueuedConnection);
        if (favourite_)
            card->set_favourite(favourite_(card->record()));
        // Tab walks the cards in the list's order, also to cards not made yet; the card's
        // menu and Ctrl+C are handled here too.
        card->play_button()->installEventFilter(this);
        card->installEventFilter(this);
        entry.card = card;
        if (latency_.key_of)
            card->set_latency_key(latency_.key_of(card->record()));
        card->setGeometry(0, entry.top + ServerCard::MARGIN - group->y(), width(),
                          style_->card_height);
        show_latency_on(*card);
        // Children of a widget that isn't on screen yet appear with it; later ones are shown.
        if (!shown)
            card->hide();
        else if (group->isVisible())
            card->show();
    } else if (shown && entry.widget()->isHidden()) {
        // Measurements that came while it was away.
        if (entry.card)
            show_latency_on(*entry.card);
        entry.widget()->show();
    }
}

QLabel* CardList::add_message(const QString& text, int point_size) {
    auto* label = new QLabel(text, next_holder());
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme::font(point_size));
    // QLabel's own margin: contents margins set before the label is polished are dropped.
    label->setMargin(30);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, theme::CARD);
    p.setColor(QPalette::WindowText, theme::TEXT);
    label->setPalette(p);
    added(label);
    return label;
}

void CardList::need_style() {
    if (style_)
        return;
    style_ = std::make_shared<const CardStyle>();
    rows_.set_card_height(style_->card_height + 2 * ServerCard::MARGIN);
}

void CardList::add_card(const ServerRecord& record, int position) {
    need_style();
    // The card's widget is made when it first comes near the visible part.
    rows_.add_card(record, position);
    groups_.resize((rows_.size() + GROUP - 1) / GROUP, nullptr);
    changed();
}

void CardList::add_cards(const SharedDocument& document) {
    need_style();
    rows_.add_cards(document);
    groups_.resize((rows_.size() + GROUP - 1) / GROUP, nullptr);
    changed();
}

void CardList::add_card(const SharedDocument& document, std::size_t index, int position) {
    need_style();
    rows_.add_card(document, index, position);
    groups_.resize((rows_.size() + GROUP - 1) / GROUP, nullptr);
    changed();
}

QWidget* CardList::next_holder() {
    groups_.resize(rows_.size() / GROUP + 1, nullptr);
    return group_of(rows_.size());
}

QWidget* CardList::group_of(std::size_t index) {
    QWidget*& group = groups_[index / GROUP];
    if (!group) {
        group = new QWidget(page_);
        place_group(index / GROUP);
        // Children of a widget that isn't on screen yet appear with it; later ones are shown.
        if (page_->isVisible())
            group->show();
    }
    return group;
}

void CardList::place_group(std::size_t group) {
    const std::size_t first = group * GROUP;
    const std::size_t end = std::min(rows_.size(), first + GROUP);
    const int top = first < end ? rows_.peek(first).top : 0;
    const CardRow last = end > first ? rows_.peek(end - 1) : CardRow();
    const int bottom = first < end ? last.top + last.height : top;
    groups_[group]->setGeometry(0, top, width(), bottom - top);
}

void CardList::added(QWidget* widget) {
    rows_.add_message(widget);
    if (widget->parentWidget()->isVisible())
        widget->show();
    changed();
}

void CardList::show_near_view() {
    // Inside a batch the items aren't laid out yet (every one still at the top), so a scroll
    // meanwhile would make the widget of every card; the batch's end does this once laid out.
    if (batches_ > 0)
        return;
    QWidget* view = parentWidget();
    if (!view || rows_.size() == 0) {
        rows_.set_shown({0, 0});
        return;
    }
    // One view's height above and below stays shown too, so that scrolling by a step or a
    // page finds its cards already there.
    const int seen = std::max(view->height(), 100);
    const int top = -y() - seen;
    const int bottom = -y() + 2 * seen;
    const std::pair<std::size_t, std::size_t> near = rows_.rows_reaching(top, bottom);
    const std::size_t first = near.first;
    const std::size_t last = near.second;

    QWidget* focused = QApplication::focusWidget();
    rows_.find_shown_card([&](std::size_t i, ServerCard& card) {
        // The card with the keyboard focus stays, wherever the user scrolls.
        if ((i < first || i >= last) && !(focused && card.isAncestorOf(focused)))
            card.hide();
        return false;
    });
    for (std::size_t i = first; i < last; ++i)
        made(i, true);
    const bool moved = rows_.shown() != std::make_pair(first, last);
    rows_.set_shown({first, last});
    if (moved)
        Q_EMIT near_view_changed(static_cast<int>(first), static_cast<int>(last));
}

void CardList::set_latency_source(LatencySource source) {
    latency_ = std::move(source);
}

void CardList::show_latency_on(ServerCard& card) const {
    if (latency_.measurement && !card.latency_key().empty())
        card.set_latency(latency_.measurement(card.latency_key()));
}

void CardList::show_latency(const std::string& key, const query::Measurement& measurement) {
    // Only the cards shown now: the others catch up when they are shown again, so a new list
    // of thousands needs no index of its servers. Each card knows its key from when it was made.
    rows_.find_shown_card([&](std::size_t, ServerCard& card) {
        if (card.latency_key() == key)
            card.set_latency(&measurement);
        return false;
    });
}

std::pair<int, int> CardList::near_view() const {
    const auto [first, last] = rows_.shown();
    return {static_cast<int>(first), static_cast<int>(last)};
}

bool CardList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            show_near_view();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ContextMenu) {
        // A right-click anywhere on a card, its disabled button included (the event comes on
        // to the card), or the system's own menu key on its button.
        auto* card = qobject_cast<ServerCard*>(watched);
        if (!card)
            card = card_of_button(watched);
        if (card) {
            menu_->context_menu(card->record(), *card->play_button(),
                                *static_cast<QContextMenuEvent*>(event));
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (ServerCard* card = card_of_button(watched);
            card && menu_->key(card->record(), *card->play_button(), *key))
            return true;
        const bool plain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            const bool forward =
                key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            if (ServerCard* from = card_of_button(watched); from && focus_next_card(from, forward))
                return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // Reaching a button with Tab brings its card into view, as a keyboard user expects; a
        // click or a programmatic focus leaves the scroll place alone.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            if (ServerCard* card = card_of_button(watched))
                reveal(card);
        }
    }
    return QWidget::eventFilter(watched, event);
}

ServerCard* CardList::card_of_button(const QObject* button) const {
    const std::size_t at = rows_.find_shown_card(
        [button](std::size_t, const ServerCard& card) { return card.play_button() == button; });
    return at < rows_.size() ? rows_.peek(at).card : nullptr;
}

bool CardList::event(QEvent* event) {
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->installEventFilter(this);
    return QWidget::event(event);
}

void CardList::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    show_near_view();
}

void CardList::reveal(ServerCard* card) {
    if (QScrollArea* area = scroll_area_of(this))
        area->ensureWidgetVisible(card, 0, ServerCard::MARGIN);
    show_near_view();
}

void CardList::set_menu_facts(std::function<MenuFacts(const ServerRecord&)> facts) {
    menu_->set_facts(std::move(facts));
}

void CardList::set_password_command(
    std::function<std::optional<QString>(const ServerRecord&)> command) {
    menu_->set_password_command(std::move(command));
}

bool CardList::focus_card(const std::string& address_key) {
    const std::optional<std::size_t> at = find_identity(rows_, "@" + address_key);
    if (!at || !rows_.playable(*at))
        return false;
    ServerCard* found = card(static_cast<int>(*at));
    reveal(found);
    found->play_button()->setFocus(Qt::OtherFocusReason);
    return true;
}

bool CardList::focus_next_card(ServerCard* from, bool forward) {
    const std::size_t at = rows_.find_shown_card(
        [from](std::size_t, const ServerCard& card) { return &card == from; });
    if (at == rows_.size())
        return false;
    const std::optional<std::size_t> next = next_playable(rows_, at, forward);
    if (!next)
        return false;
    ServerCard* found = card(static_cast<int>(*next));
    reveal(found);
    found->play_button()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void CardList::changed() {
    if (batches_ > 0)
        return;
    lay_out();
    if (page_->isHidden())
        page_->show();
    // After a new list: the focus and the view go back to the servers they were with.
    if (const std::optional<std::size_t> focus = place_.restore(rows_, scroll_area_of(this)))
        card(static_cast<int>(*focus))->play_button()->setFocus(Qt::OtherFocusReason);
}

QSize CardList::sizeHint() const {
    return {width(), height()};
}

void CardList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        lay_out();
}

void CardList::lay_out() {
    const int w = width();
    const int y = rows_.lay_out();
    rows_.for_each_made([&](std::size_t i, const CardRow& entry) {
        const int margin = entry.is_card() ? ServerCard::MARGIN : 0;
        const int group_top = rows_.peek(i / GROUP * GROUP).top;
        entry.widget()->setGeometry(0, entry.top + margin - group_top, w,
                                    entry.height - 2 * margin);
    });
    for (std::size_t group = 0; group < groups_.size(); ++group) {
        if (groups_[group])
            place_group(group);
    }
    page_->setGeometry(0, 0, w, y);
    if (height() != y)
        resize(w, y);
    show_near_view();
}

void CardList::set_favourite_source(std::function<bool(const ServerRecord&)> favourite) {
    favourite_ = std::move(favourite);
    show_favourites();
}

void CardList::show_favourites() {
    if (!favourite_)
        return;
    // Every card made so far: hidden ones are shown again without being made anew.
    rows_.for_each_made([&](std::size_t, const CardRow& entry) {
        if (entry.card)
            entry.card->set_favourite(favourite_(entry.card->record()));
    });
}

void CardList::set_recent_source(std::function<std::vector<RecentChoice>()> recent) {
    menu_->set_recent_source(std::move(recent));
}

void CardList::show_copied(const ServerRecord& record) {
    // Beside the card's button when the card is still there, else at the top of the view.
    const std::size_t at = rows_.find_shown_card([&record](std::size_t, const ServerCard& card) {
        return card.record().address == record.address && name_of(card.record()) == name_of(record);
    });
    copied_.show(at < rows_.size() ? rows_.peek(at).card->play_button() : nullptr);
}

bool CardList::copied_shown() const {
    return copied_.shown();
}

} // namespace duskpine::server_list
