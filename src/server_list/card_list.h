#pragma once

// The card area's content: cards and messages stacked from top to bottom, each as wide as the
// area.

#include "server_list/document.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace duskpine::server_list {

class CardList : public QWidget {
    Q_OBJECT
public:
    using PlayAction = std::function<void(const ServerRecord&)>;

    explicit CardList(QWidget* parent = nullptr);
    ~CardList() override;

    // Destroys every card and message.
    void clear();
    bool empty() const;
    int count() const;
    QWidget* item(int index) const;

    // A centred message on a card-coloured label (the no-connection and empty-list messages).
    QLabel* add_message(const QString& text, int point_size);
    // A card for `record` at `position` (from 1); its play button hands the record to `play`.
    QWidget* add_card(const ServerRecord& record, int position, PlayAction play);

    QSize sizeHint() const override;

Q_SIGNALS:
    void content_changed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void lay_out();
    std::vector<QWidget*> items_;
};

} // namespace duskpine::server_list
