/*
 * Shows a single line of text, shortened to the width available. set_text() keeps the prepared
 * text in whole_, and fit() derives the displayed text from it again whenever the size, font,
 * contents rectangle or visibility changes. The tooltip is built from whole_ and reason_, so
 * setting either one rebuilds it.
 */
#include "gui/widgets/status_line.h"

#include "gui/infrastructure/plain_text.h"

#include <QEvent>
#include <QFontMetrics>

namespace duskpine {

namespace {

constexpr int MAX_REASON_CHARACTERS = 2000;

} // namespace

StatusLine::StatusLine(const QString& text, QWidget* parent) : QLabel(parent) {
    // Otherwise QLabel guesses the format, and text that looks like HTML would be rendered as
    // markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored makes a layout disregard the hinted width, so the text's length doesn't affect the
    // window's.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    set_text(text);
}

void StatusLine::set_text(const QString& text) {
    whole_ = one_line(cut_text(text, MAX_CHARACTERS));
    // Screen readers get the whole line, not the part that fits.
    setAccessibleName(whole_);
    fit();
    update_tooltip();
}

void StatusLine::set_reason(const QString& reason) {
    reason_ = cut_text(reason, MAX_REASON_CHARACTERS);
    update_tooltip();
}

void StatusLine::fit() {
    // Until the label is laid out its width means nothing: the whole text waits in place.
    const QString shown =
        isVisible() ? fontMetrics().elidedText(whole_, Qt::ElideRight, contentsRect().width())
                    : whole_;
    // The base class's setText() changes only what is displayed; set_text() would replace whole_
    // with the shortened text.
    if (text() != shown)
        QLabel::setText(shown);
}

void StatusLine::update_tooltip() {
    QString tip = whole_;
    if (!reason_.isEmpty())
        tip += QLatin1Char('\n') + reason_;
    setToolTip(plain_tooltip(tip));
}

QSize StatusLine::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    return {margins.left() + margins.right() + metrics.horizontalAdvance(ELLIPSIS),
            margins.top() + margins.bottom() + metrics.height()};
}

QSize StatusLine::sizeHint() const {
    return minimumSizeHint();
}

void StatusLine::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        fit();
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void StatusLine::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    // Text set while the label was hidden is still whole, and is first shortened here.
    fit();
}

} // namespace duskpine
