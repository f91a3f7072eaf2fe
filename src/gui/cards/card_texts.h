#pragma once

// What a card says, as plain functions of the record and the server's answer: its badge, its
// details line, the latency's text and colour, the server's flags, the accessible description and
// the tooltip. Nothing here paints or needs a widget.

#include "core/query/measurement.h"
#include "core/server_list/document.h"

#include <QColor>
#include <QString>
#include <array>
#include <cstddef>

namespace duskpine::server_list {

// What a badge looks like, from a record's flags (the first that holds wins).
struct Badge {
    QString text;
    QColor background;
    QColor foreground;
};
// Every badge, in the order the flags are tried.
const std::array<Badge, 3>& badges();
// Which of badges() the record shows.
std::size_t badge_index(const ServerRecord& record);
const Badge& badge_for(const ServerRecord& record);

// Between the parts of a line: the details line, the description, the tooltip.
inline const QString SEPARATOR = QStringLiteral("   \u2022   ");

// The details line: address, map, players and, for sponsored servers, the days left.
// The address and the map are shown cut to SHOWN_CHARACTERS, as the name is.
QString details_line(const ServerRecord& record);

// A name, map or address from the list is cut to this many characters, with "…", before
// anything measures it. Joining and copying use the record's own values.
inline constexpr int SHOWN_CHARACTERS = 200;
QString shown_name(const ServerRecord& record);

// "#7"; a server the list no longer has shows a dash instead of a place.
QString position_text(int position);
// "★" for a favourite, "☆" otherwise.
QString star_text(bool favourite);
// "ONLINE" or "OFFLINE".
QString state_text(bool online);

// What a card shows for a measurement: "23 ms" in its quality's colour, or "sem resposta".
QString latency_text(const query::Measurement& measurement);
QColor latency_color(const query::Measurement& measurement);
// What the server said of itself: "Agora: de_dust2 · 12/32 jogadores"; empty without an answer.
QString now_playing(const query::Measurement& measurement);
// What the server's own answer says of it, and whether it is full. Full is players >= max,
// from the server's answer when it gave one, else from the list; a max of 0, or counts that
// aren't whole numbers, mean unknown and never full. Only an online server is full.
struct ServerFlags {
    bool password = false; // from the answer only
    bool vac = false;
    int bots = 0;
    bool full = false;
};
ServerFlags flags_of(const ServerRecord& record, const query::Measurement* measurement);

inline const QString FULL_TEXT = QStringLiteral("CHEIO");
inline const QString PASSWORD_TEXT = QStringLiteral("Senha");
inline const QString VAC_TEXT = QStringLiteral("VAC");
// "Bots: N"
QString bots_text(int bots);

// What a card is about, for the texts that say all of it at once.
struct CardFacts {
    const ServerRecord& record;
    int position = 0;
    ServerFlags flags;
    const query::Measurement* latency = nullptr; // nullptr while the server hasn't been asked
    bool favourite = false;
};

// The accessible description: place, badge, details, state and what was measured.
QString card_description(const CardFacts& facts);

// What had to give way on a card at its current width.
struct GaveWay {
    bool name = false; // shortened
    bool badge = false;
    bool details = false; // shortened
    bool latency = false;
    bool lock = false;
    bool vac = false;
};

// The tooltip: the full texts of whatever gave way, what the server said of itself and the bots,
// which only the tooltip shows; always shown as plain text.
QString card_tooltip(const CardFacts& facts, const GaveWay& gave_way);

} // namespace duskpine::server_list
