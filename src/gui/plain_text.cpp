/*
 * Cuts text to a number of code points, flattens it to one line or escapes it for a tooltip. The
 * functions keep no state. Both cut_text forms cut just before the first character past the limit,
 * so a text of exactly that length gets no ellipsis.
 */
#include "gui/plain_text.h"

namespace duskpine {

QString cut_text(std::string_view text, int limit) {
    // A code point starts at every byte that isn't a continuation byte (10xxxxxx).
    int count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue;
        // "aéb" with limit 2 stops at byte 3, where "b" starts, and only "aé" is decoded.
        if (count == limit)
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(at)) + ELLIPSIS;
        ++count;
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString cut_text(const QString& text, int limit) {
    int count = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate())
            continue;
        if (count == limit)
            return text.left(at) + ELLIPSIS;
        ++count;
    }
    return text;
}

QString one_line(QString text) {
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        // Units are swapped one for one, so the length stays and "\r\n" becomes two spaces.
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == QChar::LineSeparator ||
            unit == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

QString plain_tooltip(const QString& text) {
    if (text.isEmpty())
        return {};
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    escaped.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<p style='white-space:pre-wrap'>") + escaped + QStringLiteral("</p>");
}

} // namespace duskpine
