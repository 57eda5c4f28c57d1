#pragma once

#include "meetings/library/MeetingDigestInputs.h"
#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/library/MeetingTextIndex.h"
#include "meetings/records/MeetingRecord.h"

#include <QHash>
#include <QSet>

#include <functional>

#include <optional>
#include <vector>

// Pure builds from one meeting's files: its digest with its tasks, its full-text documents and
// its question lines. They cannot fail: a missing input gives absent fields or empty lists.
namespace qh::library {

struct MeetingFiles {
    MeetingRecord record;
    std::optional<MeetingTranscript> transcript;
    std::optional<NotesDocument> notes;
    MeetingEdits edits;
    std::vector<UserNote> userNotes;
    // Summary corrections that sit on no piece of the notes.
    std::vector<MeetingSummaryCorrection> detachedCorrections;
    // The mentions of corrected pieces, and what anchors an action item in the notes.
    QHash<MeetingSummaryField, std::vector<MeetingMentionSpan>> summaryMentions;
    std::function<std::optional<MeetingSummaryCorrection>(qsizetype index, const QString &text)> actionAnchor;
    std::vector<MeetingPerson> people;
};

struct BuiltMeeting {
    Digest digest;
    std::vector<MeetingTextIndex::Document> documents;
    std::optional<Lines> lines; // none without a transcript
};

BuiltMeeting buildMeeting(const MeetingFiles &files, const std::optional<QString> &userFirstName);

std::vector<TaskItem> makeTasks(const MeetingFiles &files, const SpeakerNames &names);
Lines makeLines(const MeetingTranscript &transcript, const MeetingEdits &edits, const SpeakerNames &names);

// The calendar title, else a title the user, the notes or the calendar gave; trimmed, never empty.
std::optional<QString> knownTitle(const MeetingRecord &record);
// Contacts the meeting refers to: linked speakers and contact mentions (not automatic links).
QSet<QUuid> referencedContacts(const MeetingEdits &edits, const std::vector<UserNote> &userNotes);

} // namespace qh::library
