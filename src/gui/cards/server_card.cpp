#include "gui/cards/server_card.h"

#include "gui/widgets/flat_button.h"
#include "gui/widgets/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace duskpine::server_list {

namespace {

// Left and right, top and bottom padding inside a card.
constexpr int PAD_X = 20;
constexpr int PAD_Y = 16;
constexpr int POSITION_GAP = 12; // after "#N"
constexpr int BADGE_MARGIN = 10; // each side of the badge
constexpr int BADGE_PAD_X = 7;
constexpr int BADGE_PAD_Y = 2;
constexpr int DETAILS_GAP = 7; // between the title row and the details line
constexpr int STATE_GAP = 7;   // between the state label and the play button
constexpr int COLUMN_GAP = 15; // left of the right column
constexpr int BUTTON_PAD_X = 20;
constexpr int BUTTON_PAD_Y = 8;
constexpr int FLAG_GAP = 8; // before the lock and "VAC"
constexpr int FULL_GAP = 6; // between "CHEIO" and the state

const QColor TOP_TEN{0xb5, 0xff, 0x31};
const QColor STAR{0xff, 0xc8, 0x3d};
// Around the star, what still counts as a click on it.
constexpr int STAR_SLACK = 4;

ServerCard::Part part(const QString& text, const QColor& color, const QFont& font,
                      const QColor& background = QColor()) {
    ServerCard::Part made;
    made.full_text = text;
    made.color = color;
    made.background = background;
    made.font = font;
    return made;
}

} // namespace

CardStyle::CardStyle()
    : position_font(theme::font(15, true)), name_font(theme::font(15, true)),
      badge_font(theme::font(8, true)), details_font(theme::font(10)),
      state_font(theme::font(10, true)), button_font(theme::font(10, true)),
      latency_font(theme::font(9, true)), position_metrics(position_font), name_metrics(name_font),
      badge_metrics(badge_font), details_metrics(details_font), state_metrics(state_font),
      latency_metrics(latency_font) {
    badge_height = badge_metrics.height() + 2 * BADGE_PAD_Y;
    title_height = std::max({position_metrics.height(), name_metrics.height(), badge_height});
    details_height = details_metrics.height();
    state_height = state_metrics.height();
    const QFontMetrics button_metrics(button_font);
    button_size =
        QSize(button_metrics.horizontalAdvance(QStringLiteral("Jogar agora")) + 2 * BUTTON_PAD_X,
              button_metrics.height() + 2 * BUTTON_PAD_Y);
    online_width = state_metrics.horizontalAdvance(state_text(true));
    offline_width = state_metrics.horizontalAdvance(state_text(false));
    full_width = state_metrics.horizontalAdvance(FULL_TEXT);
    const int lock_height = std::max(8, latency_metrics.ascent());
    lock_size = QSize(lock_height * 3 / 4 + 1, lock_height);
    vac_width = latency_metrics.horizontalAdvance(VAC_TEXT);
    for (std::size_t i = 0; i < badges().size(); ++i)
        badge_widths[i] = badge_metrics.horizontalAdvance(badges()[i].text) + 2 * BADGE_PAD_X;
    left_height = title_height + DETAILS_GAP + details_height;
    right_height = state_height + STATE_GAP + button_size.height();
    card_height = std::max(left_height, right_height) + 2 * PAD_Y;
}

