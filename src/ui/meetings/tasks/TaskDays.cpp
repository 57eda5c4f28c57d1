/*
 * Turns due dates into day strings, short labels and the quick choices offered for a task. Moments
 * are first converted to the given time zone and then compared as calendar days, so the zone
 * decides what counts as today. TaskDueLabel::of() weighs a task's parsed day against the words
 * spoken in the meeting and picks the label's text and state, which helpText() then turns into a
 * hint.
 */
#include "ui/meetings/tasks/TaskDays.h"

#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "core/IcuFormat.h"

#include <QCoreApplication>
#include <QHash>

namespace qh {

namespace {

// Monday in the numbering of weekdayFromSunday(), where Sunday is 1; Qt's own number for it is 1.
constexpr int kMondayFromSunday = 2;

QString tasksText(const char *text)
{
    return QCoreApplication::translate("MyTasks", text);
}

} // namespace

// An invalid date has weekday 0 and comes out as 1, like Sunday, so taskDayChoices() checks
// validity first.
int weekdayFromSunday(const QDate &date)
{
    // Monday (1) becomes 2, ..., Saturday (6) becomes 7, Sunday (7) becomes 1.
    return date.dayOfWeek() % 7 + 1;
}

QString taskDayString(const QDate &day)
{
    // An invalid day keeps the same ten-character shape instead of giving an empty string.
    if (!day.isValid())
        return QStringLiteral("0000-00-00");
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString taskDayString(const QDateTime &moment, const QTimeZone &zone)
{
    return taskDayString(moment.toTimeZone(zone).date());
}

std::optional<QDateTime> parseTaskDay(const QString &day, const QTimeZone &zone)
{
    return MeetingNotesPayload::ActionItem::parseDueDate(day, zone);
}

QString relativeDayText(const QDateTime &day, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    // 23:30 UTC on April 2 is already April 3 in a zone two hours ahead.
    const QDate date = day.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (date == today)
        //: A task is due today
        return tasksText("Today");
    if (date == today.addDays(1))
        //: A task is due tomorrow
        return tasksText("Tomorrow");
    if (date == today.addDays(-1))
        //: A task was due yesterday
        return tasksText("Yesterday");
    const QString skeleton = date.year() == today.year() ? QStringLiteral("EEEMMMd") : QStringLiteral("yEEEMMMd");
    // A list shows the same few days over and over; ICU's pattern generator is slow to make.
    static QHash<QString, QString> cache;
    // The three relative words have returned by now, so the text depends only on the locale, the
    // skeleton and the date, and an entry does not go stale when the day changes.
    const QString key = locale.name() + u'|' + skeleton + u'|' + date.toString(Qt::ISODate);
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    if (cache.size() > 512)
        cache.clear();
    // Noon in UTC, formatted in UTC, so no zone shift can move the text to a neighbouring day.
    const QString text = intl::formatSkeleton(QDateTime(date, QTime(12, 0), QTimeZone::utc()), skeleton, locale, QTimeZone::utc());
    cache.insert(key, text);
    return text;
}

std::optional<TaskDueLabel> TaskDueLabel::of(const library::TaskItem &task, const QDateTime &now, const QTimeZone &zone,
                                             const QLocale &locale)
{
    std::optional<QString> phrase;
    if (task.due) {
        const QString trimmed = task.due->trimmed();
        // A phrase of nothing but spaces counts as none.
        if (!trimmed.isEmpty())
            phrase = trimmed;
    }
    const std::optional<QDateTime> day = task.dueDay ? parseTaskDay(*task.dueDay, zone) : std::nullopt;
    if (day) {
        TaskDueLabel label;
        label.text = relativeDayText(*day, now, zone, locale);
        // A day the user set replaces what was said, and it skips the check against the meeting's
        // date.
        if (task.dueSetByUser) {
            phrase.reset();
        } else if (task.meetingStartedAt.isValid() && day->date() < task.meetingStartedAt.toTimeZone(zone).date()) {
            // Returns before the overdue test: for a meeting on April 10, a day heard as April 8
            // asks to be checked and is not called overdue.
            label.state = State::check;
            label.said = phrase;
            return label;
        }
        const QDate today = now.toTimeZone(zone).date();
        // A task due today is still upcoming, and a finished one is never overdue.
        label.state = !task.isDone && day->date() < today ? State::overdue : State::upcoming;
        label.said = phrase;
        return label;
    }
    if (phrase) {
        const QString language = QLocale::languageToCode(locale.language());
        const std::optional<QString> identifier = locale.language() == QLocale::C || language.isEmpty()
                                                      ? std::nullopt
                                                      : std::optional<QString>(language);
        // With no usable day the spoken words become the label themselves, so said stays empty and
        // helpText() offers "Set Date".
        return TaskDueLabel{MeetingMarkdownExporter::quoted(*phrase, identifier), State::said, std::nullopt};
    }
    return std::nullopt;
}

QString TaskDueLabel::helpText() const
{
    const bool check = state == State::check;
    if (said) {
        if (check)
            return QCoreApplication::translate("MyTasks", "Said “%1”, which falls before the meeting. Click to set the day.")
                .arg(*said);
        return QCoreApplication::translate("MyTasks", "Said “%1”. Click to change.").arg(*said);
    }
    if (check)
        return tasksText("This day falls before the meeting. Click to set the day.");
    return tasksText("Set Date");
}

TaskDayChoices taskDayChoices(const QDateTime &now, const QTimeZone &zone)
{
    const QDate today = now.toTimeZone(zone).date();
    // At the very end of the date range there is no next day, so today stands in.
    const QDate tomorrow = today.addDays(1).isValid() ? today.addDays(1) : today;
    QDate nextWeek = tomorrow;
    // Finds the first Monday after today: from Thursday, April 2, 2026 it is April 6, from a
    // Sunday it is the same day as tomorrow, and from a Monday it is a full week on.
    for (int step = 1; step <= 7; ++step) {
        const QDate candidate = today.addDays(step);
        if (candidate.isValid() && weekdayFromSunday(candidate) == kMondayFromSunday) {
            nextWeek = candidate;
            break;
        }
    }
    return {taskDayString(today), taskDayString(tomorrow), taskDayString(nextWeek)};
}

} // namespace qh
