/*
 * Declares the logging categories shared by sources that log coordinator work.
 */
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMeetingCoordinator)
Q_DECLARE_LOGGING_CATEGORY(lcMeetingSession)
Q_DECLARE_LOGGING_CATEGORY(lcMeetingWindows)
