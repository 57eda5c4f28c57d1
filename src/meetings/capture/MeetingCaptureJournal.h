#pragma once

// "capture.json" is a record of the meeting folder, which the store reads too (a rebuilt record
// takes its times from it), so its type lives with the records; the capture's own types come
// along for the recorder, recovery and processing that write and read it with them.
#include "meetings/capture/CaptureTypes.h"
#include "meetings/records/MeetingCaptureJournal.h"
