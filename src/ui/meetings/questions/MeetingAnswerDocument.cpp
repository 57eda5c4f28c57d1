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

bool sameAnswerText(const QString &a, const QString &b)
{
    return (a.isSharedWith(b) && a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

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

namespace {

using Walk = MeetingAnswerDocumentBuilder::Walk;

// The longest unfinished speaker token ("{{S12}") is six characters: a window of eight holds the
// last "{{" whenever what follows it can be held back.
constexpr qsizetype kHeldWindow = 8;

// Adds one segment to the paragraphs: its text up to `budget` characters of the whole answer,
// then its citations after the last paragraph that has text so far.
void walkSegment(Walk &walk, const MeetingAnswerDocument::Segment &segment, qsizetype budget, QChar marker, bool groupsByMeeting,
                 const MeetingAnswerDocument::LineLookup &line)
{
    using Paragraph = MeetingAnswerDocument::Paragraph;
    const qsizetype take = std::clamp<qsizetype>(budget - walk.consumed, 0, segment.text.size());
    walk.consumed += take;
    const QStringView taken = QStringView(segment.text).left(take);
    auto &working = walk.working;
    if (!taken.contains(QLatin1Char('\n'))) {
        working.back().markdown += taken;
    } else {
        const auto pieces = taken.split(QLatin1Char('\n'));
        working.back().markdown += pieces.first();
        for (qsizetype i = 1; i < pieces.size(); ++i)
            working.push_back(Paragraph{pieces.at(i).toString(), {}, {}});
    }
    if (segment.lines.empty())
        return;

    auto target = std::find_if(working.rbegin(), working.rend(), [](const Paragraph &p) {
        return std::any_of(p.markdown.cbegin(), p.markdown.cend(), [](QChar c) { return !isBlank(c); });
    });
    if (target == working.rend())
        return;
    Paragraph &paragraph = *target;
    const qsizetype index = working.rend() - target - 1;
    for (const MeetingAnswerDocument::LineRef &ref : segment.lines) {
        if (paragraph.citations.size() >= MeetingAnswerDocument::kMaxChips)
            break;
        // The meetings' UUID texts, made once per meeting rather than once per cited line.
        auto found = walk.meetingKeys.constFind(ref.meetingID);
        if (found == walk.meetingKeys.cend())
            found = walk.meetingKeys.insert(ref.meetingID, json::uuidText(ref.meetingID));
        const QString key = groupsByMeeting ? *found : *found + QLatin1Char('/') + ref.utteranceID;
        if (paragraph.keys.contains(key))
            continue;
        const std::optional<MeetingAskCitedLine> cited = line ? line(ref) : std::nullopt;
        if (!cited)
            continue;
        paragraph.keys.insert(key);
        paragraph.markdown += marker;
        paragraph.citations.push_back(MeetingAnswerDocument::Citation{QString::number(index) + QLatin1Char('/') + key, ref,
                                                                      groupsByMeeting ? cited->meetingTitle : std::nullopt,
                                                                      cited->clock, cited->preview});
    }
}

bool sameSegment(const MeetingAnswerDocument::Segment &a, const MeetingAnswerDocument::Segment &b)
{
    return sameAnswerText(a.text, b.text) && a.lines == b.lines;
}

} // namespace

MeetingAnswerDocument::MeetingAnswerDocument(const std::vector<Segment> &segments, bool groupsByMeeting, bool isAnswering,
                                             const Render &render, const LineLookup &line)
{
    *this = MeetingAnswerDocumentBuilder().build(segments, groupsByMeeting, isAnswering, render, line);
}

void MeetingAnswerDocumentBuilder::reset()
{
    m_kept.reset();
    m_rendered.clear();
}

MeetingAnswerDocument MeetingAnswerDocumentBuilder::build(const std::vector<Segment> &segments, bool groupsByMeeting,
                                                          bool isAnswering, const MeetingAnswerDocument::Render &render,
                                                          const MeetingAnswerDocument::LineLookup &line)
{
    std::optional<Kept> previous = std::exchange(m_kept, std::nullopt);
    // The last build's walk still holds when every segment it walked is here unchanged, before
    // the last one.
    if (previous
        && (previous->groupsByMeeting != groupsByMeeting || previous->segments.size() >= segments.size()
            || !std::equal(previous->segments.begin(), previous->segments.end(), segments.begin(), sameSegment)))
        previous.reset();
    const size_t from = previous ? previous->segments.size() : 0;
    QString tail;
    for (size_t i = from; i < segments.size(); ++i)
        tail += segments[i].text;
    if (previous && tail.contains(previous->marker))
        return build(segments, groupsByMeeting, isAnswering, render, line);

    MeetingAnswerDocument document;
    qsizetype budget = 0;
    Walk walk;
    if (previous) {
        // Only the answer's last few characters can be held back, and the kept walk took its
        // segments whole: the held-back part must lie after them.
        QString window = tail.right(kHeldWindow);
        for (size_t i = from; window.size() < kHeldWindow && i-- > 0;)
            window.prepend(segments[i].text.right(kHeldWindow - window.size()));
        budget = previous->walk.consumed + tail.size() - (window.size() - visibleAnswerText(window, isAnswering).size());
        if (budget < previous->walk.consumed) {
            m_kept.reset();
            return build(segments, groupsByMeeting, isAnswering, render, line);
        }
        walk = std::move(previous->walk);
        document.marker = previous->marker;
    } else {
        document.marker = MeetingAnswerDocument::markerFor(tail);
        budget = visibleAnswerText(tail, isAnswering).size();
    }

    std::vector<Segment> walked = previous ? std::move(previous->segments) : std::vector<Segment>();
    qsizetype walkedLength = walk.consumed;
    for (size_t i = from; i + 1 < segments.size(); ++i) {
        walkSegment(walk, segments[i], budget, document.marker, groupsByMeeting, line);
        walked.push_back(segments[i]);
        walkedLength += segments[i].text.size();
    }
    if (!segments.empty()) {
        // Everything before the last segment is kept for the next build, when it was taken whole.
        if (walk.consumed == walkedLength)
            m_kept = Kept{std::move(walked), walk, document.marker, groupsByMeeting};
        walkSegment(walk, segments.back(), budget, document.marker, groupsByMeeting, line);
    }

    // Paragraphs keep their index while an answer grows: one whose walked text is that of the same
    // paragraph last time shows what it showed then, without trimming, looking up or rendering.
    std::vector<Rendered> rendered;
    if (render)
        rendered.reserve(walk.working.size());
    for (size_t index = 0; index < walk.working.size(); ++index) {
        MeetingAnswerDocument::Paragraph &paragraph = walk.working[index];
        if (render) {
            QString shown = index < m_rendered.size() && sameAnswerText(m_rendered[index].source, paragraph.markdown)
                                ? m_rendered[index].shown
                                : render(trimBlanks(paragraph.markdown));
            rendered.push_back({paragraph.markdown, shown});
            paragraph.markdown = std::move(shown);
        } else {
            paragraph.markdown = trimBlanks(paragraph.markdown);
        }
        if (!paragraph.markdown.isEmpty())
            document.paragraphs.push_back(std::move(paragraph));
    }
    m_rendered = std::move(rendered);
    return document;
}

} // namespace qh
