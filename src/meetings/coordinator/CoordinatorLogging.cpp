#include "meetings/coordinator/CoordinatorLogging.h"

Q_LOGGING_CATEGORY(lcMeetingCoordinator, "quillhaven.meetings.coordinator.MeetingCoordinator", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingSession, "quillhaven.meetings.coordinator.MeetingSession", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingWindows, "quillhaven.meetings.coordinator.MeetingWindows", QtInfoMsg)
