#include "meetings/capture/CaptureLogging.h"

Q_LOGGING_CATEGORY(lcMeetingRecorder, "quillhaven.meetings.capture.MeetingRecorder", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingSystemAudio, "quillhaven.meetings.capture.MeetingSystemAudio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSystemAudioPermission, "quillhaven.meetings.capture.SystemAudioPermission", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingCaptureRecovery, "quillhaven.meetings.capture.MeetingCaptureRecovery", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingSegmentation, "quillhaven.meetings.capture.MeetingSegmentation", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingTranscription, "quillhaven.meetings.capture.MeetingTranscription", QtInfoMsg)
