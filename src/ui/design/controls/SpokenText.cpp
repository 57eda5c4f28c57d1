#include "ui/design/controls/SpokenText.h"

namespace qh {

namespace {

QString joined(const QStringList &parts, QChar between)
{
    static const QString ends = QStringLiteral(".?!…:");
    QString spoken;
    for (const QString &raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        if (!spoken.isEmpty()) {
            if (!ends.contains(spoken.back()))
                spoken += between;
            spoken += QLatin1Char(' ');
        }
        spoken += part;
    }
    return spoken;
}

} // namespace

QString qhSpokenSentences(const QStringList &parts)
{
    return joined(parts, QLatin1Char('.'));
}

QString qhSpokenPhrases(const QStringList &parts)
{
    return joined(parts, QLatin1Char(','));
}

} // namespace qh
