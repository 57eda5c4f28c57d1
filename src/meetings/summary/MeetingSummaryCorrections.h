#pragma once

#include "meetings/records/MeetingNotesDocument.h"

namespace qh {

namespace MeetingSummaryCorrections {

// A copy of `document` with the user's corrections and task edits in place and its
// presentation saying what was put where. Pure; applying the same edits twice gives equal results.
MeetingNotesDocument applyingCorrections(const MeetingNotesDocument &document, const MeetingEdits &edits);

} // namespace MeetingSummaryCorrections

} // namespace qh
