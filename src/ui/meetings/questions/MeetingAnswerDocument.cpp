#include "ui/meetings/questions/MeetingAnswerDocument.h"

#include "core/StoredJson.h"

#include <QRegularExpression>

#include <algorithm>

namespace qh {

namespace {

// Spaces, tabs and the other space separators; never line breaks, which already split the text.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString visibleAnswerText(const QString &text, bool isAnswering)
{
    if (!isAnswering)
        return text;
    const qsizetype open = text.lastIndexOf(QLatin1String("{{"));
    if (open < 0)
        return text;
    static const QRegularExpression unfinished(QStringLiteral("^\\{\\{(?:S(?:\\d{1,2}\\}?)?)?$"));
    if (unfinished.match(QStringView(text).mid(open)).hasMatch())
        return text.left(open);
    return text;
}

QString MeetingAnswerDocument::citationKey(const LineRef &line, bool groupsByMeeting)
{
    const QString meeting = json::uuidText(line.meetingID);
    return groupsByMeeting ? meeting : meeting + QLatin1Char('/') + line.utteranceID;
}

QChar MeetingAnswerDocument::markerFor(const QString &text)
{
    // One pass marks what occurs, instead of one scan of the text per rejected candidate.
    std::vector<bool> used(0xF8FF - 0xE000 + 1, false);
    for (QChar c : text)
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
            used[c.unicode() - 0xE000] = true;
    const auto free = std::find(used.begin(), used.end(), false);
    if (free == used.end())
        return QChar(0xFFFC);
    return QChar(char16_t(0xE000 + (free - used.begin())));
}

MeetingAnswerDocument::MeetingAnswerDocument(const std::vector<Segment> &segments, bool groupsByMeeting, bool isAnswering,
                                             const Render &render, const LineLookup &line)
{
    QString full;
    for (const Segment &segment : segments)
        full += segment.text;
    marker = markerFor(full);
    qsizetype budget = visibleAnswerText(full, isAnswering).size();

    // The meetings' UUID texts, made once per meeting rather than once per cited line.
    QHash<QUuid, QString> meetingKeys;
    const auto keyOf = [&](const LineRef &ref) {
        auto found = meetingKeys.constFind(ref.meetingID);
        if (found == meetingKeys.cend())
            found = meetingKeys.insert(ref.meetingID, json::uuidText(ref.meetingID));
        return groupsByMeeting ? *found : *found + QLatin1Char('/') + ref.utteranceID;
    };

    std::vector<Paragraph> working(1);
    for (const Segment &segment : segments) {
        const qsizetype take = std::min(segment.text.size(), budget);
        budget -= take;
        const QStringView taken = QStringView(segment.text).left(take);
        if (!taken.contains(QLatin1Char('\n'))) {
            working.back().markdown += taken;
        } else {
            const auto pieces = taken.split(QLatin1Char('\n'));
            working.back().markdown += pieces.first();
            for (qsizetype i = 1; i < pieces.size(); ++i)
                working.push_back(Paragraph{pieces.at(i).toString(), {}, {}});
        }
        if (segment.lines.empty())
            continue;

        // The chips go after the last paragraph that has text so far.
        auto target = std::find_if(working.rbegin(), working.rend(),
                                   [](const Paragraph &p) { return !trimBlanks(p.markdown).isEmpty(); });
        if (target == working.rend())
            continue;
        Paragraph &paragraph = *target;
        const qsizetype index = working.rend() - target - 1;
        for (const LineRef &ref : segment.lines) {
            if (paragraph.citations.size() >= size_t(kMaxChips))
                break;
            const QString key = keyOf(ref);
            if (paragraph.keys.contains(key))
                continue;
            const std::optional<MeetingAskCitedLine> cited = line ? line(ref) : std::nullopt;
            if (!cited)
                continue;
            paragraph.keys.insert(key);
            paragraph.markdown += marker;
            paragraph.citations.push_back(Citation{QString::number(index) + QLatin1Char('/') + key, ref,
                                                   groupsByMeeting ? cited->meetingTitle : std::nullopt, cited->clock,
                                                   cited->preview});
        }
    }

    for (Paragraph &paragraph : working) {
        const QString trimmed = trimBlanks(paragraph.markdown);
        paragraph.markdown = render ? render(trimmed) : trimmed;
        if (!paragraph.markdown.isEmpty())
            paragraphs.push_back(std::move(paragraph));
    }
}

} // namespace qh
