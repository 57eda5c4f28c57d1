/*
 * Works out what the transcript shows from the stored utterances, the speaker names and the user's
 * edits. Who spoke a line is decided in effectiveSpeaker, which applies the line's own
 * reassignment and then resolved for merges, while shownText gives its words; runs, filter, find
 * lines, talk time and samples build on these. Resolved ids are cached in m_resolved, so an object
 * answers for the edits it has first seen. Runs and lines hold pointers into m_transcript's
 * utterances and are good only while that list stays unchanged.
 */
#include "ui/meetings/transcript/TranscriptRuns.h"

#include "meetings/notes/MeetingNotesRequestBody.h"
#include "core/IcuFormat.h"
#include "ui/meetings/kit/MeetingTexts.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace qh {

QString TranscriptRuns::Run::id() const
{
    // The first utterance's id stays the same while later lines join the run. The speaker's id
    // serves only for a run without utterances, which runs() does not make.
    return utterances.empty() ? speaker : utterances.front()->id;
}

TranscriptRuns::TranscriptRuns(const MeetingTranscript &transcript, const MeetingSpeakerNames &names, const MeetingEdits &edits,
                               std::optional<QString> filter)
    : m_transcript(transcript), m_names(names), m_edits(edits), m_filter(std::move(filter))
{
}

// Gives one id for all voices that count as the same, so other methods can compare speakers with
// plain equality. The user's own voice is kept out of the grouping by name.
QString TranscriptRuns::resolved(const QString &speaker) const
{
    // The page builds the names from these same edits, so their merges are one map.
    const auto it = m_resolved.constFind(speaker);
    if (it != m_resolved.cend())
        return *it;
    QString id = resolvedSpeaker(m_edits, speaker);
    // Voices that could not be told apart and that the user has not named are one "Everyone
    // else": one chip, one colour, one run.
    if (!m_transcript.speakersSeparated && id != m_names.selfID())
        id = firstOfItsName(id);
    m_resolved.insert(speaker, id);
    return id;
}

QString TranscriptRuns::firstOfItsName(const QString &id) const
{
    const QString name = m_names.name(id);
    // Calls resolvedSpeaker and not resolved, which calls this method and would recurse without
    // end. If A, B and C share a name and none is merged, each gives A, the first in order; once B
    // has a name of its own, B gives B. An id with no such partner is returned as it is.
    for (const QString &other : m_names.ordered())
        if (other != m_names.selfID() && resolvedSpeaker(m_edits, other) == other && m_names.name(other) == name)
            return other;
    return id;
}

QString TranscriptRuns::effectiveSpeaker(const Utterance &u) const
{
    // The reassignment comes first and the merge second, so a line given to a voice that was
    // merged into another follows it there.
    return resolved(m_edits.utteranceSpeakers.value(u.id, u.speaker));
}

QString TranscriptRuns::shownText(const Utterance &u) const
{
    // Presence decides, not content: an edit to an empty text still replaces the stored words.
    const auto it = m_edits.utteranceText.constFind(u.id);
    return it == m_edits.utteranceText.cend() ? u.text : *it;
}

std::optional<QString> TranscriptRuns::original(const Utterance &u) const
{
    if (!m_edits.utteranceText.contains(u.id))
        return std::nullopt;
    return u.text;
}

std::vector<const TranscriptRuns::Utterance *> TranscriptRuns::visibleUtterances() const
{
    std::vector<const Utterance *> sorted;
    sorted.reserve(m_transcript.utterances.size());
    for (const Utterance &u : m_transcript.utterances)
        sorted.push_back(&u);
    // Lines with equal starts keep their transcript order, so the result is the same on each call.
    // Removed lines are still in the list; callers that do not want them test isRemoved.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Utterance *a, const Utterance *b) { return a->start < b->start; });
    if (!m_filter)
        return sorted;
    // The filter is resolved too, so a filter set on a voice that was merged shows the lines of
    // the voice it went into.
    const QString wanted = resolved(*m_filter);
    std::vector<const Utterance *> kept;
    for (const Utterance *u : sorted) {
        if (effectiveSpeaker(*u) == wanted)
            kept.push_back(u);
    }
    return kept;
}

std::vector<TranscriptRuns::Run> TranscriptRuns::runs() const
{
    std::vector<Run> result;
    // Lines by A, A, B, A give three runs of 2, 1 and 1. Under a filter for A the B line is gone
    // before grouping, so the same lines give one run of 3.
    for (const Utterance *u : visibleUtterances()) {
        const QString speaker = effectiveSpeaker(*u);
        if (!result.empty() && result.back().speaker == speaker)
            result.back().utterances.push_back(u);
        else
            result.push_back({speaker, {u}});
    }
    return result;
}

// The indexes are the run's place and the line's place in its run. The flag is true for each line
// of the first run, not for its first line alone.
std::vector<TranscriptRuns::Line> TranscriptRuns::lines(const std::vector<Run> &runs)
{
    std::vector<Line> result;
    for (size_t k = 0; k < runs.size(); ++k) {
        for (size_t i = 0; i < runs[k].utterances.size(); ++i)
            result.push_back({k, int(i), k == 0, runs[k].utterances[i]});
    }
    return result;
}

