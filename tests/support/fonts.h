#pragma once

// The window's font rule, written out apart from the code that follows it: "Segoe UI" where the
// system has it, otherwise the first of the other families below that it has, and failing those
// the system's sans-serif.

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <QStringList>

namespace duskpine::testing {

// The family that `font` is drawn with here.
inline QString family_drawn(const QFont& font) {
    return QFontInfo(font).family();
}

// The family the rule chooses on this system.
inline QString family_the_rule_chooses() {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                                  QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")})
        if (installed.contains(family))
            return family;
    QFont nowhere(QStringLiteral("DuskPine No Such Family"));
    nowhere.setStyleHint(QFont::SansSerif);
    return family_drawn(nowhere);
}

} // namespace duskpine::testing
