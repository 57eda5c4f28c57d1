#pragma once

#include "meetings/records/MeetingRecord.h"

#include <QString>

#include <optional>

// The least of the meeting-title rules the store relies on: which titles are usable, how long
// they may be, and how the AI notes' title reaches a record. The meeting document owns the full
// rules; these keep the store's repairs sound until it lands.
namespace qh {

// The cleaned title, or none when absent, without a letter, or generic ("Untitled", "Topic 3",
// a meeting code, a UUID, template braces, a link).
std::optional<QString> meetingTitleCandidate(const std::optional<QString> &title);
// At most 72 characters, cut at a word boundary; none when nothing is left.
std::optional<QString> shortenedMeetingTitle(const QString &title);
// True when the title yields a usable, shortened title.
bool isUsableMeetingTitle(const std::optional<QString> &title);

bool meetingRecordNeedsTitle(const MeetingRecord &record);
// Applies the notes' title (the payload's own title or a heading, already extracted) to a record.
void applyNotesTitle(MeetingRecord &record, const std::optional<QString> &notesTitle, bool replacingDetected);

} // namespace qh
