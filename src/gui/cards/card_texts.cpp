/*
 * Turns a server's record and its measurement into the strings, colours and flags of a card. The
 * small functions each give one part, and card_description() and card_tooltip() join those parts
 * into longer texts. The flags are worked out apart by flags_of() and handed in through CardFacts.
 * A null latency there means not asked yet, while a measurement without an answer means asked in
 * vain, and the two give different texts.
 */
#include "gui/cards/card_texts.h"

#include "base/whole_number.h"
#include "gui/cards/absent_texts.h"
#include "gui/infrastructure/plain_text.h"
#include "gui/widgets/theme.h"

#include <string_view>

namespace duskpine::server_list {

namespace {

// A round trip up to GOOD_MS is good, up to FAIR_MS fair, and bad beyond.
constexpr int GOOD_MS = 80;
constexpr int FAIR_MS = 150;
// The reply's map is at most 64 bytes, so never more characters than that.
constexpr int SHOWN_MAP_CHARACTERS = 64;

} // namespace

const std::array<Badge, 3>& badges() {
    // The order is tied to the numbers badge_index() returns, so a row moved here must move there
    // too. The table is static, so references to its rows stay valid after the call.
    static const std::array<Badge, 3> table{{
        {QStringLiteral("PATROCINADO"), QColor(0xb5, 0x47, 0xff), theme::WHITE},
        {QStringLiteral("DUSKPINE"), theme::GREEN, QColor(0x09, 0x26, 0x17)},
        {QStringLiteral("CADASTRADO"), theme::MUTED, theme::WHITE},
    }};
    return table;
}

std::size_t badge_index(const ServerRecord& record) {
    // Tried first, so a record that is both sponsored and duskpine shows PATROCINADO.
    if (record.sponsored)
        return 0;
    if (record.duskpine)
        return 1;
    return 2;
}

const Badge& badge_for(const ServerRecord& record) {
    return badges()[badge_index(record)];
}

QString shown_name(const ServerRecord& record) {
    return shown_text(name_of(record), SHOWN_CHARACTERS);
}

QString details_line(const ServerRecord& record) {
    // The counts are shown as the list gives them, text included, so they are cut as well.
    const auto shown = [](std::string_view value) { return shown_text(value, SHOWN_CHARACTERS); };
    // The parts joined with % form a string builder that becomes text only on conversion, so the
    // type is written out as QString; auto would keep the builder.
    QString line = shown(record.address) % SEPARATOR % QStringLiteral("Mapa: ") %
                   shown(map_of(record)) % SEPARATOR % QStringLiteral("Jogadores: ") %
                   shown(record.players) % QLatin1Char('/') % shown(record.max_players);
    if (record.sponsored)
        line += SEPARATOR % QStringLiteral("Destaque: ") % shown(record.days_remaining) %
                QStringLiteral(" dia(s)");
    return line;
}

QString position_text(int position) {
    // Zero, the default in CardFacts, and anything below it give the dash.
    return position > 0 ? QLatin1Char('#') + QString::number(position) : QStringLiteral("\u2013");
}

QString star_text(bool favourite) {
    return favourite ? QStringLiteral("\u2605") : QStringLiteral("\u2606");
}

QString state_text(bool online) {
    return online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE");
}

QString latency_text(const query::Measurement& measurement) {
    if (!measurement.answered)
        return QStringLiteral("sem resposta");
    return QString::number(measurement.round_trip_ms) + QStringLiteral(" ms");
}

QColor latency_color(const query::Measurement& measurement) {
    // Tested before the time, which says nothing about quality when no answer came.
    if (!measurement.answered)
        return theme::MUTED;
    // Both limits are inclusive: 80 ms is green, 81 to 150 amber, and 151 red.
    if (measurement.round_trip_ms <= GOOD_MS)
        return theme::GREEN;
    return measurement.round_trip_ms <= FAIR_MS ? theme::AMBER : theme::RED;
}

QString now_playing(const query::Measurement& measurement) {
    if (!measurement.answered)
        return QString();
    return QStringLiteral("Agora: ") + shown_text(measurement.info.map, SHOWN_MAP_CHARACTERS) +
           QStringLiteral(" \u00b7 ") + QString::number(measurement.info.players) +
           QLatin1Char('/') + QString::number(measurement.info.max_players) +
           QStringLiteral(" jogadores");
}

QString bots_text(int bots) {
    return QStringLiteral("Bots: ") + QString::number(bots);
}

ServerFlags flags_of(const ServerRecord& record, const query::Measurement* measurement) {
    ServerFlags flags;
    // An offline record keeps every flag at its default, even when a measurement is passed in.
    if (!record.online)
        return flags;
    long long players = 0;
    long long max_players = 0;
    // The answer replaces the list's counts as a pair. If it gives a maximum of 0, the server
    // isn't full, whatever the list says.
    if (measurement && measurement->answered) {
        flags.password = measurement->info.password;
        flags.vac = measurement->info.vac;
        flags.bots = measurement->info.bots;
        players = measurement->info.players;
        max_players = measurement->info.max_players;
    } else {
        // The list's counts are text, and one that can't be read counts as 0: unreadable players
        // out of 32 is not full.
        players = read_whole_number(record.players).value_or(0);
        max_players = read_whole_number(record.max_players).value_or(0);
    }
    // 32/32 and 33/32 are full; 0/0 is not, because the maximum must be above 0.
    flags.full = max_players > 0 && players >= max_players;
    return flags;
}

QString card_description(const CardFacts& facts) {
    const ServerRecord& record = facts.record;
    // These parts are present for any server, so the text is never empty and each later part can
    // put its separator in front without a test.
    QString description = position_text(facts.position) % SEPARATOR % badge_for(record).text %
                          SEPARATOR % details_line(record) % SEPARATOR % state_text(record.online);
    if (facts.flags.full)
        description += SEPARATOR % FULL_TEXT;
    if (facts.latency) {
        description += SEPARATOR % latency_text(*facts.latency);
        // now_playing() is empty without an answer, and adding it then would leave a separator
        // hanging at the end.
        if (facts.latency->answered)
            description += SEPARATOR % now_playing(*facts.latency);
    }
    if (facts.favourite)
        description += SEPARATOR % QStringLiteral("Favorito");
    if (facts.flags.password)
        description += SEPARATOR % PASSWORD_TEXT;
    if (facts.flags.vac)
        description += SEPARATOR % VAC_TEXT;
    if (facts.flags.bots > 0)
        description += SEPARATOR % bots_text(facts.flags.bots);
    return description;
}

QString card_tooltip(const CardFacts& facts, const GaveWay& gave_way) {
    const ServerRecord& record = facts.record;
    const query::Measurement* latency = facts.latency;
    QString tip;
    // The name goes in when only the badge gave way too, so the badge's text never stands alone.
    if (gave_way.name || gave_way.badge)
        tip = gave_way.badge ? shown_name(record) % SEPARATOR % badge_for(record).text
                             : shown_name(record);
    // The tooltip has up to three lines: name and badge, details, and what the server said. The
    // line break is added only when a line came before.
    if (gave_way.details)
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + details_line(record);
    // And what the server itself said, when it answered.
    QString said;
    if (latency && gave_way.latency)
        said = latency_text(*latency);
    // Unlike the latency, this is added whether or not anything gave way, as the card's width
    // doesn't decide it.
    if (latency && latency->answered)
        said += (said.isEmpty() ? QString() : SEPARATOR) + now_playing(*latency);
    // The flags that had to give way, and the bots, which only the tooltip shows.
    const auto add_said = [&said](const QString& text) {
        // Changes `said` through a reference, so the calls must come before `said` is joined to
        // the tip below. The separator is left out for the first part.
        said += (said.isEmpty() ? QString() : SEPARATOR) + text;
    };
    if (facts.flags.password && gave_way.lock)
        add_said(PASSWORD_TEXT);
    if (facts.flags.vac && gave_way.vac)
        add_said(VAC_TEXT);
    if (facts.flags.bots > 0)
        add_said(bots_text(facts.flags.bots));
    if (!said.isEmpty())
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + said;
    // Names, maps and addresses come from the network: never read as markup.
    return plain_tooltip(tip);
}

} // namespace duskpine::server_list
