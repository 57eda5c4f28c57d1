#pragma once

#include <QLoggingCategory>

// One category per component of meeting capture, under the library's own prefix.
Q_DECLARE_LOGGING_CATEGORY(lcMeetingRecorder)
Q_DECLARE_LOGGING_CATEGORY(lcMeetingSystemAudio)
Q_DECLARE_LOGGING_CATEGORY(lcSystemAudioPermission)
Q_DECLARE_LOGGING_CATEGORY(lcMeetingCaptureRecovery)
Q_DECLARE_LOGGING_CATEGORY(lcMeetingSegmentation)
Q_DECLARE_LOGGING_CATEGORY(lcMeetingTranscription)
