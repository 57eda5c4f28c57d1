#pragma once

#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/notes/MeetingUserNote.h"
#include "ui/meetings/kit/CitationPills.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

// What the Summary tab lays out, worked out from the notes without any view: the reading time,
// the action items it lists, the time range a topic cites, and the user's notes paired with the
// AI's additions to them. Pure.
namespace SummaryTabModel {

// Words of the gist, overview, topic headings and bullets, action items, decisions and open
// questions, at 230 a minute, rounded half away from zero, at least 1.
int readingMinutes(const MeetingNotesPayload &notes);

// The action items shown under Next Steps: not deleted, and not emptied by a correction.
std::vector<qsizetype> listedActions(const MeetingNotesDocument &document, const std::function<bool(qsizetype)> &isDeleted);

// "03:12" or "03:12–07:40" for a topic whose first and last lines both resolve; none otherwise.
std::optional<QString> topicCitation(const MeetingNotesPayload::Section &section, const MeetingCitedLineLookup &line);

// A topic with an empty heading and nothing but empty bullets and details is not shown.
bool showsTopic(const MeetingNotesPayload::Section &section);

struct YourNote {
    MeetingUserNote note;
    std::optional<MeetingNotesPayload::UserNote> addition;
};
// The user's notes by time (equal times keep their order), each with the first AI addition made
// to it when that one has words. An addition names its note by the note's upper-case identifier.
std::vector<YourNote> yourNotes(const std::vector<MeetingUserNote> &notes, const MeetingNotesPayload &payload);

} // namespace SummaryTabModel

} // namespace qh
