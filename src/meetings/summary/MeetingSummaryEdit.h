#pragma once

#include "core/Result.h"
#include "meetings/summary/MeetingSummaryAnchoring.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace qh {

class MeetingStore;

// Saving one edit of a summary piece: which change of the meeting's edits it makes, against
// notes that may have been regenerated or saved over since the edit began.
namespace MeetingSummaryEdit {

using Mentions = std::optional<std::vector<MeetingMentionSpan>>;

// Records the edit of `field` (an address in `shown`) in `edits`. `stored` is the notes as just
// read, without corrections; `base` the piece's text when the edit began. On failure `edits` is
// left as it came; an edit already in place changes nothing.
Result<void, MeetingSummarySaveError> recordEdit(const MeetingNotesDocument &stored, const MeetingSummaryField &field,
                                                 const QString &text, const Mentions &mentions, const QString &base,
                                                 const MeetingNotesDocument &shown, MeetingEdits &edits, const QDateTime &now);

// Whether `task` stands for action item `index` of `shown`.
bool isFromAction(const MeetingUserTask &task, qint64 index, const MeetingSummaryCorrection &correction,
                  const MeetingNotesDocument &shown);

// The whole save on the store's executor: reads notes and edits afresh, records the edit, writes
// the edits only when they changed and gives the stored notes with the new edits applied.
struct SaveFailure {
    enum class Kind { Conflict, Unavailable, ReadOnly, Storage };
    Kind kind = Kind::Storage;
    Error error; // for Storage
};
Result<MeetingNotesDocument, SaveFailure> save(MeetingStore &store, const QUuid &meeting, const MeetingSummaryField &field,
                                               const QString &text, const Mentions &mentions, const QString &base,
                                               const MeetingNotesDocument &shown);

} // namespace MeetingSummaryEdit

} // namespace qh
