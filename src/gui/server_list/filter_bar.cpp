/*
 * Keeps the list's filter state in its own widgets: a search field, a set of independent toggles
 * and an exclusive group for the order. An edit by the user ends in announce(), which reads the
 * widgets afresh through choices() and emits the whole result with changed(). set_choices() goes
 * the other way and holds quiet_ for as long as it writes, so that restoring a state isn't
 * reported as an edit. The count label is apart from this and shows only what show_count() is
 * given.
 */
#include "gui/server_list/filter_bar.h"

#include "gui/flat_button.h"
#include "gui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace duskpine::server_list {

namespace {

// A choice that is on: the window's accent; off: a card's colour with muted text.
void paint_choice(FlatButton* button) {
    if (button->isChecked())
        button->set_colors(theme::PURPLE, theme::WHITE);
    else
        button->set_colors(theme::CARD, theme::MUTED);
}

} // namespace

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
    // A plain child widget otherwise leaves its parent's background showing, and the Window colour
    // set below would have no effect.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::BG);
    palette.setColor(QPalette::WindowText, theme::MUTED);
    setPalette(palette);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Buscar servidor ou mapa"));
    search_->setAccessibleName(QStringLiteral("Buscar servidor ou mapa"));
    search_->setMaxLength(static_cast<int>(MAX_SEARCH_CHARACTERS));
    search_->setFont(theme::font(10));
    search_->setFrame(false);
    search_->setTextMargins(8, 5, 8, 5);
    search_->setMinimumWidth(200);
    QPalette field = search_->palette();
    field.setColor(QPalette::Base, theme::CARD);
    field.setColor(QPalette::Text, theme::TEXT);
    field.setColor(QPalette::PlaceholderText, theme::MUTED);
    field.setColor(QPalette::Highlight, theme::PURPLE);
    field.setColor(QPalette::HighlightedText, theme::WHITE);
    search_->setPalette(field);
    search_->installEventFilter(this);
    // textEdited comes only from the user's own editing, not from setText() or clear(), so the
    // Escape handling in eventFilter() has to call announce() itself.
    QObject::connect(search_, &QLineEdit::textEdited, this, &FilterBar::announce);
    row->addWidget(search_, 1);
    row->addSpacing(6);

    const QString toggle_texts[] = {QStringLiteral("Esconder cheios"),
                                    QStringLiteral("Esconder vazios"),
                                    QStringLiteral("Só favoritos"), QStringLiteral("Recentes")};
    // The bound is the size of toggles_, so the array above needs a text for each of its elements,
    // in the same order.
    for (std::size_t i = 0; i < toggles_.size(); ++i) {
        toggles_[i] = make_choice(toggle_texts[i]);
        QObject::connect(toggles_[i], &QAbstractButton::toggled, this, &FilterBar::announce);
        row->addWidget(toggles_[i]);
    }
    row->addSpacing(12);

    order_group_ = new QButtonGroup(this);
    order_group_->setExclusive(true);
    const QString order_texts[] = {QStringLiteral("Ranking"), QStringLiteral("Ping"),
                                   QStringLiteral("Jogadores")};
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        orders_[i] = make_choice(order_texts[i]);
        orders_[i]->setAccessibleDescription(QStringLiteral("Ordem"));
        // The id is the position, and choices() casts it straight back to Order: the third button
        // has id 2 and gives the Order of value 2. Moving a text means moving its enumerator too.
        order_group_->addButton(orders_[i], static_cast<int>(i));
        row->addWidget(orders_[i]);
    }
    // Checked before the connection below exists, so building the bar emits no changed().
    orders_[0]->setChecked(true);
    // Changing the order toggles two buttons, the old one off and the new one on; acting on the
    // second alone gives one changed() per switch.
    QObject::connect(order_group_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            announce();
    });

    count_ = new QLabel(this);
    count_->setFont(theme::font(9));
    // Room for a long count is kept even while the label is empty, so the row doesn't shift as the
    // count comes and goes. The font is set first because the width is measured with it.
    count_->setMinimumWidth(
        count_->fontMetrics().horizontalAdvance(QStringLiteral("10000 de 10000 servidores")));
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addSpacing(6);
    row->addWidget(count_);
}

FlatButton* FilterBar::make_choice(const QString& text) {
    auto* button = new FlatButton(text, this);
    button->setCheckable(true);
    button->setFont(theme::font(9, true));
    button->set_padding(10, 6);
    button->set_active_colors(std::nullopt, theme::WHITE);
    // toggled reports only changes, so the initial unchecked colours are set by hand.
    paint_choice(button);
    QObject::connect(button, &QAbstractButton::toggled, button, [button] { paint_choice(button); });
    return button;
}

ViewChoices FilterBar::choices() const {
    ViewChoices choices;
    choices.search = search_->text().toStdString();
    choices.hide_full = hide_full()->isChecked();
    choices.hide_empty = hide_empty()->isChecked();
    choices.favourites_only = favourites_only()->isChecked();
    choices.recent_only = recent_only()->isChecked();
    const int order = order_group_->checkedId();
    // checkedId() is -1 when no button is checked, which falls back to ranking.
    choices.order = order < 0 ? Order::ranking : static_cast<Order>(order);
    return choices;
}

void FilterBar::set_choices(const ViewChoices& choices) {
    // Each setter below may fire toggled, and without this listeners would get half-applied
    // mixtures of old and new choices. The buttons still repaint, as that connection doesn't look
    // at quiet_.
    quiet_ = true;
    search_->setText(QString::fromStdString(choices.search));
    hide_full()->setChecked(choices.hide_full);
    hide_empty()->setChecked(choices.hide_empty);
    favourites_only()->setChecked(choices.favourites_only);
    recent_only()->setChecked(choices.recent_only);
    order_button(choices.order)->setChecked(true);
    quiet_ = false;
}

void FilterBar::show_count(std::size_t shown, std::size_t listed) {
    // The count appears only when something is hidden: 12 of 340 reads "12 de 340 servidores",
    // while 340 of 340, or 0 of 0, leaves the label empty.
    if (shown >= listed) {
        count_->clear();
        return;
    }
    count_->setText(QString::number(shown) + QStringLiteral(" de ") + QString::number(listed) +
                    QStringLiteral(" servidores"));
}

void FilterBar::announce() {
    if (!quiet_)
        Q_EMIT changed(choices());
}

bool FilterBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Escape is taken only while there is text to clear. On an empty field it passes on, so a
        // second press can still reach whatever handles Escape further up.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            !search_->text().isEmpty()) {
            search_->clear();
            announce();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace duskpine::server_list
