/*
 * Fits lines from many meetings into one question under limits on meetings, lines and UTF-16
 * length. select() orders and normalizes the candidates, deals out one line per meeting per round,
 * then drops meetings that got none and returns the rest in time order. Coverage is counted on the
 * way: candidate totals include meetings beyond the meeting limit, but not those without any text.
 */
#include "meetings/library/MeetingAskSourceSelection.h"

#include "core/StoredJson.h"
#include "meetings/notes/MeetingNotesRequestBody.h"

#include <QSet>

#include <algorithm>

namespace qh {

// The question requests share the notes request's text rules, so a line reads the same in both.
QString askNormalizedText(const QString &text)
{
    return MeetingNotesRequestBody::normalizedText(text);
}

QString askClipped(const QString &text, qsizetype maxUtf16)
{
    return MeetingNotesRequestBody::clipped(text, maxUtf16);
}

namespace MeetingAskSourceSelection {

Result select(std::vector<MeetingAskRequestBody::Meeting> candidates, int maxMeetings, int maxLines, int maxCharacters)
{
    using Meeting = MeetingAskRequestBody::Meeting;
    // Meetings with the same start are ordered by id text, so the choice does not depend on the
    // order in which they arrive.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Meeting &a, const Meeting &b) {
        if (a.startedAt != b.startedAt)
            return a.startedAt > b.startedAt;
        return json::uuidText(a.id) < json::uuidText(b.id);
    });
    std::vector<Meeting> prepared;
    Result result;
    for (Meeting &meeting : candidates) {
        std::stable_sort(meeting.lines.begin(), meeting.lines.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
        std::vector<MeetingAskRequestBody::Line> lines;
        for (auto &line : meeting.lines) {
            line.text = askNormalizedText(line.text);
            if (!line.text.isEmpty())
                lines.push_back(std::move(line));
        }
        if (lines.empty())
            continue;
        meeting.lines = std::move(lines);
        result.coverage.candidateMeetings += 1;
        result.coverage.candidateLines += qint64(meeting.lines.size());
        prepared.push_back(std::move(meeting));
    }
    // A negative limit is raised to 0 before the cast; cast directly, it would wrap to a huge
    // size_t and select everything.
    const size_t selected = std::min(prepared.size(), size_t(std::max(0, maxMeetings)));
    std::vector<size_t> cursors(selected, 0);
    std::vector<std::vector<MeetingAskRequestBody::Line>> included(selected);
    qint64 lines = 0;
    qint64 characters = 0;
    QSet<MeetingAskRequestBody::SpeakerRef> speakers;
    if (maxLines >= 1 && maxCharacters >= 1) {
        bool progress = true;
        while (progress && lines < maxLines && characters < maxCharacters) {
            progress = false;
            for (size_t m = 0; m < selected; ++m) {
                const Meeting &meeting = prepared[m];
                if (lines >= maxLines || cursors[m] >= meeting.lines.size())
                    continue;
                // The cursor moves on even if the line is refused below, so no line is tried twice
                // and the rounds end once the cursors run out.
                const auto &line = meeting.lines[cursors[m]++];
                progress = true;
                const MeetingAskRequestBody::SpeakerRef ref{meeting.id, line.speaker};
                // Speakers count per meeting, so the same id in two meetings takes two places. At
                // the cap, the user and speakers already counted still get lines.
                if (!line.isUser && !speakers.contains(ref) && speakers.size() >= 31)
                    continue;
                const QString text = askClipped(line.text, 4000);
                // A line that does not fit is skipped without ending the search: with 100 units
                // left, a 150-unit line is passed over and a later 80-unit line still goes in.
                if (characters + text.size() > maxCharacters)
                    continue;
                if (!line.isUser)
                    speakers.insert(ref);
                if (text.size() < line.text.size())
                    result.coverage.truncatedLines += 1;
                auto kept = line;
                kept.text = text;
                included[m].push_back(std::move(kept));
                lines += 1;
                characters += text.size();
            }
        }
    }
    for (size_t m = 0; m < selected; ++m) {
        if (included[m].empty())
            continue;
        Meeting meeting = prepared[m];
        meeting.lines = std::move(included[m]);
        result.meetings.push_back(std::move(meeting));
    }
    std::stable_sort(result.meetings.begin(), result.meetings.end(), [](const Meeting &a, const Meeting &b) { return a.startedAt < b.startedAt; });
    result.coverage.includedMeetings = qint64(result.meetings.size());
    result.coverage.includedLines = lines;
    return result;
}

} // namespace MeetingAskSourceSelection

} // namespace qh
