/*
 * Shows one server's players in a panel laid over the card area, either as table rows or as a
 * single message in their place. Opening it resolves the record to a query key, tells the query
 * which server to ask, and shows whatever list the query already holds. Later answers arrive
 * through the query's signal and are shown if their key matches the open one. Whether the table is
 * hidden is the shared switch: it decides what message() returns and where the keyboard focus
 * goes. Closing clears the key, so late answers change nothing.
 */
#include "gui/cards/player_panel.h"

#include "gui/cards/server_card.h"
#include "gui/infrastructure/plain_text.h"
#include "gui/server_query/server_query.h"
#include "gui/widgets/flat_button.h"
#include "gui/widgets/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace duskpine::server_list {

namespace {

// Space between the panel and the card area's edges.
constexpr int INSET = 12;
constexpr int MOST_HEIGHT = 460;

QLabel* label(const QColor& color, int point_size, bool bold, QWidget* parent) {
    auto* made = new QLabel(parent);
    // A label guesses the format by default; plain text keeps a server name with tags in it from
    // being rendered as markup.
    made->setTextFormat(Qt::PlainText);
    made->setFont(theme::font(point_size, bold));
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, color);
    made->setPalette(palette);
    return made;
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

} // namespace

QString minutes_text(int seconds) {
    // Whole minutes, rounded down: 59 gives "0 min" and 725 gives "12 min". A negative time counts
    // as 0.
    return QString::number(std::max(0, seconds) / 60) + QStringLiteral(" min");
}

// Sorts pointers into `list` instead of copies of the players; they are dropped on return, so the
// rows don't depend on the list afterwards.
std::vector<PlayerRow> player_rows(const query::PlayerList& list) {
    std::vector<const query::Player*> order;
    order.reserve(list.players.size());
    for (const query::Player& player : list.players)
        order.push_back(&player);
    // Stable, so ties keep their order: scores 5, 9, 5 become 9, the first 5, the second 5.
    std::stable_sort(
        order.begin(), order.end(),
        [](const query::Player* a, const query::Player* b) { return a->score > b->score; });
    std::vector<PlayerRow> rows;
    rows.reserve(order.size());
    // The reader has bounded each name and made it one line of well-formed text; here it is
    // kept from turning the row's direction around.
    for (const query::Player* player : order)
        rows.push_back({isolated(QString::fromStdString(player->name)),
                        QString::number(player->score), minutes_text(player->seconds)});
    return rows;
}

