/*
 * Defines the logging category shared by the meeting calendar code.
 */
#include "meetings/calendar/CalendarLogging.h"

Q_LOGGING_CATEGORY(lcMeetingCalendar, "quillhaven.meetings.calendar")
