#include "ui/design/controls/QHCountText.h"

#include "core/IcuFormat.h"

namespace qh {

QString groupedNumber(qint64 count, const QLocale &locale)
{
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(count);
}

QString countText(qint64 count, const QString &one, const QString &other, const QLocale &locale)
{
    // The rules of the texts' language, not of the user's: a French locale still reads English.
    static const QLocale textLanguage(QLocale::English);
    const bool singular = intl::pluralCategory(count, textLanguage) == QLatin1String("one");
    return (singular ? one : other).arg(groupedNumber(count, locale));
}

} // namespace qh
