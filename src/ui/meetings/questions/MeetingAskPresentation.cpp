/*
 * Turns an answer, stored as segments with their cited lines, into what a chat shows and copies.
 * Paragraphs are cut first; speaker tokens are then replaced by names and the Markdown is read,
 * the order copyText follows. Failure codes map to translated sentences and to whether a retry is
 * offered, and the coverage counts become short notes. The functions keep no state between calls.
 */
#include "ui/meetings/questions/MeetingAskPresentation.h"

#include "ui/design/controls/QHCountText.h"

#include "ai/AiFailureReason.h"
#include "meetings/questions/MeetingAskSession.h"
#include "ui/meetings/questions/MeetingAnswerMarkdown.h"

#include <QCoreApplication>

#include <algorithm>

namespace qh::MeetingAskPresentation {

namespace {

QString text(const char *source, const char *comment = nullptr)
{
    return QCoreApplication::translate("MeetingAskConversation", source, comment);
}

// Strips spaces and tabs only. Other white space, such as a no-break space, stays and keeps a
// paragraph from counting as blank.
QString trimSpacesAndTabs(const QString &value)
{
    qsizetype begin = 0, end = value.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(value.at(begin)))
        ++begin;
    while (end > begin && blank(value.at(end - 1)))
        --end;
    return value.mid(begin, end - begin);
}

// Appends the lines not yet present, so the order of first appearance is kept and a line cited by
// two segments is listed once.
void addMissing(std::vector<MeetingAskRequestBody::LineRef> &into, const std::vector<MeetingAskRequestBody::LineRef> &lines)
{
    for (const auto &line : lines)
        if (std::find(into.begin(), into.end(), line) == into.end())
            into.push_back(line);
}

} // namespace

QString speakerName(const QString &token, const MeetingAskTurn &turn, const NameLookup &name)
{
    // The lookup may be an empty function, and calling that would throw, hence the check on name.
    // A lookup that finds nothing falls through to the name stored with the turn.
    if (const auto speaker = turn.speakers.constFind(token); speaker != turn.speakers.cend() && name)
        if (const std::optional<QString> found = name(*speaker))
            return *found;
    if (const auto named = turn.names.constFind(token); named != turn.names.cend())
        return *named;
    if (token == QLatin1String("S0"))
        return text("You");
    return text("Someone");
}

QString withSpeakerNames(const QString &value, const MeetingAskTurn &turn, const NameLookup &name)
{
    return MeetingAskSession::replacingSpeakerTokens(value, [&](const QString &token) { return speakerName(token, turn, name); });
}

std::vector<Paragraph> paragraphs(const MeetingAskTurn &turn)
{
    if (turn.segments.empty())
        return {};
    std::vector<Paragraph> working(1);
    for (const MeetingAskTurn::Segment &segment : turn.segments) {
        const QStringList pieces = segment.text.split(QLatin1Char('\n'));
        // split returns at least one piece even for empty text, so first() has something to
        // return. That piece continues the paragraph the previous segment left open.
        working.back().text += pieces.first();
        for (qsizetype i = 1; i < pieces.size(); ++i)
            working.push_back({pieces.at(i), {}});
        // A segment's lines go to the paragraph in which it ends, so this must come after its
        // newlines have been split.
        addMissing(working.back().lines, segment.lines);
    }
    std::vector<Paragraph> kept;
    for (Paragraph &paragraph : working) {
        const QString trimmed = trimSpacesAndTabs(paragraph.text);
        if (!trimmed.isEmpty()) {
            kept.push_back({trimmed, paragraph.lines});
        } else if (!kept.empty()) {
            // A blank paragraph is dropped, but its citations move to the paragraph kept before
            // it. With none kept yet, they are dropped too.
            addMissing(kept.back().lines, paragraph.lines);
        }
    }
    return kept;
}

QString copyText(const MeetingAskTurn &turn, const NameLookup &name)
{
    QStringList out;
    for (const Paragraph &paragraph : paragraphs(turn)) {
        QString plain;
        for (const MeetingAnswerRun &run : answerRuns(withSpeakerNames(paragraph.text, turn, name)))
            plain += run.text;
        out.push_back(plain);
    }
    return out.join(QStringLiteral("\n\n"));
}

// The codes named here are matched before aiFailureReason is asked, so their own sentences win
// over its reason.
QString message(const QString &code)
{
    if (code == QLatin1String("chat_save_failed"))
        return text("Couldn’t save this chat.");
    if (code == QLatin1String("network"))
        return text("The answer didn’t arrive. Check the connection and try again.");
    if (code == QLatin1String("rate_limited") || code == QLatin1String("provider_rate_limited")
        || code == QLatin1String("quota_exceeded"))
        return text("Too many questions for now. Try again in a while.");
    // Which model stands behind the service is not the user's concern, nor always the same.
    if (code == QLatin1String("provider_refused"))
        return text("The AI couldn’t answer this question.");
    if (code == QLatin1String("no_sources"))
        return text("No meeting says anything about this yet.");
    if (code == QLatin1String("too_large"))
        return text("This is too much to ask about at once.");
    if (code == QLatin1String("cancelled"))
        return text("Stopped.");
    if (code == QLatin1String("ask_disabled"))
        return text("Meeting AI is unavailable.");
    // Any other failure of the AI service says what went wrong: a refused certificate or key
    // stays refused however often the user tries.
    if (const QString reason = aiFailureReason(code); !reason.isEmpty())
        return text("The answer couldn’t be written.") + u' ' + reason;
    // Reached by a code that is not matched above and has no reason, an empty reason being the
    // sign for that.
    return text("The answer couldn’t be written. Try again.");
}

// A list of exceptions: a code not named here, even an unknown one, can be retried.
bool isRetryable(const QString &code)
{
    // A question the AI service stopped under twice would only bring it down again.
    return code != QLatin1String("provider_refused") && code != QLatin1String("no_sources") && code != QLatin1String("too_large")
        && code != QLatin1String("ai_service_stopped_again");
}

// The first line is there even when the counts are zero. With 3 of 5 meetings included and no
// lines left out, the result is "Sources from 3 of 5 meetings" and the hint to open another
// meeting.
QStringList coverageLines(const MeetingAskCoverage &coverage)
{
    // The form follows the number of meetings asked about, which fills %1 first.
    QStringList lines{countText(coverage.candidateMeetings,
                                text("Sources from %2 of %1 meeting", "Actual source coverage of a question across one meeting"),
                                text("Sources from %2 of %1 meetings", "Actual source coverage of a question across meetings"))
                          .arg(groupedNumber(coverage.includedMeetings))};
    // Truncated lines count on their own: all candidate lines may be included and the note still
    // appears because some were cut short.
    if (coverage.includedLines < coverage.candidateLines || coverage.truncatedLines > 0)
        lines.push_back(text("Based on selected excerpts, not complete transcripts."));
    if (coverage.includedMeetings < coverage.candidateMeetings)
        lines.push_back(text("Open another meeting to ask about its transcript."));
    return lines;
}

} // namespace qh::MeetingAskPresentation
