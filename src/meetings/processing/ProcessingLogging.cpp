#include "meetings/processing/ProcessingLogging.h"

Q_LOGGING_CATEGORY(lcMeetingProcessor, "quillhaven.meetings.processing.MeetingProcessor", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingTranscript, "quillhaven.meetings.processing.MeetingTranscript", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingAudio, "quillhaven.meetings.processing.MeetingAudio", QtInfoMsg)
