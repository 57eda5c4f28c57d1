#pragma once

#include <QLoggingCategory>

// One category per component of meeting processing.
Q_DECLARE_LOGGING_CATEGORY(lcMeetingProcessor)
Q_DECLARE_LOGGING_CATEGORY(lcMeetingTranscript)
Q_DECLARE_LOGGING_CATEGORY(lcMeetingAudio)
