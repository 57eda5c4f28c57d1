#pragma once

#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDraft.h"
#include "meetings/document/MeetingTaskCarryOver.h"
#include "meetings/library/MeetingLibraryIndex.h"
#include "meetings/records/MeetingSummaryField.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

class MeetingStore;

// Connects the meeting document, its summary drafts and the task carry-over to the summary
// engine: editable pieces and their texts, corrections recorded against the notes the user saw
// and found again on regenerated notes, and prose that keeps speaker placeholders. The document
// names a summary piece by a text key: the piece's structured address as compact JSON.
namespace MeetingSummaryWiring {

QString fieldKey(const MeetingSummaryField &field);
// None for a key that is no summary address.
std::optional<MeetingSummaryField> field(const QString &key);
// The display runs of a summary piece, as the document gives them for its key, read from the
// address itself: a summary of many rows asks for each, and going through the key would parse it
// back for every question.
std::vector<MeetingMentionRun> runs(const MeetingNotesDocument &notes, const MeetingSpeakerNames &names, const MeetingSummaryField &field);

MeetingDocument::Hooks documentHooks();
// `name` shows a speaker placeholder ("{{S2}}") under the meeting's current names.
MeetingSummaryDraft::Fields draftFields(std::function<QString(const QString &placeholder)> name);
// A draft's save through the store: the edit is recorded against the notes it began on.
MeetingSummaryDraft::SaveFunction draftSave(MeetingStore &store, const QUuid &meeting);
MeetingTaskCarryOver::Anchors taskAnchors();
// Stored notes with the summary corrections applied, and those that found no place; notes it
// cannot read stay as stored.
MeetingLibraryIndex::CorrectNotes correctedNotes();

} // namespace MeetingSummaryWiring
} // namespace qh
