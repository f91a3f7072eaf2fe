#pragma once

// The bar above the cards: a search field, the toggles and the order of the player's view of
// the list in one row in the window's colours, every part reachable with Tab (Esc in the field
// empties it), and below it a muted line with how many of the list's servers the view shows.

#include "core/server_list/view.h"

#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;

namespace duskpine {
class FlatButton;
}

namespace duskpine::server_list {

class FilterBar final : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(QWidget* parent = nullptr);

    ViewChoices choices() const;
    // Shows `choices` without announcing them as a change.
    void set_choices(const ViewChoices& choices);
    // "12 de 30 servidores" while the view hides some of the list's servers; nothing otherwise.
    void show_count(std::size_t shown, std::size_t listed);

    QLineEdit* search() const { return search_; }
    FlatButton* hide_full() const { return toggles_[0]; }
    FlatButton* hide_empty() const { return toggles_[1]; }
    FlatButton* favourites_only() const { return toggles_[2]; }
    FlatButton* recent_only() const { return toggles_[3]; }
    // "Ranking", "Ping", "Jogadores", in the order of `Order`.
    QComboBox* order() const { return order_; }
    QLabel* count() const { return count_; }

Q_SIGNALS:
    // The player changed the search, a toggle or the order.
    void changed(const duskpine::server_list::ViewChoices& choices);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FlatButton* make_choice(const QString& text);
    void announce();

    QLineEdit* search_ = nullptr;
    std::array<FlatButton*, 4> toggles_{};
    QComboBox* order_ = nullptr;
    QLabel* count_ = nullptr;
    bool quiet_ = false;
};

} // namespace duskpine::server_list