std::vector<TranscriptFind::Line> TranscriptRuns::findLines() const
{
    std::vector<TranscriptFind::Line> result;
    for (const Utterance *u : visibleUtterances()) {
        // Find numbers its matches over these lines, so they keep the shown order and carry the
        // edited text. A removed line shows no words and is left out.
        if (!isRemoved(*u))
            result.push_back({u->id, shownText(*u)});
    }
    return result;
}

// The place in the transcript's speaker list comes first, so renaming a voice does not change its
// colour. An id missing there takes its place in the ordered names, and an id in neither list gets
// 0.
int TranscriptRuns::colorIndex(const QString &speaker) const
{
    const QString id = resolved(speaker);
    for (size_t i = 0; i < m_transcript.speakers.size(); ++i) {
        if (m_transcript.speakers[i].id == id)
            return int(i);
    }
    const qsizetype ordered = m_names.ordered().indexOf(id);
    return ordered >= 0 ? int(ordered) : 0;
}

double TranscriptRuns::talkSeconds(const QString &speaker) const
{
    double total = 0;
    for (const Utterance &u : m_transcript.utterances) {
        // The argument is compared as given, so it must already be a resolved id.
        if (isRemoved(u) || effectiveSpeaker(u) != speaker)
            continue;
        // A line whose end lies before its start adds nothing instead of taking time away: 5 to 3
        // counts as 0.
        total += std::max(0.0, u.end - u.start);
    }
    return total;
}

// Under a minute, 0.2 rounds to 0 and is raised to 1 second, and 59.6 rounds to 60 seconds. From
// 60 up, meetingDurationText chooses the form.
QString TranscriptRuns::talkTimeText(double seconds, const QLocale &locale)
{
    // The form is chosen on the unrounded value: 59.6 s still reads in seconds.
    if (seconds < 60)
        return intl::shortSeconds(std::max<qint64>(1, qint64(std::round(seconds))), locale);
    return meetingDurationText(seconds, locale);
}

std::optional<QString> TranscriptRuns::toggledFilter(const QString &speaker) const
{
    // Choosing the speaker already filtered on clears the filter; another speaker replaces it.
    if (m_filter && resolved(*m_filter) == speaker)
        return std::nullopt;
    return speaker;
}

bool TranscriptRuns::isChipSelected(const QString &speaker) const
{
    return m_filter && resolved(*m_filter) == speaker;
}

std::optional<double> TranscriptRuns::sampleStart(const QString &speaker) const
{
    const Utterance *longest = nullptr;
    for (const Utterance &u : m_transcript.utterances) {
        if (effectiveSpeaker(u) != speaker)
            continue;
        // Only a strictly longer line replaces the choice, so of equal lengths the first in the
        // transcript is kept.
        if (!longest || u.end - u.start > longest->end - longest->start)
            longest = &u;
    }
    if (!longest)
        return std::nullopt;
    return longest->start;
}

QHash<QString, double> TranscriptRuns::sampleStarts() const
{
    QHash<QString, const Utterance *> longest;
    for (const Utterance &u : m_transcript.utterances) {
        // A new key starts as a null pointer, which the next test takes as no choice yet. The
        // reference is used before the next lookup, which may move the entries. One pass makes the
        // same choices as sampleStart does for each speaker.
        const Utterance *&chosen = longest[effectiveSpeaker(u)];
        if (!chosen || u.end - u.start > chosen->end - chosen->start)
            chosen = &u;
    }
    QHash<QString, double> starts;
    for (auto it = longest.cbegin(); it != longest.cend(); ++it)
        starts.insert(it.key(), it.value()->start);
    return starts;
}

std::optional<QString> TranscriptRuns::heardName(const QString &speaker, const QString &resolvedID, const QHash<QString, QString> &heard)
{
    // A name heard for the voice it resolves to wins over one heard for the original id.
    if (const auto it = heard.constFind(resolvedID); it != heard.cend())
        return *it;
    if (const auto it = heard.constFind(speaker); it != heard.cend())
        return *it;
    return std::nullopt;
}

std::vector<TranscriptRuns::Voice> TranscriptRuns::voices(const QString &runSpeaker) const
{
    std::vector<Voice> result;
    for (const QString &id : shownSpeakers()) {
        if (id != runSpeaker)
            result.push_back({id, m_names.name(id)});
    }
    return result;
}

int TranscriptRuns::otherVoiceCount() const
{
    QSet<QString> others;
    // Counts voices that have at least one line, after merges and reassignments: two voices merged
    // into one count once, and the user's own not at all.
    for (const Utterance &u : m_transcript.utterances)
        if (const QString speaker = effectiveSpeaker(u); speaker != m_names.selfID())
            others.insert(speaker);
    return int(others.size());
}

QStringList TranscriptRuns::shownSpeakers() const
{
    QStringList shown;
    for (const QString &id : m_names.ordered())
        if (resolved(id) == id)
            shown << id;
    return shown;
}

} // namespace qh
