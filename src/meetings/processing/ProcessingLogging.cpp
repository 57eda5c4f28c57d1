/*
 * Defines the log categories of meeting processing, each enabled from info level upward by
 * default.
 */
#include "meetings/processing/ProcessingLogging.h"

Q_LOGGING_CATEGORY(lcMeetingProcessor, "quillhaven.meetings.processing", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingTranscript, "quillhaven.meetings.processing.transcript", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeetingAudio, "quillhaven.meetings.processing.audio", QtInfoMsg)
