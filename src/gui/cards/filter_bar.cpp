#include "gui/cards/filter_bar.h"

#include "gui/widgets/flat_button.h"
#include "gui/widgets/theme.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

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
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::BG);
    palette.setColor(QPalette::WindowText, theme::MUTED);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    column->addLayout(row);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Buscar servidor ou mapa"));
    search_->setAccessibleName(QStringLiteral("Buscar servidor ou mapa"));
    search_->setMaxLength(static_cast<int>(MAX_SEARCH_CHARACTERS));
    search_->setFont(theme::font(10));
    search_->setFrame(false);
    search_->setTextMargins(8, 4, 8, 4);
    // Room for the placeholder at the window's least width, where every part still fits.
    search_->setMinimumWidth(150);
    QPalette field = search_->palette();
    field.setColor(QPalette::Base, theme::CARD);
    field.setColor(QPalette::Text, theme::TEXT);
    field.setColor(QPalette::PlaceholderText, theme::MUTED);
    field.setColor(QPalette::Highlight, theme::PURPLE);
    field.setColor(QPalette::HighlightedText, theme::WHITE);
    search_->setPalette(field);
    search_->installEventFilter(this);
    QObject::connect(search_, &QLineEdit::textEdited, this, &FilterBar::announce);
    row->addWidget(search_, 1);
    row->addSpacing(4);

    const QString toggle_texts[] = {QStringLiteral("Esconder cheios"),
                                    QStringLiteral("Esconder vazios"),
                                    QStringLiteral("Só favoritos"), QStringLiteral("Recentes")};
    for (std::size_t i = 0; i < toggles_.size(); ++i) {
        toggles_[i] = make_choice(toggle_texts[i]);
        QObject::connect(toggles_[i], &QAbstractButton::toggled, this, &FilterBar::announce);
        row->addWidget(toggles_[i]);
    }
    row->addSpacing(6);

    // The order box takes the toggles' font from the bar: a font set on the box itself makes it
    // build its drop-down list there and then, a good part of a millisecond of the first frame
    // for a list nobody has opened yet. The parts above set their own fonts.
    setFont(theme::font(9, true));
    order_ = new QComboBox(this);
    order_->setAccessibleName(QStringLiteral("Ordem"));
    order_->addItems(
        {QStringLiteral("Ranking"), QStringLiteral("Ping"), QStringLiteral("Jogadores")});
    order_->setCursor(Qt::PointingHandCursor);
    QPalette list = order_->palette();
    list.setColor(QPalette::Button, theme::CARD);
    list.setColor(QPalette::ButtonText, theme::TEXT);
    order_->setPalette(list);
    QObject::connect(order_, &QComboBox::currentIndexChanged, this, &FilterBar::announce);
    row->addWidget(order_);

    count_ = new QLabel(this);
    // The line keeps one height, empty or not, so the cards don't move when it comes and goes:
    // that of the toggles' font, the same family and size as its own. Its own font comes with
    // its first text, since measuring an empty line in it would load one more face size, a
    // fontconfig match, into the first frame.
    count_->setFixedHeight(QFontMetrics(theme::font(9, true)).height());
    count_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    count_->setContentsMargins(2, 0, 0, 0);
    column->addWidget(count_);
}

FlatButton* FilterBar::make_choice(const QString& text) {
    auto* button = new FlatButton(text, this);
    button->setCheckable(true);
    button->setFont(theme::font(9, true));
    button->set_padding(8, 6);
    button->set_active_colors(std::nullopt, theme::WHITE);
    paint_choice(button);
    // toggled also follows setChecked(), so the colours stay right when set_choices() changes a
    // button while quiet_ is up.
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
    const int order = order_->currentIndex();
    // The index is -1 when nothing is selected, which counts as the ranking order.
    choices.order = order < 0 ? Order::ranking : static_cast<Order>(order);
    return choices;
}

void FilterBar::set_choices(const ViewChoices& choices) {
    // setChecked() and setCurrentIndex() signal each change at once; without this, receivers would
    // get sets that are half old and half new.
    quiet_ = true;
    search_->setText(QString::fromStdString(choices.search));
    hide_full()->setChecked(choices.hide_full);
    hide_empty()->setChecked(choices.hide_empty);
    favourites_only()->setChecked(choices.favourites_only);
    recent_only()->setChecked(choices.recent_only);
    order_->setCurrentIndex(static_cast<int>(choices.order));
    quiet_ = false;
}

void FilterBar::show_count(std::size_t shown, std::size_t listed) {
    // With 12 of 40 the line reads "12 de 40 servidores"; with 40 of 40, or 0 of 0, it is blank.
    if (shown >= listed) {
        count_->clear();
        return;
    }
    if (!count_->testAttribute(Qt::WA_SetFont))
        count_->setFont(theme::font(9));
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
        // Escape is used up only while there is text to clear; on an empty field it goes on to its
        // usual handling.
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
