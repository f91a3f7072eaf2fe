#pragma once

// One server's card. A list may hold thousands of them, so a card is a single widget that
// paints its own texts, with the play button as its only child; fonts and sizes are worked out
// once per list and shared, since every card has the same height.

#include "core/query/measurement.h"
#include "core/server_list/document.h"
#include "gui/cards/card_texts.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace duskpine {
class FlatButton;
}

namespace duskpine::server_list {

// Fonts, metrics and fixed sizes shared by every card of a list.
struct CardStyle {
    CardStyle();

    QFont position_font;
    QFont name_font;
    QFont badge_font;
    QFont details_font;
    QFont state_font;
    QFont button_font;
    QFont latency_font;
    QFontMetrics position_metrics;
    QFontMetrics name_metrics;
    QFontMetrics badge_metrics;
    QFontMetrics details_metrics;
    QFontMetrics state_metrics;
    QFontMetrics latency_metrics;

    int title_height = 0; // the title row: position, name and badge side by side
    int badge_height = 0; // the badge's text with its padding
    int details_height = 0;
    int state_height = 0;
    QSize button_size;                 // "Jogar agora" with its padding
    int online_width = 0;              // "ONLINE"
    int full_width = 0;                // "CHEIO", in the state's font
    QSize lock_size;                   // the password's lock, as tall as the latency's text
    int vac_width = 0;                 // "VAC", in the latency's font
    int offline_width = 0;             // "OFFLINE"
    std::array<int, 3> badge_widths{}; // each badge's text with its padding
    int left_height = 0;               // title row, gap, details line
    int right_height = 0;              // state, gap, play button
    int card_height = 0;               // the taller column plus the card's padding
};

class ServerCard final : public QWidget {
    Q_OBJECT
public:
    // Space kept free above and below each card in the list.
    static constexpr int MARGIN = 7;

    ServerCard(std::shared_ptr<const CardStyle> style, const ServerRecord& record, int position,
               QWidget* parent = nullptr);
    ~ServerCard() override;

    // One text as the card draws it.
    struct Part {
        QString text;      // what is drawn, shortened with an ellipsis when it didn't fit
        QString full_text; // the text before any shortening
        QColor color;
        QColor background; // invalid when the part has no background of its own
        QFont font;
        QRect rect; // in the card's coordinates; for the badge, its coloured box
        bool shown = true;
        bool elided = false;
    };
    struct View {
        Part position;
        Part name;
        Part badge;
        Part details;
        Part state;
        Part latency; // after the badge; empty until the server has been asked
        Part star;    // beside the state: "★" for a favourite, "☆" otherwise
        Part lock;    // after the latency, when the server asks for a password; drawn, no text
        Part vac;     // after the lock, when the server is VAC-secured
        Part full;    // "CHEIO", beside the state
    };
    // What the card draws at its current width.
    const View& view();

    FlatButton* play_button() const { return button_; }
    const ServerRecord& record() const { return record_; }
    int position() const { return position_; }

    // The server's last measurement (nullptr: none yet). Offline cards show none.
    void set_latency(const query::Measurement* measurement);
    // Whether the server is one of the player's favourites (its star).
    void set_favourite(bool favourite);
    bool favourite() const { return favourite_; }
    // The name under which the server's measurements come (empty: none ever come), set once
    // when the card is made.
    const std::string& latency_key() const { return latency_key_; }
    void set_latency_key(std::string key) { latency_key_ = std::move(key); }
    const ServerFlags& flags() const { return flags_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The play button was pressed; the record is the card's own copy.
    void play_requested(const duskpine::server_list::ServerRecord& record);
    // The star was clicked.
    void favourite_requested(const duskpine::server_list::ServerRecord& record);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void lay_out();
    // The state and the play button, at the card's current size.
    QRect right_column() const;
    void place_button();
    // The accessible description: place, badge, details, state and what was measured.
    void describe();
    // What the card's texts are made from.
    CardFacts facts() const;

    std::shared_ptr<const CardStyle> style_;
    ServerRecord record_;
    int position_;
    FlatButton* button_ = nullptr;
    QWidget* hand_ = nullptr; // holds a disabled button so that it still shows the hand cursor
    std::optional<query::Measurement> latency_;
    bool favourite_ = false;
    std::string latency_key_;
    ServerFlags flags_;

    // Worked out on first use for the current width: cards that are never scrolled into view
    // never measure their texts.
    View view_;
    int laid_out_width_ = -1;
};

} // namespace duskpine::server_list
