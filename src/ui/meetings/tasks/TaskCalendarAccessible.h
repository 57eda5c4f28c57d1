#pragma once

#include <QDate>
#include <QString>

class QAccessibleInterface;

namespace qh {

class TaskMonthCalendar;

// The month calendar as assistive technology reads it: a table named "Date" whose value is the
// chosen day, with the six weeks as rows, the weekdays as its columns' headers, and a cell for
// each day on show, named by its whole date (", today" for today), selected when chosen, and
// pressed to choose it. While the calendar has the keyboard, the chosen day's cell has the
// focus and moves with it. The days are drawn, not widgets; their cells live as long as the
// calendar.
namespace task_calendar_access {

void install();
// What a day's cell is called: "Thursday, April 2, 2026", and ", today" after today's.
QString dayName(const QDate &day, const QDate &today, const QLocale &locale);
// Tells assistive technology that the chosen day moved (its cell takes the focus while the
// calendar has it) or that the month on show changed under it.
void chosenDayChanged(TaskMonthCalendar *calendar);
void shownMonthChanged(TaskMonthCalendar *calendar);

} // namespace task_calendar_access

} // namespace qh
