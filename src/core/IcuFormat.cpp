#include "core/IcuFormat.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numfmt.h>
#include <unicode/plurrule.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qh::intl {

namespace {

// The C locale (LANG=C.UTF-8, the default of containers and minimal installs) has no names or
// patterns of its own, and ICU's root ones read "M12 27" and "-36 s": it reads as American
// English, with the POSIX 24-hour clock.
bool isPosix(const QLocale &locale) { return locale.language() == QLocale::C; }

::icu::Locale icuLocale(const QLocale &locale)
{
    if (isPosix(locale))
        return ::icu::Locale("en", "US");
    return ::icu::Locale(locale.name().toUtf8().constData());
}

// Linux keeps the clock the user chose in LC_TIME (the Formats of GNOME's and KDE's settings),
// which may name another locale than the one Qt's system locale is named after (LC_MESSAGES,
// LANG): English words with a 24-hour clock. Empty when neither LC_ALL nor LC_TIME is set.
QString systemTimeLocaleName()
{
    QString value = qEnvironmentVariable("LC_ALL");
    if (value.isEmpty())
        value = qEnvironmentVariable("LC_TIME");
    // "de_DE.UTF-8", "sr_RS@latin": the locale without its code set and modifier.
    return value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
}

QChar hourSymbol(HourCycle cycle)
{
    switch (cycle) {
    case HourCycle::H11: return QLatin1Char('K');
    case HourCycle::H12: return QLatin1Char('h');
    case HourCycle::H23: return QLatin1Char('H');
    case HourCycle::H24: return QLatin1Char('k');
    }
    return QLatin1Char('H');
}

// The skeleton's locale-preferred hour ("j") as the locale's clock counts it; for the system
// locale, as the user's time locale counts it (its words stay the language's).
QString clockSkeleton(const QString &skeleton, const QLocale &locale)
{
    if (!skeleton.contains(QLatin1Char('j')))
        return skeleton;
    if (isPosix(locale) || (locale == QLocale::system() && !systemTimeLocaleName().isEmpty()))
        return QString(skeleton).replace(QLatin1Char('j'), hourSymbol(defaultHourCycle(locale)));
    return skeleton;
}

QString toQString(const ::icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

::icu::UnicodeString toIcu(const QString &text)
{
    return ::icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// Formats milliseconds of a wall-clock time as if they were UTC, so the caller's zone (already
// applied by Qt) never has to be mapped onto ICU's zone names. Making a pattern generator and a
// format costs far more than formatting, and long lists format the same skeletons over and
// over: each thread keeps the formats it made, by locale and skeleton.
QString formatWallClock(UDate wallMs, const QString &skeleton, const QLocale &locale)
{
    struct Cached {
        QString locale;
        QString skeleton;
        std::unique_ptr<::icu::SimpleDateFormat> format;
    };
    thread_local std::vector<Cached> cache;
    const QString localeName = isPosix(locale) ? QString() : locale.name();
    // Keyed by the skeleton with its hour resolved: the system locale's clock may differ from
    // that of the locale of the same name.
    const QString resolved = clockSkeleton(skeleton, locale);
    ::icu::SimpleDateFormat *format = nullptr;
    for (Cached &c : cache)
        if (c.skeleton == resolved && c.locale == localeName) {
            format = c.format.get();
            break;
        }
    if (!format) {
        const ::icu::Locale where = icuLocale(locale);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<::icu::DateTimePatternGenerator> generator(::icu::DateTimePatternGenerator::createInstance(where, status));
        if (U_FAILURE(status) || !generator)
            return {};
        const ::icu::UnicodeString pattern = generator->getBestPattern(toIcu(resolved), status);
        auto made = std::make_unique<::icu::SimpleDateFormat>(pattern, where, status);
        if (U_FAILURE(status))
            return {};
        made->adoptTimeZone(::icu::TimeZone::createTimeZone(::icu::UnicodeString("UTC")));
        if (cache.size() >= 64) // a few locales and skeletons in practice; never unbounded
            cache.clear();
        format = made.get();
        cache.push_back({localeName, resolved, std::move(made)});
    }
    ::icu::UnicodeString text;
    format->format(wallMs, text);
    return toQString(text);
}

URelativeDateTimeUnit icuUnit(RelativeUnit unit)
{
    switch (unit) {
    case RelativeUnit::Second: return UDAT_REL_UNIT_SECOND;
    case RelativeUnit::Minute: return UDAT_REL_UNIT_MINUTE;
    case RelativeUnit::Hour: return UDAT_REL_UNIT_HOUR;
    case RelativeUnit::Day: return UDAT_REL_UNIT_DAY;
    case RelativeUnit::Week: return UDAT_REL_UNIT_WEEK;
    case RelativeUnit::Month: return UDAT_REL_UNIT_MONTH;
    case RelativeUnit::Year: return UDAT_REL_UNIT_YEAR;
    }
    return UDAT_REL_UNIT_SECOND;
}

} // namespace

QString formatSkeleton(const QDateTime &date, const QString &skeleton, const QLocale &locale, const QTimeZone &timeZone)
{
    const QDateTime local = date.toTimeZone(timeZone);
    const QDateTime wall(local.date(), local.time(), QTimeZone::utc());
    return formatWallClock(UDate(wall.toMSecsSinceEpoch()), skeleton, locale);
}

QString formatMediumDateShortTime(const QDateTime &date, const QLocale &locale, const QTimeZone &timeZone)
{
    const QDateTime local = date.toTimeZone(timeZone);
    const UDate wallMs = UDate(QDateTime(local.date(), local.time(), QTimeZone::utc()).toMSecsSinceEpoch());
    const ::icu::Locale where = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<::icu::DateFormat> dateStyle(::icu::DateFormat::createDateInstance(::icu::DateFormat::kMedium, where));
    std::unique_ptr<::icu::DateTimePatternGenerator> generator(::icu::DateTimePatternGenerator::createInstance(where, status));
    auto *datePattern = dynamic_cast<::icu::SimpleDateFormat *>(dateStyle.get());
    if (U_FAILURE(status) || !datePattern || !generator)
        return {};
    // The short time as the "jm" skeleton gives it, so the user's own clock (LC_TIME) holds; the
    // two are joined by the locale's medium glue, which may quote words of its own.
    ::icu::UnicodeString datePart;
    datePattern->toPattern(datePart);
    const ::icu::UnicodeString time = generator->getBestPattern(toIcu(clockSkeleton(QStringLiteral("jm"), locale)), status);
    ::icu::UnicodeString pattern = generator->getDateTimeFormat(UDAT_MEDIUM, status);
    if (U_FAILURE(status))
        return {};
    pattern.findAndReplace(::icu::UnicodeString("{1}"), datePart);
    pattern.findAndReplace(::icu::UnicodeString("{0}"), time);
    ::icu::SimpleDateFormat format(pattern, where, status);
    if (U_FAILURE(status))
        return {};
    format.adoptTimeZone(::icu::TimeZone::createTimeZone(::icu::UnicodeString("UTC")));
    ::icu::UnicodeString text;
    format.format(wallMs, text);
    return toQString(text);
}

QString formatSkeletonInterval(const QDateTime &from, const QDateTime &to, const QString &skeleton, const QLocale &locale,
                               const QTimeZone &timeZone)
{
    const auto wallMs = [&timeZone](const QDateTime &date) {
        const QDateTime local = date.toTimeZone(timeZone);
        return UDate(QDateTime(local.date(), local.time(), QTimeZone::utc()).toMSecsSinceEpoch());
    };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<::icu::DateIntervalFormat> format(
        ::icu::DateIntervalFormat::createInstance(toIcu(clockSkeleton(skeleton, locale)), icuLocale(locale), status));
    if (U_FAILURE(status) || !format)
        return {};
    // As for single dates: the wall-clock times are formatted as if they were UTC.
    format->adoptTimeZone(::icu::TimeZone::createTimeZone(::icu::UnicodeString("UTC")));
    const ::icu::DateInterval interval(wallMs(from), wallMs(to));
    ::icu::UnicodeString text;
    ::icu::FieldPosition position(::icu::FieldPosition::DONT_CARE);
    format->format(&interval, text, position, status);
    if (U_FAILURE(status))
        return {};
    return toQString(text);
}

QString formatTimeSkeleton(QTime time, const QString &skeleton, const QLocale &locale)
{
    return formatWallClock(UDate(time.msecsSinceStartOfDay()), skeleton, locale);
}

DayPeriodSymbols dayPeriodSymbols(const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const ::icu::DateFormatSymbols symbols(icuLocale(locale), status);
    if (U_FAILURE(status))
        return {};
    int32_t count = 0;
    const ::icu::UnicodeString *markers = symbols.getAmPmStrings(count);
    if (!markers || count < 2)
        return {};
    return {toQString(markers[0]), toQString(markers[1])};
}

QString shortHoursMinutes(qint64 hours, qint64 minutes, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    ::icu::MeasureFormat format(icuLocale(locale), UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status))
        return {};
    std::vector<::icu::Measure> measures;
    if (hours != 0)
        measures.emplace_back(::icu::Formattable(int64_t(hours)), ::icu::MeasureUnit::createHour(status), status);
    if (minutes != 0 || hours == 0)
        measures.emplace_back(::icu::Formattable(int64_t(minutes)), ::icu::MeasureUnit::createMinute(status), status);
    if (U_FAILURE(status))
        return {};
    ::icu::UnicodeString text;
    ::icu::FieldPosition position(::icu::FieldPosition::DONT_CARE);
    format.formatMeasures(measures.data(), int32_t(measures.size()), text, position, status);
    return U_FAILURE(status) ? QString() : toQString(text);
}

QString shortSeconds(qint64 seconds, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    ::icu::MeasureFormat format(icuLocale(locale), UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status))
        return {};
    ::icu::Measure measure(::icu::Formattable(int64_t(seconds)), ::icu::MeasureUnit::createSecond(status), status);
    if (U_FAILURE(status))
        return {};
    ::icu::UnicodeString text;
    ::icu::FieldPosition position(::icu::FieldPosition::DONT_CARE);
    format.formatMeasures(&measure, 1, text, position, status);
    return U_FAILURE(status) ? QString() : toQString(text);
}

