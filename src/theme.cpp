/*
 * Builds fonts on one sans-serif family, which font() takes from font_family().
 */
#include "theme.h"

#include <QFontDatabase>
#include <QStringList>

namespace duskpine::theme {

QString font_family() {
    // Worked out at the first call and kept from then on, so the application object must exist by
    // then and fonts installed later go unnoticed.
    static const QString family = [] {
        const QStringList wanted{QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                                 QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
        const QStringList available = QFontDatabase::families();
        for (const QString& name : wanted) {
            if (available.contains(name, Qt::CaseInsensitive))
                return name;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont font(int point_size, bool bold) {
    QFont f(font_family(), point_size, bold ? QFont::Bold : QFont::Normal);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

} // namespace duskpine::theme
