/*
 * Defines the logging categories of meeting capture in one place; with QtInfoMsg as the threshold,
 * info messages and anything more severe are on by default while debug output stays off.
 */
#include "meetings/capture/CaptureLogging.h"

Q_LOGGING_CATEGORY(lcMeetingRecorder, "quillhaven.meetings.capture", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingSystemAudio, "quillhaven.meetings.capture.systemaudio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSystemAudioPermission, "quillhaven.meetings.capture.permission", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingCaptureRecovery, "quillhaven.meetings.capture.recovery", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingSegmentation, "quillhaven.meetings.capture.segmentation", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingTranscription, "quillhaven.meetings.capture.transcription", QtInfoMsg)
