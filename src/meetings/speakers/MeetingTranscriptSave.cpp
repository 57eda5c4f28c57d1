/*
 * Saves a newly processed transcript over an earlier one while keeping speaker labels stable, so
 * that edits keyed by label still point at the same voices. Voices are first matched to the old
 * labels or given new numbers; then evidence that contradicts the user's decisions is dropped, the
 * transcript is written, contacts are linked, and the meeting record is marked ready. Those steps
 * share the label space and the files of one meeting, so their order matters. Evidence can also be
 * written or discarded on its own.
 */
#include "meetings/speakers/MeetingTranscriptSave.h"
#include "core/StoredJson.h"

#include "meetings/store/MeetingStore.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <limits>

namespace qh {

using meetingjson::Json;

namespace {

// The number after "S": a sign at most, then ASCII digits only. Qt's own parsing also takes
// surrounding white space, which would let "S5 " reserve ordinal 5.
std::optional<qint64> ordinalOf(const QString &label)
{
    if (!label.startsWith(QLatin1Char('S')) || label.size() < 2)
        return std::nullopt;
    const QStringView rest = QStringView(label).mid(1);
    // `front()` is valid because the size check above leaves at least one character. "S+" alone
    // has no digits and is refused below.
    const qsizetype first = rest.front() == u'+' || rest.front() == u'-' ? 1 : 0;
    if (first == rest.size())
        return std::nullopt;
    for (qsizetype i = first; i < rest.size(); ++i) {
        if (rest[i] < u'0' || rest[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = rest.toLongLong(&ok);
    // A number too large for 64 bits gives none. "S-3" gives -3, which the callers' maximum with 0
    // ignores.
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QHash<QString, double> talkTimes(const MeetingTranscript &t)
{
    QHash<QString, double> talk;
    for (const auto &u : t.utterances)
        talk[u.speaker] += std::max(u.end - u.start, 0.0);
    return talk;
}

Error storeReadOnly()
{
    return MeetingStore::storeError(MeetingStore::StoreError::ReadOnly);
}

// Collects the labels the user has decided about, by name, merge, own voice, suppression or
// contact. Links that were made automatically and still stand do not count.
QSet<QString> touchedLabels(const MeetingEdits &edits)
{
    QSet<QString> touched = edits.suppressedAutomaticSpeakers;
    for (auto it = edits.speakerNames.cbegin(); it != edits.speakerNames.cend(); ++it)
        touched.insert(it.key());
    for (auto it = edits.merges.cbegin(); it != edits.merges.cend(); ++it) {
        touched.insert(it.key());
        touched.insert(it.value());
    }
    if (edits.selfSpeaker)
        touched.insert(*edits.selfSpeaker);
    for (auto it = edits.speakerContacts.cbegin(); it != edits.speakerContacts.cend(); ++it) {
        // `value()` gives a null id for a missing key, so the separate `contains` is needed to
        // tell a missing entry from an equal one.
        if (edits.automaticSpeakerContacts.value(it.key()) != it.value() || !edits.automaticSpeakerContacts.contains(it.key()))
            touched.insert(it.key());
    }
    return touched;
}

// The pointers lead into `t`, which must outlive the list. The order by start is what lets the
// sweeps in `pruneEvidence` move forward only.
std::vector<const MeetingTranscript::Utterance *> systemUtterances(const MeetingTranscript &t,
                                                                  const std::function<bool(const QString &)> &keep)
{
    std::vector<const MeetingTranscript::Utterance *> list;
    for (const auto &u : t.utterances) {
        if (u.track == MeetingTrack::System && keep(u.speaker))
            list.push_back(&u);
    }
    std::stable_sort(list.begin(), list.end(), [](const auto *a, const auto *b) { return a->start < b->start; });
    return list;
}

// Drops the evidence around time that the new processing gave to another voice than the one the
// user decided about, so that the user's decision is not undone by old evidence. Returns whether
// anything changed.
bool pruneEvidence(MeetingSpeakerEvidence &evidence, const MeetingTranscript &previous, const MeetingTranscript &relabelled,
                   const MeetingEdits &edits, quint64 originNanos)
{
    const QSet<QString> touched = touchedLabels(edits);
    const auto oldList = systemUtterances(previous, [&](const QString &l) { return touched.contains(l); });
    const auto newList = systemUtterances(relabelled, [](const QString &) { return true; });
    QSet<QString> changed;
    size_t cursor = 0;
    for (const auto *b : newList) {
        // Old utterances that ended before this one cannot meet later ones either. The cursor
        // stops at the first that has not ended, so the inner loop still skips ended ones behind
        // it.
        while (cursor < oldList.size() && oldList[cursor]->end <= b->start)
            ++cursor;
        if (cursor >= oldList.size())
            continue;
        for (size_t j = cursor; j < oldList.size() && oldList[j]->start < b->end; ++j) {
            if (oldList[j]->end <= b->start || oldList[j]->speaker == b->speaker)
                continue;
            // If the user named S2, heard at 10–14 s before, and S5 now holds 12–16 s, S5 is
            // marked as changed.
            changed.insert(b->speaker);
            break;
        }
    }
    if (changed.isEmpty())
        return false;
    // Takes every utterance of a changed voice, not just the stretch that met the old one, since
    // all of them would vote in `contacts`.
    const auto targets = systemUtterances(relabelled, [&](const QString &l) { return changed.contains(l); });
    const double origin = double(originNanos);
    std::vector<MeetingSpeakerEvidence::Span> kept;
    size_t t = 0;
    // Needs the sorted spans, as `t` only moves forward.
    for (const auto &span : evidence.sortedSpans()) {
        const double start = (double(span.start) - origin) / 1e9;
        const double end = (double(span.end) - origin) / 1e9;
        while (t < targets.size() && targets[t]->end <= start)
            ++t;
        // The first target still running has the earliest start of those left, so testing it alone
        // is enough. A span is dropped whole: against a target at 12–16 s, 15–18 s goes, while
        // 16–18 s only touches it and stays.
        if (t < targets.size() && end > targets[t]->start)
            continue;
        kept.push_back(span);
    }
    evidence.spans = kept;
    return true;
}

} // namespace

// Gives each new voice the label of the old voice it clearly continues, or else a number above all
// those seen or reserved. Without a previous transcript or reserved labels, the input comes back
// as it is.
Result<MeetingTranscript> relabelSpeakers(const MeetingTranscript &transcript, const std::optional<MeetingTranscript> &previous,
                                          const QSet<QString> &reserved)
{
    if (!previous && reserved.isEmpty())
        return transcript;
    const QHash<QString, double> oldTalk = previous ? talkTimes(*previous) : QHash<QString, double>();
    const QHash<QString, double> newTalk = talkTimes(transcript);
    QHash<QString, QHash<QString, double>> overlap;
    if (previous) {
        // Utterances are paired by id, which is built from track and start time, so one whose
        // start moved adds no overlap.
        QHash<QString, const MeetingTranscript::Utterance *> byId;
        for (const auto &p : previous->utterances)
            byId.insert(p.id, &p);
        for (const auto &u : transcript.utterances) {
            const auto *p = byId.value(u.id);
            if (!p || p->track != u.track)
                continue;
            overlap[u.speaker][p->speaker] += std::max(std::min(u.end, p->end) - std::max(u.start, p->start), 0.0);
        }
    }
    // Finds the highest number in use; labels that are not "S" and a number count as 0.
    qint64 m = 0;
    for (const QString &label : reserved)
        m = std::max(m, ordinalOf(label).value_or(0));
    if (previous) {
        for (const auto &s : previous->speakers)
            m = std::max(m, ordinalOf(s.id).value_or(0));
    }
    // The stored highest number also covers voices that have since vanished. With S4 reserved, S1
    // to S3 in the old transcript and 6 stored, the next new voice is S7.
    qint64 counter = previous && previous->highestSpeakerOrdinal ? std::max(m, *previous->highestSpeakerOrdinal) : std::max(m, qint64(0));

    QHash<QString, QString> mapping;
    QSet<QString> taken;
    for (const auto &s : transcript.speakers) {
        if (s.isSelf) {
            mapping.insert(s.id, QStringLiteral("S0"));
            continue;
        }
        QStringList candidates;
        const auto row = overlap.value(s.id);
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            const double x = it.value();
            // "S0" is kept for the user's voice and is never handed to another.
            if (it.key() == QLatin1String("S0") || x <= 0)
                continue;
            // The overlap must cover 85 % of both voices. A new voice of 100 s sharing 90 s with
            // an old S3 of 95 s keeps S3; had S3 talked for 120 s, 90 s would be just 75 % of it,
            // and the voice would get a new number.
            if (newTalk.contains(s.id) && x < 0.85 * newTalk.value(s.id))
                continue;
            if (oldTalk.contains(it.key()) && x < 0.85 * oldTalk.value(it.key()))
                continue;
            candidates.append(it.key());
        }
        // `taken` keeps two new voices from ending up under one old label.
        if (candidates.size() == 1 && !taken.contains(candidates.front())) {
            mapping.insert(s.id, candidates.front());
            taken.insert(candidates.front());
            continue;
        }
        // Checked before the increment, since overflow of a signed integer is undefined.
        if (counter == std::numeric_limits<qint64>::max())
            return Error{QStringLiteral("file_read_corrupt"), QStringLiteral("The meeting’s speakers could not be numbered."), {}};
        ++counter;
        mapping.insert(s.id, QStringLiteral("S") + QString::number(counter));
    }
    MeetingTranscript result = transcript;
    // A label without a mapping stays as it is, here and for the utterances.
    for (auto &s : result.speakers)
        s.id = mapping.value(s.id, s.id);
    for (auto &u : result.utterances)
        u.speaker = mapping.value(u.speaker, u.speaker);
    // Stored even when no new number was given out, so the next run starts above every number used
    // so far.
    result.highestSpeakerOrdinal = counter;
    return result;
}

// Runs the whole save, returning at the first failure. The files are written one after another
// with no rollback, so an error late on leaves the earlier ones updated.
Result<MeetingTranscript> saveProcessedTranscript(MeetingStore &store, const MeetingTranscript &transcript, const QUuid &id,
                                                  quint64 originNanos, const QSet<QUuid> &people,
                                                  std::optional<double> duration, std::optional<QDateTime> endedAt)
{
    std::optional<MeetingTranscript> previous;
    if (auto bytes = MeetingStore::readBytes(store.meetingFile(id, QStringLiteral("transcript.json")))) {
        auto value = json::decode(*bytes);
        if (!value)
            return value.error();
        auto decoded = MeetingTranscript::fromJson(*value);
        if (!decoded)
            return decoded.error();
        // A transcript of a newer version is not overwritten.
        if (decoded->version >= 2)
            return storeReadOnly();
        // Only a missing file counts as a first processing. Any other read error ends the save, so
        // a transcript that could not be read is not replaced.
        previous = *decoded;
    } else if (!MeetingStore::isMissingFile(bytes.error())) {
        return bytes.error();
    }

    QSet<QString> reserved;
    // Labels in the meeting's documents are collected only when there is no earlier transcript
    // whose speakers and highest number could set the lower bound.
    if (!previous) {
        auto labels = store.speakerLabelsInDocuments(id);
        if (!labels)
            return labels.error();
        reserved = *labels;
    }
    auto edits = store.edits(id);
    if (!edits)
        return edits.error();
    // Checked before the first write below, so a read-only meeting is left untouched.
    if (!store.checkFileVersions(id) || store.isReadOnly(id))
        return storeReadOnly();
    // Every label the edits mention is reserved, so a new voice cannot get a number that would
    // pick up someone else's name, merge or task. Reserving only raises the counter; a voice that
    // matches an old one can still take over its label.
    for (auto it = edits->speakerContacts.cbegin(); it != edits->speakerContacts.cend(); ++it)
        reserved.insert(it.key());
    for (auto it = edits->speakerNames.cbegin(); it != edits->speakerNames.cend(); ++it)
        reserved.insert(it.key());
    for (auto it = edits->merges.cbegin(); it != edits->merges.cend(); ++it) {
        reserved.insert(it.key());
        reserved.insert(it.value());
    }
    reserved.unite(edits->suppressedAutomaticSpeakers);
    for (const QString &label : edits->utteranceSpeakers)
        reserved.insert(label);
    for (const QString &label : edits->actionOwner)
        reserved.insert(label);
    if (edits->selfSpeaker)
        reserved.insert(*edits->selfSpeaker);
    for (const auto &task : edits->userTasks) {
        if (task.owner)
            reserved.insert(*task.owner);
    }
    auto relabelled = relabelSpeakers(transcript, previous, reserved);
    if (!relabelled)
        return relabelled.error();

    std::optional<MeetingSpeakerEvidence> evidence = store.readFileAs<MeetingSpeakerEvidence>(kSpeakerEvidenceFile, id);
    if (previous && evidence && evidence->version == 1) {
        // Written before the transcript: if this fails, the old transcript is still in place.
        if (pruneEvidence(*evidence, *previous, *relabelled, *edits, originNanos)) {
            if (Status written = store.writeFile(evidence->toJson(), kSpeakerEvidenceFile, id); !written)
                return written.error();
        }
    }
    if (Status written = store.writeFile(relabelled->toJson(), QStringLiteral("transcript.json"), id); !written)
        return written.error();
    // Has to come after relabelling and pruning, because the links are keyed by the new labels and
    // the dropped spans must not vote. With no known people nothing is linked.
    if (!people.isEmpty() && evidence) {
        MeetingEdits linked = *edits;
        applyAutomaticContacts(linked, evidence->contacts(*relabelled, originNanos, people));
        if (!(linked == *edits)) {
            if (Status written = store.writeFile(linked.toJson(), QStringLiteral("edits.json"), id); !written)
                return written.error();
        }
    }
    auto record = store.record(id);
    if (!record)
        return record.error();
    // Asked again after reading the record, before meeting.json is replaced.
    if (store.isReadOnly(id))
        return storeReadOnly();
    // The record comes last, so the phase turns to ready and the revision goes up only once the
    // transcript and edits are stored.
    MeetingRecord r = *record;
    r.transcriptRevision += 1;
    r.phase = MeetingPhase::Ready;
    r.processingStep.reset();
    r.speakersSeparated = relabelled->speakersSeparated;
    // A given duration replaces the stored one, while an end time already set is kept.
    if (duration)
        r.durationSeconds = *duration;
    if (!r.endedAt)
        r.endedAt = endedAt;
    auto json = r.toJson();
    if (!json)
        return json.error();
    if (Status written = meetingjson::writeMeetingFile(store.meetingFile(id, QStringLiteral("meeting.json")), *json); !written)
        return written.error();
    // Follows the file write, so the index does not show a state that failed to reach
    // meeting.json.
    store.updateIndex(id, MeetingStore::IndexEntry::fromRecord(r));
    return *relabelled;
}

void writeSpeakerEvidence(MeetingStore &store, const MeetingSpeakerEvidence &evidence, const QUuid &id)
{
    // Without spans nothing is written, and a file already there stays. A failed write is ignored,
    // so the caller does not learn of it.
    if (evidence.spans.empty())
        return;
    // Backups are the user's own business on Linux; there is no exclusion to set.
    (void)store.writeFile(evidence.toJson(), kSpeakerEvidenceFile, id);
}

// Removes the evidence file only if it decodes as version 1; one that cannot be read or has
// another version is left alone.
void discardSpeakerEvidence(MeetingStore &store, const QUuid &id)
{
    const QString path = store.meetingFile(id, kSpeakerEvidenceFile);
    auto bytes = MeetingStore::readBytes(path);
    if (!bytes)
        return;
    auto value = json::decode(*bytes);
    if (!value)
        return;
    auto evidence = MeetingSpeakerEvidence::fromJson(*value);
    if (evidence && evidence->version == 1)
        QFile::remove(path);
}

} // namespace qh
