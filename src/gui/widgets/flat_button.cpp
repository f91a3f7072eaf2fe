#include "gui/widgets/flat_button.h"

#include "gui/widgets/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace duskpine {

FlatButton::FlatButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FlatButton::set_colors(const QColor& background, const QColor& foreground) {
    background_ = background;
    foreground_ = foreground;
    update();
}

void FlatButton::set_active_colors(std::optional<QColor> background,
                                   std::optional<QColor> foreground) {
    active_background_ = background;
    active_foreground_ = foreground;
    update();
}

void FlatButton::set_padding(int horizontal, int vertical) {
    padding_h_ = horizontal;
    padding_v_ = vertical;
    size_hint_ = {};
    updateGeometry();
}

QSize FlatButton::sizeHint() const {
    // setText() isn't virtual and sends no event, so the cache also remembers its text.
    if (!size_hint_.isValid() || size_hint_text_ != text()) {
        size_hint_text_ = text();
        const QFontMetrics metrics(font());
        size_hint_ = QSize(metrics.horizontalAdvance(text()) + 2 * padding_h_,
                           metrics.height() + 2 * padding_v_);
    }
    return size_hint_;
}

void FlatButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        size_hint_ = {};
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = isDown() && isEnabled();
    QColor fill = background_;
    QColor ink = foreground_;
    if (pressed) {
        fill = active_background_.value_or(background_.darker(120));
        ink = active_foreground_.value_or(foreground_);
    }
    if (!isEnabled())
        ink = palette().color(QPalette::Disabled, QPalette::ButtonText);
    painter.fillRect(rect(), fill);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (shows_focus()) {
        // Keyboard users need to see where Tab has put them: a ring along the edge, in a colour
        // that stands out from every button's fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::FOCUS_RING);
        QPainterPath ring;
        ring.addRect(QRectF(rect()));
        ring.addRect(QRectF(rect()).adjusted(FOCUS_RING_WIDTH, FOCUS_RING_WIDTH, -FOCUS_RING_WIDTH,
                                             -FOCUS_RING_WIDTH));
        painter.drawPath(ring);
    }
}

bool FlatButton::shows_focus() const {
    // Qt marks a window once Tab or a shortcut has moved the focus in it; a click clears the
    // mark again (mousePressEvent), so a clicked button shows no ring.
    return hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void FlatButton::mousePressEvent(QMouseEvent* event) {
    window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    QAbstractButton::mousePressEvent(event);
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace duskpine
