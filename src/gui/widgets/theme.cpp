#include "gui/widgets/theme.h"

#include "gui/widgets/scroll_bar.h"

#include <QApplication>
#include <QStringList>
#include <QToolTip>

namespace duskpine::theme {

QString font_family() {
    return font(10).family();
}

QFont font(int point_size, bool bold) {
    // "Segoe UI" where the system has it; otherwise the first of these it has, and failing
    // those the system's sans-serif. Matching a list avoids listing every installed font.
    QFont f;
    f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                   QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(point_size);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

QPalette palette() {
    const QColor button{0x26, 0x38, 0x50};
    const QColor disabled_text{0x7d, 0x8d, 0xa3};
    QPalette p(button, BG);
    const auto both = [&p](QPalette::ColorRole role, const QColor& color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
    };
    both(QPalette::Window, BG);
    both(QPalette::WindowText, TEXT);
    both(QPalette::Base, CARD);
    both(QPalette::AlternateBase, QColor(0x1e, 0x2f, 0x45));
    both(QPalette::Text, TEXT);
    both(QPalette::PlaceholderText, MUTED);
    both(QPalette::Button, button);
    both(QPalette::ButtonText, TEXT);
    both(QPalette::BrightText, WHITE);
    both(QPalette::Highlight, PURPLE);
    both(QPalette::HighlightedText, WHITE);
    both(QPalette::ToolTipBase, CARD);
    both(QPalette::ToolTipText, TEXT);
    both(QPalette::Link, GREEN);
    both(QPalette::LinkVisited, GREEN);
    both(QPalette::Light, QColor(0x3a, 0x50, 0x6e));
    both(QPalette::Midlight, QColor(0x2e, 0x42, 0x5e));
    both(QPalette::Mid, QColor(0x1b, 0x2a, 0x3e));
    both(QPalette::Dark, QColor(0x06, 0x0c, 0x16));
    both(QPalette::Shadow, QColor(0x00, 0x00, 0x00));
    p.setColor(QPalette::Disabled, QPalette::Window, BG);
    p.setColor(QPalette::Disabled, QPalette::Base, BG);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x1b, 0x2a, 0x3e));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::PlaceholderText, QPalette::ToolTipText})
        p.setColor(QPalette::Disabled, role, disabled_text);
    p.setColor(QPalette::Disabled, QPalette::Highlight, IDLE_BUTTON);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, TEXT);
    return p;
}

void apply() {
    // The platform's own styles draw light parts into a dark window, and differently on each
    // system; Fusion follows the palette and is the same everywhere.
    QApplication::setStyle(themed_style());
    // Without a className these also drop the platform's per-widget fonts and palettes (on
    // Windows menus and message boxes have their own, which Wine maps to a serif face).
    QApplication::setPalette(palette());
    QApplication::setFont(font(10));
    QToolTip::setPalette(palette());
    QToolTip::setFont(font(10));
}

} // namespace duskpine::theme
