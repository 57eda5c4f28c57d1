#pragma once

#include "meetings/document/MeetingSummaryDraft.h"
#include "meetings/records/MeetingSummaryField.h"

#include <memory>
#include <optional>

namespace qh {

class Clock;
class MeetingDocument;
class MeetingStore;
class MeetingSummaryDrafts;
class MeetingsLibrary;

// Where the Summary tab's inline edits come from: the draft of a field of the open meeting,
// reused while one of the same notes still has work, else made against the published notes,
// saved through the store and tracked by the application's registry. A save waits for the
// library's queued task saves (they write the same edits file), is reported to the document
// (its "Couldn't save changes" and the corrected notes) and has the library read the meeting
// again; without a library only the document is told.
struct SummaryEditing {
    MeetingDocument *document = nullptr;
    MeetingSummaryDrafts *drafts = nullptr;
    MeetingStore *store = nullptr;
    Clock *clock = nullptr;
    MeetingsLibrary *library = nullptr;

    // None for a read-only meeting, without notes, or for a field the notes do not have.
    std::shared_ptr<MeetingSummaryDraft> begin(const MeetingSummaryField &field) const;

private:
    // The wording of the library's task made from this action item; none for other fields.
    std::optional<QString> renamedTask(const MeetingSummaryField &field) const;
};

} // namespace qh
