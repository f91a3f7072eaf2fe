#pragma once

// Texts from the server list, the settings file or the system, made ready to be shown as the
// literal text they are: cut to a bound before any layout, on one line, or escaped for the
// places where the toolkit reads markup (tooltips).

#include <QString>
#include <string_view>

namespace duskpine {

inline const QString ELLIPSIS = QStringLiteral("\u2026");

// cut_shown (base/text.h) for the screen: the first `limit` characters (code points) of the
// UTF-8 `text`, followed by "…" when there were more; only that much is ever decoded. The
// second form keeps the same rule for a text that is already a QString.
QString cut_text(std::string_view text, int limit);
QString cut_text(const QString& text, int limit);

// Whether `c` sets, overrides or ends a direction of its own (the embeddings, overrides,
// isolates and marks).
bool is_direction_control(char32_t c);

// `text` with its direction controls removed and, when something in it reads right to left,
// inside a first-strong isolate (U+2068 … U+2069): a text from the list or a server can then
// neither turn the card's texts around it nor be turned by them.
QString isolated(const QString& text);

// A text from the list or a server as it is shown: cut to `limit` characters, then isolated.
QString shown_text(std::string_view text, int limit);

// `text` on one line: line and paragraph breaks and other control characters read as spaces.
QString one_line(QString text);

// A tooltip that shows `text` literally, spaces and line breaks kept, long lines wrapped; an
// empty text stays empty (no tooltip). The toolkit takes any tooltip that looks like markup for
// rich text, so the text is always escaped inside a paragraph of its own.
QString plain_tooltip(const QString& text);

} // namespace duskpine
