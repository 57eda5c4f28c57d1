#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace qh::intl {

// Locale-aware texts from ICU's formatters. Every function takes its locale (and zone) as an
// argument; none reads process-wide defaults, except that the system locale's clock counts
// hours as the locale of LC_ALL or LC_TIME does, where one is set (Linux keeps the user's 12- or
// 24-hour choice there, apart from the language). Any thread. The C locale formats as American
// English with the 24-hour clock (ICU's root locale would give "M12 27" and "-36 s").

// `date` shown in `timeZone` with the locale's best pattern for a date skeleton ("EEEMMMd",
// "yMMMd", "jm", ...). Only fields of the wall-clock time are supported (no zone names).
QString formatSkeleton(const QDateTime &date, const QString &skeleton, const QLocale &locale, const QTimeZone &timeZone);

// The range from `from` to `to` in `timeZone` with the locale's interval pattern for a skeleton:
// fields both ends share are written once ("9:00 – 10:30 AM" for "jm"). Empty when ICU cannot
// format it.
QString formatSkeletonInterval(const QDateTime &from, const QDateTime &to, const QString &skeleton, const QLocale &locale,
                               const QTimeZone &timeZone);

// `date` shown in `timeZone` in the locale's medium date style and short time style, joined as
// the locale joins them ("Jan 5, 2026, 9:30 AM", "05.01.2026, 09:30"). Empty when ICU cannot
// format it.
QString formatMediumDateShortTime(const QDateTime &date, const QLocale &locale, const QTimeZone &timeZone);

// The same for a time of day already in the wanted zone.
QString formatTimeSkeleton(QTime time, const QString &skeleton, const QLocale &locale);

// The Gregorian calendar's day-period markers ("AM", "PM") that the formatters above write for
// the locale. Both empty when ICU has none for it.
struct DayPeriodSymbols {
    QString am;
    QString pm;
};
DayPeriodSymbols dayPeriodSymbols(const QLocale &locale);

// Hours and minutes as units in the short width ("1 hr, 5 min"); units that are zero are left
// out, and zero altogether reads as "0 min".
QString shortHoursMinutes(qint64 hours, qint64 minutes, const QLocale &locale);
// Whole seconds as a unit in the short width ("12 sec").
QString shortSeconds(qint64 seconds, const QLocale &locale);

enum class RelativeUnit { Second, Minute, Hour, Day, Week, Month, Year };

// How a relative phrase reads: `Numeric` always counts ("in 1 day"); `Named` takes the
// locale's own word where it has one ("tomorrow", "übermorgen", "now") and counts otherwise.
enum class RelativePresentation { Numeric, Named };

// How wide a relative phrase's unit is: `Long` "2 minutes ago", `Short` "2 min. ago".
enum class RelativeWidth { Long, Short };

// A relative phrase, in the long style unless told: -2 minutes reads "2 minutes ago", 3 days
// "in 3 days".
QString relativePhrase(double offset, RelativeUnit unit, const QLocale &locale,
                       RelativePresentation presentation = RelativePresentation::Numeric,
                       RelativeWidth width = RelativeWidth::Long);

// The plural category the locale's rules give a whole count: "zero", "one", "two", "few",
// "many" or "other" (ICU's keywords); "other" when the rules cannot be had.
QString pluralCategory(qint64 count, const QLocale &locale);

// `fraction` (0.45) as a whole percentage in the locale's own pattern: "45%" in English, "45 %"
// in French (with a no-break space), "%45" in Turkish.
QString percentText(double fraction, const QLocale &locale);

// `items` joined as the locale joins a list of things that all hold, in the narrow width:
// "Home, Meetings, Style" in English, with no "and". Joined with ", " where ICU cannot format
// it.
QString narrowAndList(const QStringList &items, const QLocale &locale);

// How the locale's clock counts hours: 0-11, 1-12, 0-23 or 1-24.
enum class HourCycle { H11, H12, H23, H24 };
HourCycle defaultHourCycle(const QLocale &locale);

// The name of the language `languageCode` ("de") in the language of the locale named
// `localeName` ("German" for "en_US", "Deutsch" for "de"), as ICU has it: ICU gives the code
// back when it knows no name. The locale name is read as ICU reads it ("C" is not American).
QString languageDisplayName(const QString &languageCode, const QString &localeName);
// The language of a locale identifier as ICU parses it ("pt_BR" → "pt"; "iw" stays "iw").
QString localeLanguage(const QString &localeName);

} // namespace qh::intl
