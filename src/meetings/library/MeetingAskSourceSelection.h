#pragma once

#include "meetings/library/MeetingAskRecords.h"

#include <QString>

#include <vector>

namespace qh {

// Text rules of AI requests, the notes request's own: tabs and line breaks to spaces, invisible
// and control characters removed, runs of spaces collapsed; and a cut to whole characters within
// a UTF-16 budget.
QString askNormalizedText(const QString &text);
QString askClipped(const QString &text, qsizetype maxUtf16);

// Which meetings and lines of an overview question fit one request: newest meetings first, one
// line from each in turn (each meeting from its beginning), at most 31 other speakers, long lines
// shortened. Pure.
namespace MeetingAskSourceSelection {
struct Result {
    std::vector<MeetingAskRequestBody::Meeting> meetings; // oldest first
    MeetingAskCoverage coverage;
};
Result select(std::vector<MeetingAskRequestBody::Meeting> candidates, int maxMeetings, int maxLines, int maxCharacters);
} // namespace MeetingAskSourceSelection

} // namespace qh
