#pragma once

#include "meetings/records/MeetingRecord.h"

#include <QString>
#include <QStringList>

#include <optional>

// Which meeting titles are real titles and which are generic ("Untitled", "Topic 3", a meeting
// code, a UUID, template braces, a link), how a title is cleaned and shortened, how one comes
// from the AI notes and which one a record keeps. Pure functions.
namespace qh::MeetingTitleRules {

// The 17 generic phrases, compared with a candidate folded for case and accents.
const QStringList &genericTitles();

// The cleaned candidate (white space collapsed, quote and heading marks trimmed), or none when
// it is missing or generic.
std::optional<QString> meaningfulTitle(const std::optional<QString> &candidate);
// At most 6 words and 72 UTF-16 units, cut back to a whole word; none when nothing remains.
std::optional<QString> clippedTitle(const QString &title);
// A title from the notes' own title, else the first usable section heading.
std::optional<QString> titleFromNotes(const QString &notesTitle, const QStringList &sectionHeadings);

bool needsTitle(const MeetingRecord &record);
// Takes the calendar title, else `notesTitle` (from titleFromNotes), when the record needs a
// title, or when forced and its title was only detected.
void adoptTitle(MeetingRecord &record, const std::optional<QString> &notesTitle, bool force);
// The calendar title first, else a title the calendar, the notes or the user gave.
std::optional<QString> knownTitle(const MeetingRecord &record);

} // namespace qh::MeetingTitleRules

namespace qh {

// The names the store has always called these rules by.
inline std::optional<QString> meetingTitleCandidate(const std::optional<QString> &title)
{
    return MeetingTitleRules::meaningfulTitle(title);
}
inline std::optional<QString> shortenedMeetingTitle(const QString &title)
{
    return MeetingTitleRules::clippedTitle(title);
}
inline bool isUsableMeetingTitle(const std::optional<QString> &title)
{
    const auto meaningful = MeetingTitleRules::meaningfulTitle(title);
    return meaningful && MeetingTitleRules::clippedTitle(*meaningful);
}
inline bool meetingRecordNeedsTitle(const MeetingRecord &record)
{
    return MeetingTitleRules::needsTitle(record);
}
inline void applyNotesTitle(MeetingRecord &record, const std::optional<QString> &notesTitle, bool replacingDetected)
{
    MeetingTitleRules::adoptTitle(record, notesTitle, replacingDetected);
}

} // namespace qh