ServerCard::ServerCard(std::shared_ptr<const CardStyle> style, const ServerRecord& record,
                       int position, QWidget* parent)
    : QWidget(parent), style_(std::move(style)), record_(record), position_(position) {
    // Every pixel is painted here; nothing below needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    const QString name = shown_name(record_);
    setAccessibleName(name);
    flags_ = flags_of(record_, nullptr);
    describe();

    QWidget* holder = this;
    if (!record_.online) {
        // A disabled widget never shows its own cursor, so an enabled holder just its size
        // shows the pointing hand for it.
        hand_ = new QWidget(this);
        hand_->setCursor(Qt::PointingHandCursor);
        hand_->resize(style_->button_size);
        holder = hand_;
    }
    button_ = new FlatButton(QStringLiteral("Jogar agora"), holder);
    button_->set_colors(record_.online ? theme::PURPLE : theme::IDLE_BUTTON, theme::WHITE);
    button_->set_padding(BUTTON_PAD_X, BUTTON_PAD_Y);
    if (button_->font() != style_->button_font)
        button_->setFont(style_->button_font);
    button_->setAccessibleDescription(QStringLiteral("Entrar no servidor ") % name);
    if (!record_.online) {
        button_->unsetCursor();
        button_->setEnabled(false);
        button_->resize(style_->button_size);
    }
    QObject::connect(button_, &QAbstractButton::clicked, this,
                     [this] { Q_EMIT play_requested(record_); });
}

ServerCard::~ServerCard() = default;

void ServerCard::describe() {
    setAccessibleDescription(card_description(facts()));
}

CardFacts ServerCard::facts() const {
    return {record_, position_, flags_, latency_ ? &*latency_ : nullptr, favourite_};
}

void ServerCard::set_latency(const query::Measurement* measurement) {
    if (!record_.online || (!measurement && !latency_))
        return;
    if (measurement && latency_ && measurement->answered == latency_->answered &&
        measurement->round_trip_ms == latency_->round_trip_ms &&
        measurement->info.map == latency_->info.map &&
        measurement->info.players == latency_->info.players &&
        measurement->info.max_players == latency_->info.max_players &&
        measurement->info.bots == latency_->info.bots &&
        measurement->info.password == latency_->info.password &&
        measurement->info.vac == latency_->info.vac)
        return;
    latency_.reset();
    if (measurement)
        latency_ = *measurement;
    const bool was_full = flags_.full;
    flags_ = flags_of(record_, measurement);
    describe();
    // "CHEIO" widens the state's row, which may move the button.
    if (flags_.full != was_full)
        place_button();
    // Only the title row's texts and the tooltip change; the card keeps its size.
    laid_out_width_ = -1;
    update();
}

QSize ServerCard::sizeHint() const {
    return {width(), style_->card_height};
}

const ServerCard::View& ServerCard::view() {
    if (laid_out_width_ != width())
        lay_out();
    return view_;
}

void ServerCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_button();
}

void ServerCard::place_button() {
    const CardStyle& style = *style_;
    const QRect column = right_column();
    // At the column's right end: the button is as wide as the column unless "CHEIO" widened
    // it, and then it stays in line with the other cards' buttons.
    const QRect button(QPoint(column.right() + 1 - style.button_size.width(),
                              column.top() + style.state_height + STATE_GAP),
                       style.button_size);
    if (hand_) {
        hand_->setGeometry(button);
    } else {
        button_->setGeometry(button);
    }
}

QRect ServerCard::right_column() const {
    // The right column hugs the right padding and is centred in the card's height.
    const CardStyle& style = *style_;
    const int state_width = record_.online ? style.online_width : style.offline_width;
    // With "CHEIO" the state's row is wider; the star at its right end keeps clear of it.
    const int star_room = style.state_metrics.horizontalAdvance(star_text(favourite_)) + FULL_GAP;
    const int full_width = flags_.full ? style.full_width + FULL_GAP + star_room : 0;
    const int column_width = std::max(state_width + full_width, style.button_size.width());
    return {width() - PAD_X - column_width, (height() - style.right_height) / 2, column_width,
            style.right_height};
}

