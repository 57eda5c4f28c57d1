#include "meetings/detection/DetectionLogging.h"

Q_LOGGING_CATEGORY(lcMeetingDetection, "quillhaven.meetings.detection")
