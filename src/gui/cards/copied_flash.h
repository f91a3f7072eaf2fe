#pragma once

// "Copiado" over the card list after a copy, beside the copied card's button or at the top of
// the view when that card has gone; it goes away by itself.

#include <QPointer>
#include <QTimer>

class QLabel;
class QWidget;

namespace duskpine::server_list {

class CopiedFlash {
public:
    // How long "Copiado" stays.
    static constexpr int SHOWN_MS = 1500;

    // Shown over `list`, which lies in a view scrolled by moving it.
    explicit CopiedFlash(QWidget* list);
    ~CopiedFlash();
    CopiedFlash(const CopiedFlash&) = delete;
    CopiedFlash& operator=(const CopiedFlash&) = delete;

    // Beside `button` (a widget inside the list), or at the top of the view for nullptr; shown
    // again from the start when it already was.
    void show(const QWidget* button);
    bool shown() const;

private:
    QWidget* list_;
    QPointer<QLabel> label_; // made on first use, and gone with the list
    QTimer timer_;
};

} // namespace duskpine::server_list