QString relativePhrase(double offset, RelativeUnit unit, const QLocale &locale, RelativePresentation presentation, RelativeWidth width)
{
    UErrorCode status = U_ZERO_ERROR;
    ::icu::RelativeDateTimeFormatter format(icuLocale(locale), nullptr, width == RelativeWidth::Short ? UDAT_STYLE_SHORT : UDAT_STYLE_LONG,
                                            UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    ::icu::UnicodeString text;
    if (presentation == RelativePresentation::Named)
        format.format(offset, icuUnit(unit), text, status);
    else
        format.formatNumeric(offset, icuUnit(unit), text, status);
    return U_FAILURE(status) ? QString() : toQString(text);
}

QString pluralCategory(qint64 count, const QLocale &locale)
{
    // Rules are small but built from data: each thread keeps those it made, by locale.
    thread_local std::vector<std::pair<QString, std::unique_ptr<::icu::PluralRules>>> cache;
    const QString name = locale.name();
    auto it = std::find_if(cache.begin(), cache.end(), [&name](const auto &entry) { return entry.first == name; });
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<::icu::PluralRules> rules(::icu::PluralRules::forLocale(icuLocale(locale), status));
        if (U_FAILURE(status))
            rules.reset();
        cache.emplace_back(name, std::move(rules));
        it = std::prev(cache.end());
    }
    if (!it->second)
        return QStringLiteral("other");
    return toQString(it->second->select(double(count)));
}

