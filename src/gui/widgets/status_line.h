#pragma once

// The window's status line: one line of plain text whatever it is given. Line breaks read as
// spaces, a text wider than the line is cut with "…" at its right end, and the whole text is in
// the tooltip, followed on a line of its own by the reason of the last failure when there is one.

#include <QLabel>
#include <QString>

namespace duskpine {

class StatusLine final : public QLabel {
    Q_OBJECT
public:
    // Longer texts are cut here before anything measures them; no line is that wide.
    static constexpr int MAX_CHARACTERS = 4096;

    explicit StatusLine(const QString& text, QWidget* parent = nullptr);

    void set_text(const QString& text);
    // The whole text, on one line, as the tooltip shows it.
    const QString& whole_text() const { return whole_; }

    // Kept until the next failure replaces it; empty for none.
    void set_reason(const QString& reason);
    const QString& reason() const { return reason_; }

    // One line tall; as narrow as an ellipsis, since the text gives way to the window's width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fit();
    void update_tooltip();

    QString whole_;
    QString reason_;
};

} // namespace duskpine
