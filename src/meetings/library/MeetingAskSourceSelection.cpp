#include "meetings/library/MeetingAskSourceSelection.h"

#include "core/Graphemes.h"
#include "core/StoredJson.h"

#include <QSet>

#include <algorithm>

namespace qh {

namespace {

bool removedFromRequests(char32_t c)
{
    return (c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE007F);
}

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString askNormalizedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const char32_t c : text.toUcs4()) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (removedFromRequests(c))
            continue;
        if (pendingSpace)
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString askClipped(const QString &text, qsizetype maxUtf16)
{
    const QString kept = text.left(graphemes::prefixLengthWithinUnits(text, maxUtf16));
    qsizetype start = 0;
    qsizetype stop = kept.size();
    while (start < stop && isHorizontalSpace(kept.at(start)))
        ++start;
    while (stop > start && isHorizontalSpace(kept.at(stop - 1)))
        --stop;
    return kept.mid(start, stop - start);
}

namespace MeetingAskSourceSelection {

Result select(std::vector<MeetingAskRequestBody::Meeting> candidates, int maxMeetings, int maxLines, int maxCharacters)
{
    using Meeting = MeetingAskRequestBody::Meeting;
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
                const auto &line = meeting.lines[cursors[m]++];
                progress = true;
                const MeetingAskRequestBody::SpeakerRef ref{meeting.id, line.speaker};
                if (!line.isUser && !speakers.contains(ref) && speakers.size() >= 31)
                    continue;
                const QString text = askClipped(line.text, 4000);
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