PlayerPanel::PlayerPanel(ServerQuery& query, QWidget* window, QWidget* area)
    : QFrame(window), query_(query), area_(area) {
    setObjectName(QStringLiteral("player_panel"));
    // Without a filled background the cards beneath would show through the panel.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::CARD);
    setPalette(palette);
    setFrameShape(QFrame::NoFrame);
    setFixedWidth(PANEL_WIDTH);
    // Lets the panel itself hold the focus, which take_focus() relies on when there are no rows.
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    title_ = label(theme::TEXT, 13, true, this);
    title_->setText(QStringLiteral("Jogadores"));
    header->addWidget(title_);
    header->addStretch(1);
    close_ = new FlatButton(QStringLiteral("Fechar"), this);
    close_->set_colors(theme::IDLE_BUTTON, theme::WHITE);
    close_->set_active_colors(std::nullopt, theme::WHITE);
    close_->set_padding(12, 5);
    close_->setFont(theme::font(9, true));
    QObject::connect(close_, &QAbstractButton::clicked, this, &PlayerPanel::close_panel);
    header->addWidget(close_);
    column->addLayout(header);

    server_ = label(theme::MUTED, 10, false, this);
    column->addWidget(server_);

    message_ = label(theme::MUTED, 11, true, this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setMinimumHeight(80);
    // The message and the table have the same stretch, and a hidden widget takes no room in the
    // layout, so whichever is shown fills the space under the server's name.
    column->addWidget(message_, 1);

    table_ = new QTableWidget(0, 3, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Nome"), QStringLiteral("Pontos"), QStringLiteral("Tempo")});
    table_->setFont(theme::font(10));
    table_->horizontalHeader()->setFont(theme::font(9, true));
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(26);
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setAlternatingRowColors(true);
    column->addWidget(table_, 1);

    // The signal comes with a key, and the slot drops answers for servers other than the open one.
    QObject::connect(&query_, &ServerQuery::players_measured, this, &PlayerPanel::players_measured);
    window->installEventFilter(this);
    if (area_)
        area_->installEventFilter(this);
    // A child not hidden explicitly would appear together with its window.
    hide();
}

PlayerPanel::~PlayerPanel() = default;

void PlayerPanel::open(const ServerRecord& record) {
    // Remembered only when opening from hidden. Switching servers in an open panel would otherwise
    // store a widget of the panel itself as the place to return to.
    if (!isVisible())
        focus_before_ = QApplication::focusWidget();
    key_ = query_.key_of(record);
    const QString name = shown_name(record);
    // The 2 * 18 are the column's side margins, which leaves 420 - 36 = 384 pixels; the tooltip
    // carries the uncut name.
    server_->setText(server_->fontMetrics().elidedText(name, Qt::ElideRight, PANEL_WIDTH - 2 * 18));
    server_->setToolTip(plain_tooltip(name));
    table_->setAccessibleName(QStringLiteral("Jogadores de ") + name);
    setAccessibleName(QStringLiteral("Jogadores de ") + name);
    if (key_.empty()) {
        query_.set_players_asked({});
        show_message(NO_ANSWER_TEXT);
    } else {
        // Replaces the previous server's key, so switching needs no close in between. The list may
        // still be null here, which show_list() turns into the waiting text.
        query_.set_players_asked({key_});
        show_list(query_.players(key_));
    }
    place();
    show();
    raise();
    take_focus();
}

void PlayerPanel::take_focus() {
    // isHidden() and not isVisible(): it reports the table's own state even while the panel around
    // it isn't on screen.
    QWidget* target = table_->isHidden() ? static_cast<QWidget*>(this) : table_;
    target->setFocus(Qt::OtherFocusReason);
}

void PlayerPanel::close_panel() {
    if (!key_.empty())
        query_.set_players_asked({});
    key_.clear();
    // Read before hide(), because hiding moves the focus away. If the player has focused something
    // outside the panel, it stays there.
    const bool had_focus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (had_focus && focus_before_)
        focus_before_->setFocus(Qt::OtherFocusReason);
}

QString PlayerPanel::message() const {
    return table_->isHidden() ? message_->text() : QString();
}

void PlayerPanel::players_measured(const std::string& key) {
    if (!key_.empty() && key == key_)
        show_list(query_.players(key_));
}

// Null means no answer yet, `answered` false means the server gave none, and an answered list
// without players gets its own text; otherwise the rows replace the message.
void PlayerPanel::show_list(const query::PlayerList* list) {
    if (!list) {
        show_message(ASKING_TEXT);
        return;
    }
    if (!list->answered) {
        show_message(NO_ANSWER_TEXT);
        return;
    }
    const std::vector<PlayerRow> rows = player_rows(*list);
    if (rows.empty()) {
        show_message(NO_PLAYERS_TEXT);
        return;
    }
    table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        // The table owns its items and deletes the one it replaces, so a refresh needs no clearing
        // first.
        table_->setItem(row, 0, cell(rows[i].name, Qt::AlignLeft));
        table_->setItem(row, 1, cell(rows[i].score, Qt::AlignRight));
        table_->setItem(row, 2, cell(rows[i].time, Qt::AlignRight));
    }
    // True when the panel itself has the focus, as it does while a message is shown; the focus
    // then moves on to the new rows. Focus on the close button or outside is left alone.
    const bool focused = hasFocus();
    message_->hide();
    message_->clear();
    table_->show();
    if (focused)
        take_focus();
    Q_EMIT shown_changed();
}

void PlayerPanel::show_message(const QString& text) {
    // Rows that go away don't take the focus out of the panel with them.
    if (table_->hasFocus())
        setFocus(Qt::OtherFocusReason);
    // Drops the old rows, so one server's players can't linger behind another's message.
    table_->setRowCount(0);
    table_->hide();
    message_->setText(text);
    message_->show();
    Q_EMIT shown_changed();
}

void PlayerPanel::place() {
    QWidget* window = parentWidget();
    if (!window || !area_)
        return;
    // The panel is a child of the window, not of the area, so the area's corner is needed in
    // window coordinates. The area must lie inside the window for mapTo().
    const QRect area(area_->mapTo(window, QPoint(0, 0)), area_->size());
    // An area 600 high gives 576, capped to 460; one 400 high gives 376. The floor of 160 wins
    // over the area's height.
    const int height = std::max(160, std::min(MOST_HEIGHT, area.height() - 2 * INSET));
    // QRect's right() is the last pixel inside, hence the + 1: an area from x 0, 1000 wide, puts
    // the panel at 568, ending 12 short of the edge.
    setGeometry(area.right() + 1 - INSET - PANEL_WIDTH, area.top() + INSET, PANEL_WIDTH, height);
}

// Watches both the window and the area, since either can move the corner the panel hangs from.
// Hidden, it needs no placing, as open() does that before showing. The event is passed on, not
// consumed.
bool PlayerPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        if (isVisible())
            place();
    }
    return QFrame::eventFilter(watched, event);
}

void PlayerPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // An edge of its own: the panel lies over cards of the same colour.
    QPainter painter(this);
    painter.setPen(theme::IDLE_BUTTON);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so without
    // the -1 its right and bottom edges would be clipped.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Keys that the focused child leaves unhandled arrive here too, so Esc also works from the rows.
void PlayerPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close_panel();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace duskpine::server_list
