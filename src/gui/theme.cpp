#include "gui/theme.h"

#include <QStringList>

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

} // namespace duskpine::theme
