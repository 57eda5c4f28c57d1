#include "ui/meetings/questions/AskPageModel.h"

#include "core/Graphemes.h"
#include "core/IcuFormat.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "ui/meetings/questions/AskComposerModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace qh::AskPageModel {

namespace {

QString pageText(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("AskPageView", text, comment);
}

} // namespace

ComposerState composerState(bool notesWithAI, bool hasClient)
{
    if (!notesWithAI)
        return {pageText("Turn on AI notes in Settings to ask about your meetings."), false};
    return {pageText("Ask anything about your meetings, or type / for skills", "The questions page's field"), hasClient};
}

std::optional<QString> plainQuestion(const QString &text, bool isAnswering, bool enabled)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || isAnswering || AskComposerModel::isBareCommand(trimmed) || !enabled)
        return std::nullopt;
    return trimmed;
}

std::vector<MeetingAskSkill> suggestions(const std::vector<MeetingAskSkill> &builtIns)
{
    return {builtIns.begin(), builtIns.begin() + std::min<size_t>(3, builtIns.size())};
}

std::optional<QString> speakerName(const std::vector<MeetingAskTurn> &turns, const MeetingAskRequestBody::SpeakerRef &ref)
{
    for (const MeetingAskTurn &turn : turns)
        for (auto it = turn.speakers.cbegin(); it != turn.speakers.cend(); ++it)
            if (it.value() == ref) {
                if (const auto name = turn.names.constFind(it.key()); name != turn.names.cend())
                    return *name;
                break; // the first match decides for this turn
            }
    return std::nullopt;
}

std::optional<MeetingAskCitedLine> citedLine(const std::vector<MeetingAskTurn> &turns, const MeetingAskRequestBody::LineRef &ref,
                                             const std::vector<MeetingStore::IndexEntry> &entries, const QLocale &locale,
                                             const QTimeZone &zone)
{
    const QString key = MeetingAskTurn::citedKey(ref);
    const auto turn = std::find_if(turns.rbegin(), turns.rend(), [&](const MeetingAskTurn &t) { return t.cited.contains(key); });
    if (turn == turns.rend())
        return std::nullopt;
    const MeetingAskTurn::CitedLine &line = turn->cited.value(key);
    const auto meeting = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.id == ref.meetingID; });

    QString clock = MeetingMarkdownExporter::timestamp(std::isfinite(line.start) ? std::max(0.0, line.start) : 0);
    if (meeting != entries.end())
        // The locale orders and punctuates the month and day ("Mar 3", "3. März").
        clock = intl::formatSkeleton(meeting->startedAt, QStringLiteral("MMMd"), locale, zone) + QStringLiteral(" · ") + clock;

    QString name = pageText("Someone");
    for (auto it = turn->speakers.cbegin(); it != turn->speakers.cend(); ++it)
        if (it.value() == MeetingAskRequestBody::SpeakerRef{ref.meetingID, line.speaker}) {
            if (const auto found = turn->names.constFind(it.key()); found != turn->names.cend())
                name = *found;
            break;
        }
    const QString words = graphemes::truncated(line.text, 140);
    const QString preview = name + QStringLiteral(": ") + MeetingMarkdownExporter::quoted(words, std::nullopt);

    std::optional<QString> title;
    if (meeting != entries.end())
        title = meeting->title && !meeting->title->isEmpty() ? *meeting->title : pageText("Untitled meeting");
    return MeetingAskCitedLine{clock, preview, title};
}

} // namespace qh::AskPageModel
