#include "meetings/calendar/NextMeetingPreferences.h"

#include "moc_NextMeetingPreferences.cpp"