void ServerCard::lay_out() {
    const CardStyle& style = *style_;
    View& v = view_;
    if (laid_out_width_ < 0) {
        // First use: the texts and their looks, which never change.
        const Badge& badge = badge_for(record_);
        v.position =
            part(position_text(position_),
                 position_ > 0 && position_ <= 10 ? TOP_TEN : theme::MUTED, style.position_font);
        v.name = part(shown_name(record_), theme::TEXT, style.name_font);
        v.badge = part(badge.text, badge.foreground, style.badge_font, badge.background);
        v.details = part(details_line(record_), theme::MUTED, style.details_font);
        v.state = part(state_text(record_.online), record_.online ? theme::GREEN : theme::RED,
                       style.state_font);
        v.badge.text = v.badge.full_text;
        v.state.text = v.state.full_text;
        v.latency = part(latency_ ? latency_text(*latency_) : QString(),
                         latency_ ? latency_color(*latency_) : theme::MUTED, style.latency_font);
        v.latency.text = v.latency.full_text;
        v.star = part(star_text(favourite_), favourite_ ? STAR : theme::MUTED, style.state_font);
        v.star.text = v.star.full_text;
        v.lock = part(QString(), theme::MUTED, style.latency_font);
        v.vac = part(VAC_TEXT, theme::MUTED, style.latency_font);
        v.vac.text = v.vac.full_text;
        v.full = part(FULL_TEXT, theme::AMBER, style.state_font);
        v.full.text = v.full.full_text;
    }
    laid_out_width_ = width();

    const QRect column = right_column();
    const int column_left = column.left();
    const int state_width = record_.online ? style.online_width : style.offline_width;
    // The state centred over the button; with "CHEIO" before it, both end clear of the star.
    const int full_width = flags_.full ? style.full_width + FULL_GAP : 0;
    const int star_room = style.state_metrics.horizontalAdvance(star_text(favourite_)) + FULL_GAP;
    const int state_left = flags_.full ? column.right() + 1 - star_room - state_width
                                       : column_left + (column.width() - state_width) / 2;
    v.full.shown = flags_.full;
    v.full.rect =
        QRect(state_left - full_width, column.top(), style.full_width, style.state_height);
    v.state.rect = QRect(state_left, column.top(), state_width, style.state_height);
    // The star sits at the column's right end, on the state's line.
    const int star_width = style.state_metrics.horizontalAdvance(v.star.full_text);
    v.star.rect =
        QRect(column.right() + 1 - star_width, column.top(), star_width, style.state_height);

    // The left column gets what the right one leaves; its texts give way when it runs out.
    const int left = PAD_X;
    const int room = std::max(0, column_left - COLUMN_GAP - left);
    const int row_top = PAD_Y;
    auto centred_in_row = [&](int x, int w, int h) {
        return QRect(x, row_top + (style.title_height - h) / 2, w, h);
    };
    // Shortens a text at its right end to `width`; answers the width it is drawn in.
    auto fit = [](Part& part, const QFontMetrics& metrics, int width) {
        const int full = metrics.horizontalAdvance(part.full_text);
        part.elided = full > width;
        if (!part.elided) {
            part.text = part.full_text;
            return full;
        }
        part.text = metrics.elidedText(part.full_text, Qt::ElideRight, width);
        return metrics.horizontalAdvance(part.text);
    };

    const int position_width = style.position_metrics.horizontalAdvance(v.position.full_text);
    v.position.text = v.position.full_text;
    v.position.rect = centred_in_row(left, position_width, style.position_metrics.height());

    const int name_left = left + position_width + POSITION_GAP;
    const int name_room = std::max(0, room - position_width - POSITION_GAP);
    const int name_width = style.name_metrics.horizontalAdvance(v.name.full_text);
    const int badge_width = style.badge_widths[badge_index(record_)];
    // The badge goes first, whole; only then is the name shortened.
    v.badge.shown = name_width + 2 * BADGE_MARGIN + badge_width <= name_room;
    const int name_drawn = fit(v.name, style.name_metrics, name_room);
    v.name.rect = centred_in_row(name_left, name_drawn, style.name_metrics.height());
    v.badge.rect =
        centred_in_row(name_left + name_drawn + BADGE_MARGIN, badge_width, style.badge_height);
    // The latency sits 10 pixels after the badge, and gives way before the badge does.
    const int latency_width = style.latency_metrics.horizontalAdvance(v.latency.full_text);
    v.latency.shown = latency_width > 0 && v.badge.shown &&
                      name_width + 2 * BADGE_MARGIN + badge_width + latency_width <= name_room;
    v.latency.rect = centred_in_row(v.badge.rect.x() + badge_width + BADGE_MARGIN, latency_width,
                                    style.latency_metrics.height());
    // The flags follow the latency, and give way before it does.
    int used = name_width + 2 * BADGE_MARGIN + badge_width + latency_width;
    int flag_left = v.latency.rect.x() + latency_width;
    const auto place_flag = [&](Part& flag, bool wanted, int w, int h) {
        flag.shown = wanted && v.latency.shown && used + FLAG_GAP + w <= name_room;
        if (!flag.shown)
            return;
        flag.rect = centred_in_row(flag_left + FLAG_GAP, w, h);
        flag_left += FLAG_GAP + w;
        used += FLAG_GAP + w;
    };
    place_flag(v.lock, flags_.password, style.lock_size.width(), style.lock_size.height());
    place_flag(v.vac, flags_.vac, style.vac_width, style.latency_metrics.height());

    const int details_drawn = fit(v.details, style.details_metrics, room);
    v.details.rect = QRect(left, row_top + style.title_height + DETAILS_GAP, details_drawn,
                           style.details_height);

    // Whatever gave way is in the tooltip whole.
    GaveWay gave_way;
    gave_way.name = v.name.elided;
    gave_way.badge = !v.badge.shown;
    gave_way.details = v.details.elided;
    gave_way.latency = !v.latency.shown;
    gave_way.lock = !v.lock.shown;
    gave_way.vac = !v.vac.shown;
    const QString tip = card_tooltip(facts(), gave_way);
    if (toolTip() != tip)
        setToolTip(tip);
}

