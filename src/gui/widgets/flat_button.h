#pragma once

// A flat push button that paints its own background and text: no raised border, a pointing-hand
// cursor, inner padding, and optional colours for the pressed state. Cheaper than a style sheet,
// which matters when a list holds a thousand of them.

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace duskpine {

class FlatButton : public QAbstractButton {
    Q_OBJECT
public:
    // The focus ring's width, in device-independent pixels.
    static constexpr int FOCUS_RING_WIDTH = 2;

    explicit FlatButton(const QString& text, QWidget* parent = nullptr);

    void set_colors(const QColor& background, const QColor& foreground);
    // Colours while pressed; without them the pressed look is a darker shade of the background.
    void set_active_colors(std::optional<QColor> background, std::optional<QColor> foreground);
    void set_padding(int horizontal, int vertical);

    QColor background() const { return background_; }
    QColor foreground() const { return foreground_; }
    std::optional<QColor> active_background() const { return active_background_; }
    std::optional<QColor> active_foreground() const { return active_foreground_; }
    int horizontal_padding() const { return padding_h_; }
    int vertical_padding() const { return padding_v_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Whether the button draws its focus ring now: it has the focus, and the keyboard brought it
    // there (Tab, a shortcut), not a click or the window opening.
    bool shows_focus() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor background_;
    QColor foreground_;
    std::optional<QColor> active_background_;
    std::optional<QColor> active_foreground_;
    int padding_h_ = 0;
    int padding_v_ = 0;
    mutable QSize size_hint_;
    mutable QString size_hint_text_;
};

} // namespace duskpine
