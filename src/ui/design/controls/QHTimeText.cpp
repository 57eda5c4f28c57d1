#include "ui/design/controls/QHTimeText.h"

#include "core/IcuFormat.h"

namespace qh {

namespace {

bool isSeparator(QChar c)
{
    return c == QChar(0x0020) || c == QChar(0x202F) || c == QChar(0x00A0);
}

void compactSymbol(QString &text, const QString &symbol)
{
    if (symbol.isEmpty())
        return;
    QString compact = symbol.toLower();
    compact.remove(QLatin1Char('.'));
    compact.remove(QLatin1Char(' '));
    qsizetype from = 0;
    while (true) {
        const qsizetype found = text.indexOf(symbol, from, Qt::CaseSensitive);
        if (found < 0)
            return;
        qsizetype start = found;
        qsizetype end = found + symbol.size();
        if (start > 0 && isSeparator(text.at(start - 1)))
            --start;
        else if (end < text.size() && isSeparator(text.at(end)))
            ++end;
        text.replace(start, end - start, compact);
        // On after the inserted text: every marker is rewritten once, even when the compact
        // form still reads as the marker.
        from = start + compact.size();
    }
}

// Hours and minutes in the locale's own pattern (the skeleton "jm" picks its 12- or 24-hour
// clock; the C locale's is the 24-hour one); Qt's short format would add seconds in some
// locales, the C locale among them.
QString hoursAndMinutes(QTime time, const QLocale &locale)
{
    const QString text = intl::formatTimeSkeleton(time, QStringLiteral("jm"), locale);
    return text.isEmpty() ? locale.toString(time, QStringLiteral("HH:mm")) : text;
}

} // namespace

QString shortTimeText(const QDateTime &date, const QLocale &locale, const QTimeZone &timeZone)
{
    const QTime time = date.toTimeZone(timeZone).time();
    return compactDayPeriod(hoursAndMinutes(time, locale), locale);
}

QString compactDayPeriod(const QString &text, const QLocale &locale)
{
    // The markers of the formatter that wrote the times (ICU's); Qt's own tables name other
    // markers in some locales (Konkani's "PM" where ICU writes "सांज").
    intl::DayPeriodSymbols symbols = intl::dayPeriodSymbols(locale);
    if (symbols.am.isEmpty() && symbols.pm.isEmpty())
        symbols = {locale.amText(), locale.pmText()};
    QString result = text;
    compactSymbol(result, symbols.am);
    compactSymbol(result, symbols.pm);
    return result;
}

} // namespace qh
