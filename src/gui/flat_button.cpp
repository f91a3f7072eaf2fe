/*
 * Draws a flat button by hand: a filled rectangle, centred text and a dotted frame when focused.
 * The setters store colours and padding and then ask for a repaint or a new layout; painting and
 * the size hint read them later. The size hint is cached, and a change of padding, font or text
 * makes it be measured again.
 */
#include "gui/flat_button.h"

#include <QKeyEvent>
#include <QPainter>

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
        // Padding counts on both sides: text 40 wide with a horizontal padding of 12 asks for 64.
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
        // Without a pressed colour of its own the fill is darkened: an HSV value of 240 drops to
        // 200.
        fill = active_background_.value_or(background_.darker(120));
        ink = active_foreground_.value_or(foreground_);
    }
    if (!isEnabled())
        ink = palette().color(QPalette::Disabled, QPalette::ButtonText);
    painter.fillRect(rect(), fill);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        // Keyboard users need to see where Tab has put them.
        QPen pen(ink, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so -3
        // leaves the same two-pixel gap as on the left and top.
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

void FlatButton::keyPressEvent(QKeyEvent* event) {
    // Repeats are left out, or holding Enter would click again and again.
    if (!event->isAutoRepeat() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace duskpine
