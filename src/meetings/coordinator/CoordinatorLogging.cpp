/*
 * Defines the coordinator's three logging categories; QtInfoMsg keeps debug messages off unless
 * logging rules enable them.
 */
#include "meetings/coordinator/CoordinatorLogging.h"

Q_LOGGING_CATEGORY(lcMeetingCoordinator, "quillhaven.meetings.coordinator", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingSession, "quillhaven.meetings.coordinator.session", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingWindows, "quillhaven.meetings.coordinator.windows", QtInfoMsg)
