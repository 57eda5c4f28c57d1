// The sources of a question about the whole library: relevance around search hits and earlier
// lines, with a fallback to the lines the latest notes cite, or an overview within a budget.
#include "meetings/library/MeetingAskSourceSelection.h"
#include "meetings/library/MeetingLibraryIndex.h"

#include <algorithm>

namespace qh {

using namespace qh::library;
using Meeting = MeetingAskRequestBody::Meeting;

namespace {

// At most 20 meetings are passed on by either strategy. 60 is the number of search hits asked for,
// not of lines taken. The last three shape the fallback: below 15 lines, up to 5 meetings offer up
// to 8 lines each.
constexpr int kMaxMeetings = 20;
constexpr int kSearchHits = 60;
constexpr int kFallbackBelow = 15;
constexpr int kFallbackMeetings = 5;
constexpr int kNotedLinesPerMeeting = 8;

bool inRange(const MeetingAskContext &context, const QDateTime &date)
{
    // Without a range any date passes; with one, both ends belong to it.
    return !context.range || (context.range->first <= date && date <= context.range->second);
}

} // namespace

// Names are looked up within each meeting and keyed by meeting and speaker together, so the same
// speaker value in two meetings can carry two names. A speaker without a known name gets no entry.
QHash<MeetingAskRequestBody::SpeakerRef, QString> MeetingLibraryIndex::speakerNames(const std::vector<Meeting> &meetings) const
{
    QHash<MeetingAskRequestBody::SpeakerRef, QString> names;
    for (const Meeting &meeting : meetings) {
        const auto lines = m_lines.constFind(meeting.id);
        if (lines == m_lines.cend())
            continue;
        for (const auto &line : meeting.lines) {
            if (const auto name = lines->names.constFind(line.speaker); name != lines->names.cend())
                names.insert({meeting.id, line.speaker}, *name);
        }
    }
    return names;
}

MeetingAskSources MeetingLibraryIndex::askSources(const QString &question, const std::vector<MeetingAskRequestBody::LineRef> &earlier,
                                                  const MeetingAskContext &context, const QDateTime &now) const
{
    // Any strategy but Overview goes by relevance, with room for 40 lines.
    if (context.strategy != MeetingAskContext::Strategy::Overview)
        return relevantSources(question, earlier, context, 40, now);
    std::vector<Meeting> candidates;
    for (const Digest &digest : m_digests) {
        if (digest.startedAt > now || !inRange(context, digest.startedAt))
            continue;
        // readDigest() removes the lines of a meeting whose build yields none, so a digest can
        // exist without them. Such a meeting has nothing to quote.
        const auto lines = m_lines.constFind(digest.id);
        if (lines == m_lines.cend())
            continue;
        Meeting meeting{digest.id, digest.startedAt, digest.titleForAsk, {}};
        for (const QString &id : lines->order) {
            if (const auto line = lines->byID.constFind(id); line != lines->byID.cend())
                meeting.lines.push_back(*line);
        }
        candidates.push_back(std::move(meeting));
    }
    auto selection = MeetingAskSourceSelection::select(std::move(candidates), kMaxMeetings, 8000, 400000);
    MeetingAskSources sources;
    // Names are collected from the reduced selection, and before its meetings are moved away
    // below; afterwards that vector could no longer be relied on.
    sources.names = speakerNames(selection.meetings);
    sources.meetings = std::move(selection.meetings);
    sources.userName = m_userFirstName;
    sources.coverage = selection.coverage;
    return sources;
}

// Fills one budget of `limit` lines in three rounds: earlier lines, search hits with their
// neighbours and, if those gave few, lines noted in recent meetings. A later round gets only what
// the ones before it left.
MeetingAskSources MeetingLibraryIndex::relevantSources(const QString &question, const std::vector<MeetingAskRequestBody::LineRef> &earlier,
                                                       const MeetingAskContext &context, int limit, const QDateTime &now) const
{
    QHash<QUuid, QSet<QString>> selection;
    int count = 0;
    // The gate for all three rounds. It refuses a line that is over the limit, outside the range,
    // unknown to the index, already chosen or from a 21st meeting. A refusal is silent and uses up
    // nothing, because count rises only with a new line.
    const auto pick = [&](const QUuid &meeting, const QString &utterance) {
        if (count >= limit)
            return;
        if (context.range) {
            const auto digest = m_digests.constFind(meeting);
            if (digest == m_digests.cend() || !inRange(context, digest->startedAt))
                return;
        }
        const auto lines = m_lines.constFind(meeting);
        if (lines == m_lines.cend() || !lines->byID.contains(utterance))
            return;
        const auto chosen = selection.constFind(meeting);
        if (chosen != selection.cend() && chosen->contains(utterance))
            return;
        if (chosen == selection.cend() && selection.size() >= kMaxMeetings)
            return;
        selection[meeting].insert(utterance);
        ++count;
    };

    // Earlier lines are offered for half the budget at most, counted from the end: with a limit of
    // 40 and 25 lines, the first 5 are skipped and the last 20 offered.
    const size_t firstEarlier = earlier.size() > size_t(limit / 2) ? earlier.size() - size_t(limit / 2) : 0;
    for (size_t i = firstEarlier; i < earlier.size(); ++i)
        pick(earlier[i].meetingID, earlier[i].utteranceID);

    for (const auto &hit : m_text.search(question, kSearchHits)) {
        if (count >= limit)
            break;
        // pick() would refuse a new meeting here anyway; this spares the search for the line's
        // position. Hits in meetings already chosen still count.
        if (selection.size() >= kMaxMeetings && !selection.contains(hit.meetingID))
            continue;
        if (!hit.document.utteranceID)
            continue;
        const auto lines = m_lines.constFind(hit.meetingID);
        if (lines == m_lines.cend())
            continue;
        const qsizetype at = lines->order.indexOf(*hit.document.utteranceID);
        if (at < 0)
            continue;
        // The hit goes before its neighbours, so when 39 of 40 places are taken the last one goes
        // to the hit itself.
        pick(hit.meetingID, lines->order.at(at));
        if (at > 0)
            pick(hit.meetingID, lines->order.at(at - 1));
        if (at + 1 < lines->order.size())
            pick(hit.meetingID, lines->order.at(at + 1));
    }

    // 14 lines still bring the fallback, 15 do not. As 14 lines come from at most 14 meetings,
    // five more stay below the cap of 20.
    if (count < kFallbackBelow) {
        std::vector<const Digest *> recent;
        for (const Digest &digest : m_digests) {
            if (digest.startedAt <= now && inRange(context, digest.startedAt))
                recent.push_back(&digest);
        }
        // The newest meetings are taken whether or not they have noted lines, so one without any
        // still uses up one of the five places.
        std::stable_sort(recent.begin(), recent.end(), [](const Digest *a, const Digest *b) { return a->startedAt > b->startedAt; });
        for (size_t i = 0; i < recent.size() && i < size_t(kFallbackMeetings); ++i) {
            const QStringList &noted = recent[i]->notedLines;
            for (qsizetype n = 0; n < noted.size() && n < kNotedLinesPerMeeting; ++n)
                pick(recent[i]->id, noted.at(n));
        }
    }

    std::vector<Meeting> meetings;
    for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
        const auto lines = m_lines.constFind(it.key());
        const auto digest = m_digests.constFind(it.key());
        // Without a range pick() does not look at the digest, so its presence is checked here,
        // where start and title are taken from it.
        if (lines == m_lines.cend() || digest == m_digests.cend())
            continue;
        Meeting meeting{it.key(), digest->startedAt, digest->titleForAsk, {}};
        // The chosen IDs are a set without order; walking the transcript's own order puts the
        // lines back in sequence.
        for (const QString &id : lines->order) {
            if (it->contains(id))
                meeting.lines.push_back(lines->byID.value(id));
        }
        meetings.push_back(std::move(meeting));
    }
    // The hash gives the meetings in no fixed order; this puts them from oldest to newest.
    std::stable_sort(meetings.begin(), meetings.end(), [](const Meeting &a, const Meeting &b) { return a.startedAt < b.startedAt; });
    MeetingAskSources sources;
    sources.names = speakerNames(meetings);
    sources.meetings = std::move(meetings);
    sources.userName = m_userFirstName;
    return sources;
}

} // namespace qh
