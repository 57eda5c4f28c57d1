#pragma once

#include "meetings/library/MeetingLibraryRecords.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace qh {

// Days of tasks: the "YYYY-MM-DD" strings of `dueDay`, the short text a day reads as, the label
// a task row shows for its day and the quick days of the day menus. The calendar is the
// Gregorian one in `zone`.

// The weekday numbered from Sunday = 1 to Saturday = 7 (QDate counts Monday = 1 to Sunday = 7).
int weekdayFromSunday(const QDate &date);

// The day of `moment` in `zone` as "YYYY-MM-DD".
QString taskDayString(const QDateTime &moment, const QTimeZone &zone);
QString taskDayString(const QDate &day);
// The start of the day a day string names, or none when it does not read as one.
std::optional<QDateTime> parseTaskDay(const QString &day, const QTimeZone &zone);

// "Today", "Tomorrow", "Yesterday", else the abbreviated weekday, month and day in the locale's
// arrangement, with the year when it is not the year of `now`.
QString relativeDayText(const QDateTime &day, const QDateTime &now, const QTimeZone &zone, const QLocale &locale);

// What a task row shows for the task's day.
struct TaskDueLabel {
    enum class State { upcoming, overdue, check, said };

    QString text;
    State state = State::upcoming;
    std::optional<QString> said;

    friend bool operator==(const TaskDueLabel &, const TaskDueLabel &) = default;

    // None when the task has neither a usable day nor a phrase.
    static std::optional<TaskDueLabel> of(const library::TaskItem &task, const QDateTime &now, const QTimeZone &zone,
                                          const QLocale &locale);
    QString helpText() const;
};

// The quick days of the day menus: today, tomorrow and the next Monday after today.
struct TaskDayChoices {
    QString today;
    QString tomorrow;
    QString nextWeek;
};
TaskDayChoices taskDayChoices(const QDateTime &now, const QTimeZone &zone);

} // namespace qh
