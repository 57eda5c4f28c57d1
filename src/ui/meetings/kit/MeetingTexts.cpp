#include "ui/meetings/kit/MeetingTexts.h"

#include "core/IcuFormat.h"
#include "ui/design/controls/QHCountText.h"
#include "ui/design/controls/QHTimeText.h"

#include <QCoreApplication>

#include <cmath>

namespace qh {

namespace {

const char *const kContext = "MeetingTexts";

QString tr(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate(kContext, text, disambiguation);
}

const QString kWeekdayMonthDay = QStringLiteral("EEEMMMd");
const QString kMonthDay = QStringLiteral("MMMd");

} // namespace

QString MeetingDateFormatStyle::format(const QDateTime &date, const QString &skeleton) const
{
    return intl::formatSkeleton(date, skeleton, locale, timeZone);
}

MeetingDateFormatStyle meetingDateFormatStyle(const QLocale &locale, const QTimeZone &timeZone)
{
    return {locale, timeZone};
}

QString meetingLastTimeCaption(const QDateTime &date, qsizetype openTasks, qsizetype openQuestions, const QLocale &locale,
                               const QTimeZone &timeZone)
{
    const QString count = openTasks > 0 ? countText(openTasks, tr("%1 open task"), tr("%1 open tasks"), locale)
                                        : countText(openQuestions, tr("%1 open question"), tr("%1 open questions"), locale);
    return meetingDateFormatStyle(locale, timeZone).format(date, kMonthDay) + QStringLiteral(" · ") + count;
}

QString meetingDayHeading(const QDateTime &date, const QDateTime &now, const QLocale &locale, const QTimeZone &timeZone)
{
    const MeetingDateFormatStyle style = meetingDateFormatStyle(locale, timeZone);
    const QDate day = date.toTimeZone(timeZone).date();
    const QDate today = now.toTimeZone(timeZone).date();
    const QString monthDay = style.format(date, kMonthDay);
    if (day == today)
        //: A day's heading in Meetings: today and its date
        return tr("Today, %1").arg(monthDay);
    const QDate yesterday = today.addDays(-1);
    if (yesterday.isValid() && day == yesterday)
        //: A day's heading in Meetings: yesterday and its date
        return tr("Yesterday, %1").arg(monthDay);
    return style.format(date, kWeekdayMonthDay);
}

QString meetingTimeText(const QDateTime &date, const QLocale &locale, const QTimeZone &timeZone)
{
    // The application's one clock style, as Home and the tray show it.
    return shortTimeText(date, locale, timeZone);
}

QString meetingTimeRangeText(const QDateTime &start, const QDateTime &end, const QLocale &locale, const QTimeZone &timeZone)
{
    if (end <= start)
        return meetingTimeText(start, locale, timeZone);
    // Across midnight the interval would bring the dates in.
    if (start.toTimeZone(timeZone).date() == end.toTimeZone(timeZone).date()) {
        const QString range = intl::formatSkeletonInterval(start, end, QStringLiteral("jm"), locale, timeZone);
        if (!range.isEmpty())
            return compactDayPeriod(range, locale);
    }
    return meetingTimeText(start, locale, timeZone) + QStringLiteral(" – ") + meetingTimeText(end, locale, timeZone);
}

QString meetingDurationText(double seconds, const QLocale &locale)
{
    double minutes = std::round(seconds / 60.0);
    if (!(minutes >= 1)) // NaN too: a meeting never reads as zero minutes
        minutes = 1;
    const qint64 whole = minutes > 1e12 ? qint64(1e12) : qint64(minutes);
    return intl::shortHoursMinutes(whole / 60, whole % 60, locale);
}

MeetingHourCycle meetingHourCycle(const QLocale &locale)
{
    switch (intl::defaultHourCycle(locale)) {
    case intl::HourCycle::H11: return MeetingHourCycle::H11;
    case intl::HourCycle::H12: return MeetingHourCycle::H12;
    case intl::HourCycle::H23: return MeetingHourCycle::H23;
    case intl::HourCycle::H24: return MeetingHourCycle::H24;
    }
    return MeetingHourCycle::H23;
}

bool meetingHourReadsOne(int hour, MeetingHourCycle cycle)
{
    switch (cycle) {
    case MeetingHourCycle::H11:
    case MeetingHourCycle::H12:
        return hour % 12 == 1;
    case MeetingHourCycle::H23:
    case MeetingHourCycle::H24:
        return hour == 1;
    }
    return hour == 1;
}

std::optional<QString> meetingCountdownText(const QDateTime &start, const QDateTime &end, const QDateTime &now,
                                            const QLocale &locale, const QTimeZone &timeZone,
                                            CountdownTomorrowStyle tomorrow)
{
    if (now >= end)
        return std::nullopt;
    const double lead = double(now.msecsTo(start)) / 1000.0;
    if (lead > 30) {
        const double minutes = std::ceil(lead / 60.0);
        if (minutes <= 59)
            //: An upcoming meeting starts in this many minutes
            return tr("in %1 min").arg(qint64(minutes));
        const qint64 days = now.toTimeZone(timeZone).date().daysTo(start.toTimeZone(timeZone).date());
        if (lead < 43200 || days < 1)
            //: An upcoming meeting starts in this long (hours and minutes)
            return tr("in %1").arg(meetingDurationText(lead, locale));
        if (days == 1) {
            switch (tomorrow) {
            case CountdownTomorrowStyle::Omitted:
                return std::nullopt;
            case CountdownTomorrowStyle::DayOnly:
                //: An upcoming meeting starts tomorrow (its time shows beside it)
                return tr("tomorrow");
            case CountdownTomorrowStyle::WithTime: {
                const QString time = meetingTimeText(start, locale, timeZone);
                const int hour = start.toTimeZone(timeZone).time().hour();
                if (meetingHourReadsOne(hour, meetingHourCycle(locale)))
                    //: An upcoming meeting starts tomorrow at this time, when its hour reads 1 (Spanish: “mañana a la 1:00”)
                    return tr("tomorrow at %1", "meetings.countdown.tomorrowAtOne").arg(time);
                //: An upcoming meeting starts tomorrow at this time (Spanish: “mañana a las 9:00”)
                return tr("tomorrow at %1").arg(time);
            }
            }
        }
        if (days >= 7)
            return meetingDateFormatStyle(locale, timeZone).format(start, kWeekdayMonthDay);
        //: An upcoming meeting starts in this many calendar days (2 to 6)
        return tr("in %1 days").arg(days);
    }
    if (lead > -60)
        //: An upcoming meeting starts within the minute
        return tr("Starting now");
    const double remaining = double(now.msecsTo(end)) / 1000.0;
    if (remaining <= 300)
        //: A meeting in its last five minutes
        return tr("Ending soon");
    //: A meeting in progress has this many minutes left
    return tr("%1 min left").arg(qint64(std::floor(remaining / 60.0)));
}

QString calendarSyncText(const QDateTime &syncedAt, const QDateTime &now, const QLocale &locale)
{
    const double ago = double(syncedAt.msecsTo(now)) / 1000.0;
    QString phrase;
    if (ago < 30) {
        //: Synced a moment ago
        phrase = tr("just now");
    } else {
        // The largest unit that counts at least one, as a numeric phrase ("2 minutes ago").
        const double magnitude = std::abs(ago);
        const double sign = ago > 0 ? -1 : 1;
        struct Step { double seconds; intl::RelativeUnit unit; };
        static constexpr Step steps[] = {
            {365.0 * 86400, intl::RelativeUnit::Year}, {30.0 * 86400, intl::RelativeUnit::Month},
            {7.0 * 86400, intl::RelativeUnit::Week},   {86400, intl::RelativeUnit::Day},
            {3600, intl::RelativeUnit::Hour},          {60, intl::RelativeUnit::Minute},
        };
        intl::RelativeUnit unit = intl::RelativeUnit::Second;
        double count = std::floor(magnitude);
        for (const Step &step : steps) {
            if (magnitude >= step.seconds) {
                unit = step.unit;
                count = std::floor(magnitude / step.seconds);
                break;
            }
        }
        phrase = intl::relativePhrase(sign * count, unit, locale);
    }
    //: When the calendar was last read, e.g. “Synced 2 minutes ago”
    return tr("Synced %1").arg(phrase);
}

QString bulletJoined(const QStringList &parts, bool keepTogether)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        kept << (keepTogether ? QString(part).replace(QChar(0x0020), QChar(0x00A0)) : part);
    }
    return kept.join(keepTogether ? QStringLiteral("\u00A0\u2022 ") : QStringLiteral(" \u2022 "));
}

} // namespace qh