QString percentText(double fraction, const QLocale &locale)
{
    thread_local std::vector<std::pair<QString, std::unique_ptr<::icu::NumberFormat>>> cache;
    const QString name = locale.name();
    auto it = std::find_if(cache.begin(), cache.end(), [&name](const auto &entry) { return entry.first == name; });
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<::icu::NumberFormat> format(::icu::NumberFormat::createPercentInstance(icuLocale(locale), status));
        if (U_FAILURE(status))
            format.reset();
        else
            format->setMaximumFractionDigits(0);
        cache.emplace_back(name, std::move(format));
        it = std::prev(cache.end());
    }
    if (!it->second)
        return locale.toString(qRound(fraction * 100)) + locale.percent();
    ::icu::UnicodeString text;
    it->second->format(fraction, text);
    return toQString(text);
}

QString narrowAndList(const QStringList &items, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<::icu::ListFormatter> format(
        ::icu::ListFormatter::createInstance(icuLocale(locale), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_NARROW, status));
    if (U_FAILURE(status) || !format)
        return items.join(QStringLiteral(", "));
    std::vector<::icu::UnicodeString> parts;
    parts.reserve(size_t(items.size()));
    for (const QString &item : items)
        parts.emplace_back(reinterpret_cast<const UChar *>(item.utf16()), int32_t(item.size()));
    ::icu::UnicodeString text;
    format->format(parts.data(), int32_t(parts.size()), text, status);
    if (U_FAILURE(status))
        return items.join(QStringLiteral(", "));
    return toQString(text);
}

HourCycle defaultHourCycle(const QLocale &locale)
{
    // A locale made from a name is never the system one, so this asks once.
    if (locale == QLocale::system()) {
        if (const QString time = systemTimeLocaleName(); !time.isEmpty()) {
            // Lists format many times in a row: the generator is made once per time locale.
            thread_local QString lastTime;
            thread_local HourCycle lastCycle = HourCycle::H23;
            if (time != lastTime) {
                lastCycle = defaultHourCycle(QLocale(time));
                lastTime = time;
            }
            return lastCycle;
        }
    }
    if (isPosix(locale))
        return HourCycle::H23;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<::icu::DateTimePatternGenerator> generator(::icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !generator)
        return HourCycle::H23;
    const UDateFormatHourCycle cycle = generator->getDefaultHourCycle(status);
    if (U_FAILURE(status))
        return HourCycle::H23;
    switch (cycle) {
    case UDAT_HOUR_CYCLE_11: return HourCycle::H11;
    case UDAT_HOUR_CYCLE_12: return HourCycle::H12;
    case UDAT_HOUR_CYCLE_23: return HourCycle::H23;
    case UDAT_HOUR_CYCLE_24: return HourCycle::H24;
    }
    return HourCycle::H23;
}

QString languageDisplayName(const QString &languageCode, const QString &localeName)
{
    const ::icu::Locale display(localeName.toUtf8().constData());
    const ::icu::Locale language(languageCode.toUtf8().constData());
    ::icu::UnicodeString text;
    language.getDisplayLanguage(display, text);
    return toQString(text);
}

QString localeLanguage(const QString &localeName)
{
    return QString::fromLatin1(::icu::Locale(localeName.toUtf8().constData()).getLanguage());
}

} // namespace qh::intl
