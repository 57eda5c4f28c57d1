#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace qh {

// The short date, time, length and countdown texts of the meetings pages. Stateless and pure:
// the locale, the zone and "now" are always arguments, so the same inputs give the same text.
// Days are the zone's calendar days (Gregorian). Any thread.

// The locale and zone every meeting date text is formatted with; skeletons name the fields.
struct MeetingDateFormatStyle {
    QLocale locale;
    QTimeZone timeZone;

    QString format(const QDateTime &date, const QString &skeleton) const;
};
MeetingDateFormatStyle meetingDateFormatStyle(const QLocale &locale, const QTimeZone &timeZone);

// The caption of a last-time recap, the one text its card and the notepad show: "Mar 5 · 2 open
// tasks"; questions are counted only when no task is open.
QString meetingLastTimeCaption(const QDateTime &date, qsizetype openTasks, qsizetype openQuestions, const QLocale &locale,
                               const QTimeZone &timeZone);

// "Today, Jan 5", "Yesterday, Jan 4", else "Sat, Jan 3" (later days too).
QString meetingDayHeading(const QDateTime &date, const QDateTime &now, const QLocale &locale, const QTimeZone &timeZone);

// The short time of day with a compact day period ("9:30am"; "09:30" in 24-hour locales).
QString meetingTimeText(const QDateTime &date, const QLocale &locale, const QTimeZone &timeZone);

// A meeting's start to its end without the date: one interval within a day, the day period once
// ("9:00 – 10:30am"); across midnight the two times; without a length the start alone.
QString meetingTimeRangeText(const QDateTime &start, const QDateTime &end, const QLocale &locale, const QTimeZone &timeZone);

// Whole minutes (halves away from zero, never below one) in hours and minutes: "1 hr, 5 min".
QString meetingDurationText(double seconds, const QLocale &locale);

// How a start on the next calendar day is told: with its time, as "tomorrow" alone (the caller
// shows the time beside it), or not at all.
enum class CountdownTomorrowStyle { WithTime, DayOnly, Omitted };

// "in 5 min", "in 1 hr, 5 min", "tomorrow at 9:00am", "in 3 days", "Mon, Jan 12",
// "Starting now", "12 min left", "Ending soon"; nothing once the meeting has ended.
std::optional<QString> meetingCountdownText(const QDateTime &start, const QDateTime &end, const QDateTime &now,
                                            const QLocale &locale, const QTimeZone &timeZone,
                                            CountdownTomorrowStyle tomorrow);

// "Synced just now" within 30 seconds, else "Synced 2 minutes ago".
QString calendarSyncText(const QDateTime &syncedAt, const QDateTime &now, const QLocale &locale);

// Non-empty parts joined with " • ". With keepTogether the spaces inside each part become
// no-break spaces and the joiner is U+00A0 U+2022 U+0020, so lines break only after a bullet.
QString bulletJoined(const QStringList &parts, bool keepTogether);

// Whether an hour (0-23) reads "1" on a clock of the given cycle; the "one o'clock" wording of
// some languages hangs on it.
enum class MeetingHourCycle { H11, H12, H23, H24 };
bool meetingHourReadsOne(int hour, MeetingHourCycle cycle);
MeetingHourCycle meetingHourCycle(const QLocale &locale);

} // namespace qh
