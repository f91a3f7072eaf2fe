#include "server_list/card_list.h"

#include "flat_button.h"
#include "theme.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>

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
}

CardList::~CardList() = default;

QWidget* CardList::make_page() {
    auto* page = new QWidget(this);
    // Inherited by every card and its play button, so that no card sets a font of its own.
    page->setFont(theme::font(10, true));
    page->setGeometry(0, 0, width(), 0);
    return page;
}

void CardList::clear() {
    // A keyboard user keeps their place: the same position's button gets the focus back.
    focus_index_ = -1;
    if (QWidget* focused = QApplication::focusWidget(); focused && page_->isAncestorOf(focused)) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].widget->isAncestorOf(focused)) {
                focus_index_ = static_cast<int>(i);
                break;
            }
        }
        // Otherwise hiding the page would walk the focus on to some other widget first.
        focused->clearFocus();
    }

    QWidget* old = page_;
    items_.clear();
    groups_.clear();
    page_ = make_page();
    // Hidden at once, so that deleting thousands of children repaints nothing.
    old->hide();
    if (acting_ > 0)
        old->deleteLater(); // a card's button is still inside its click
    else
        delete old;
    changed();
}

bool CardList::empty() const {
    return items_.empty();
}
int CardList::count() const {
    return static_cast<int>(items_.size());
}
QWidget* CardList::item(int index) const {
    return items_.at(static_cast<std::size_t>(index)).widget;
}

ServerCard* CardList::card(int index) const {
    const Item& entry = items_.at(static_cast<std::size_t>(index));
    return entry.is_card ? static_cast<ServerCard*>(entry.widget) : nullptr;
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
    added(label, false);
    return label;
}

ServerCard* CardList::add_card(const ServerRecord& record, int position, PlayAction play) {
    if (!style_)
        style_ = std::make_shared<const CardStyle>();
    // Counts the running actions, so that a clear() from inside one defers the deletion.
    PlayAction counted = [this, play = std::move(play)](const ServerRecord& chosen) {
        const QPointer<CardList> self(this);
        ++acting_;
        if (play)
            play(chosen);
        if (self)
            --acting_;
    };
    auto* card = new ServerCard(style_, record, position, std::move(counted), next_holder());
    added(card, true);
    return card;
}

QWidget* CardList::next_holder() {
    if (items_.size() % GROUP == 0) {
        auto* group = new QWidget(page_);
        // Children of a widget that isn't on screen yet appear with it; later ones are shown.
        if (page_->isVisible())
            group->show();
        groups_.push_back(group);
    }
    return groups_.back();
}

void CardList::added(QWidget* widget, bool is_card) {
    items_.push_back({widget, is_card});
    if (widget->parentWidget()->isVisible())
        widget->show();
    changed();
}

void CardList::changed() {
    if (batches_ > 0)
        return;
    lay_out();
    if (page_->isHidden())
        page_->show();
    if (focus_index_ >= 0) {
        const int index = focus_index_;
        focus_index_ = -1;
        if (index < count()) {
            if (ServerCard* again = card(index); again && again->play_button()->isEnabled())
                again->play_button()->setFocus(Qt::OtherFocusReason);
        }
    }
    Q_EMIT content_changed();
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
    int y = 0;
    for (std::size_t first = 0; first < items_.size(); first += GROUP) {
        const int top = y;
        const std::size_t end = std::min(items_.size(), first + GROUP);
        for (std::size_t i = first; i < end; ++i) {
            const Item& entry = items_[i];
            if (entry.is_card) {
                const int h = style_->card_height;
                y += ServerCard::MARGIN;
                entry.widget->setGeometry(0, y - top, w, h);
                y += h + ServerCard::MARGIN;
            } else {
                const int h = entry.widget->sizeHint().height();
                entry.widget->setGeometry(0, y - top, w, h);
                y += h;
            }
        }
        groups_[first / GROUP]->setGeometry(0, top, w, y - top);
    }
    page_->setGeometry(0, 0, w, y);
    if (height() != y)
        resize(w, y);
}

} // namespace duskpine::server_list
