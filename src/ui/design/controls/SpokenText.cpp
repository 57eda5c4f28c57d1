#include "ui/design/controls/SpokenText.h"

namespace qh {

QString qhSpokenSentences(const QStringList &parts)
{
    QString spoken;
    for (const QString &raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        if (!spoken.isEmpty()) {
            static const QString ends = QStringLiteral(".?!…:");
            if (!ends.contains(spoken.back()))
                spoken += QLatin1Char('.');
            spoken += QLatin1Char(' ');
        }
        spoken += part;
    }
    return spoken;
}

} // namespace qh
