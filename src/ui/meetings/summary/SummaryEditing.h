#pragma once

#include "meetings/document/MeetingSummaryDraft.h"
#include "meetings/records/MeetingSummaryField.h"

#include <memory>

namespace qh {

class Clock;
class MeetingDocument;
class MeetingStore;
class MeetingSummaryDrafts;

// Where the Summary tab's inline edits come from: the draft of a field of the open meeting,
// reused while one of the same notes still has work, else made against the published notes,
// saved through the store and tracked by the application's registry.
struct SummaryEditing {
    MeetingDocument *document = nullptr;
    MeetingSummaryDrafts *drafts = nullptr;
    MeetingStore *store = nullptr;
    Clock *clock = nullptr;

    // None for a read-only meeting, without notes, or for a field the notes do not have.
    std::shared_ptr<MeetingSummaryDraft> begin(const MeetingSummaryField &field) const;
};

} // namespace qh