bool ServerCard::event(QEvent* event) {
    // The tooltip depends on what fits at the current width.
    if (event->type() == QEvent::ToolTip)
        view();
    return QWidget::event(event);
}

void ServerCard::paintEvent(QPaintEvent*) {
    const View& v = view();
    QPainter painter(this);
    painter.fillRect(rect(), theme::CARD);
    if (v.lock.shown && !v.lock.rect.isEmpty()) {
        // A padlock: a shackle over a body, in the latency's colour for quiet things.
        const QRectF box(v.lock.rect);
        const qreal body_top = box.top() + box.height() * 0.45;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(v.lock.color, std::max(1.5, box.width() / 6.0)));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = box.width() * 0.22;
        painter.drawArc(QRectF(box.left() + inset, box.top() + 1, box.width() - 2 * inset,
                               (body_top - box.top()) * 2 - 2),
                        0, 180 * 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(v.lock.color);
        painter.drawRoundedRect(QRectF(box.left(), body_top, box.width(), box.bottom() - body_top),
                                1.5, 1.5);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
    }
    for (const Part* part : {&v.position, &v.name, &v.badge, &v.details, &v.state, &v.latency,
                             &v.star, &v.vac, &v.full}) {
        if (!part->shown || part->rect.isEmpty())
            continue;
        if (part->background.isValid())
            painter.fillRect(part->rect, part->background);
        painter.setFont(part->font);
        painter.setPen(part->color);
        const int flags = part->background.isValid() || part == &v.state || part == &v.star
                              ? Qt::AlignCenter
                              : Qt::AlignLeft | Qt::AlignVCenter;
        painter.drawText(part->rect, flags | Qt::TextSingleLine, part->text);
    }
}

void ServerCard::set_favourite(bool favourite) {
    if (favourite == favourite_)
        return;
    favourite_ = favourite;
    describe();
    laid_out_width_ = -1;
    update();
}

void ServerCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton &&
        view()
            .star.rect.adjusted(-STAR_SLACK, -STAR_SLACK, STAR_SLACK, STAR_SLACK)
            .contains(event->position().toPoint())) {
        Q_EMIT favourite_requested(record_);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ServerCard::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double-click joins as the button does, and only where the button would.
    const bool on_star = view()
                             .star.rect.adjusted(-STAR_SLACK, -STAR_SLACK, STAR_SLACK, STAR_SLACK)
                             .contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton && record_.online && !on_star) {
        Q_EMIT play_requested(record_);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace duskpine::server_list
