/*
 * Bounds and cleans text for display. shown_text cuts first and isolates afterwards, so the
 * isolating marks come on top of the limit. one_line and plain_tooltip neither cut nor remove
 * direction controls; that is left to the caller.
 */
#include "gui/infrastructure/plain_text.h"

#include "base/text.h"

#include <algorithm>

namespace duskpine {

QString cut_text(std::string_view text, int limit) {
    // A negative limit counts as zero; the cast alone would make it a huge size.
    return QString::fromStdString(cut_shown(text, static_cast<std::size_t>(std::max(limit, 0))));
}

QString cut_text(const QString& text, int limit) {
    int count = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        // A low surrogate belongs to the character already counted, so a pair is never split: an
        // emoji and "a" with limit 1 are cut at index 2.
        if (text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate())
            continue;
        if (count == limit)
            return text.left(at) + ELLIPSIS;
        ++count;
    }
    return text;
}

bool is_direction_control(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString isolated(const QString& text) {
    QString kept;
    kept.reserve(text.size() + 2);
    bool right_to_left = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar unit = text.at(at);
        // Every direction control is in the first plane, so a unit is enough to know it.
        if (is_direction_control(unit.unicode()))
            continue;
        char32_t code = unit.unicode();
        // Beyond the first plane only the joined pair tells the direction.
        if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(unit, text.at(at + 1));
        const QChar::Direction direction = QChar::direction(code);
        right_to_left = right_to_left || direction == QChar::DirR || direction == QChar::DirAL ||
                        direction == QChar::DirAN;
        kept += unit;
    }
    if (!right_to_left)
        return kept;
    // Added after the loop has dropped any such marks, so isolating a text twice gives the same
    // result.
    return QChar(0x2068) + kept + QChar(0x2069);
}

QString shown_text(std::string_view text, int limit) {
    return isolated(cut_text(text, limit));
}

QString one_line(QString text) {
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == QChar::LineSeparator ||
            unit == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

QString plain_tooltip(const QString& text) {
    if (text.isEmpty())
        return {};
    // Escaping comes before the br tags go in, or they would be shown as text.
    QString escaped = text.toHtmlEscaped();
    // The pair goes first, or it would become two breaks.
    escaped.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    escaped.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<p style='white-space:pre-wrap'>") + escaped + QStringLiteral("</p>");
}

} // namespace duskpine
