/*
 * Keeps the list of finished dictations in memory, newest first, and mirrors it to a JSON file,
 * while a second file holds lifetime totals for transcripts that have left the list. A change
 * edits the list, then goes through listChanged(), which recomputes the totals and drops the
 * cached day views before it signals, and then usually through save(), which numbers a snapshot
 * and hands it to the writer. The writer does its file work as tasks on one executor and uses the
 * numbers to skip stale snapshots. The constructor reads the retention setting and the totals
 * before the list, because loading and expiry depend on both. Identifiers already counted in the
 * archive are kept beside it, so that a transcript still listed is not counted twice.
 */
#include "vocabulary/history/TranscriptHistoryStore.h"

#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "core/NewerVersionCopy.h"
#include "core/PerformanceSignposts.h"
#include "core/SerialExecutor.h"
#include "core/StoredJson.h"
#include "vocabulary/PipelineTraceRecorder.h"
#include "vocabulary/VocabularyLogging.h"
#include "vocabulary/history/SystemTimeZoneWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>

#include <algorithm>

namespace qh {

namespace {

const QString historyPhase = QStringLiteral("history_persist");

// An already finished future, so a call that has nothing to write returns the same type as one
// that queues a write.
QFuture<bool> ready(bool value) { return QtFuture::makeReadyFuture(value); }

// Takes the snapshot's transcripts apart: the writer's copy is not needed afterwards.
json::Json snapshotJson(std::vector<HistoryTranscript> snapshot, qint64 version)
{
    json::Json root = json::Json::object();
    root["version"] = version;
    json::Json array = json::Json::array();
    // The reserve goes through the underlying array type because the JSON value itself offers
    // none.
    array.get_ref<json::Json::array_t &>().reserve(snapshot.size());
    for (HistoryTranscript &t : snapshot)
        array.push_back(std::move(t).toJson());
    root["transcripts"] = std::move(array);
    return root;
}

// Every element must decode, unless `skipped` is given (a newer version's file, kept aside
// before it is rewritten): then what cannot be decoded is counted there and left out.
std::optional<std::vector<HistoryTranscript>> transcriptsFromArray(json::Json &array, qint64 *skipped = nullptr)
{
    // A value that is not an array gives nullopt, not an empty list: load() relies on this to turn
    // down an object it tries as the legacy form.
    if (!array.is_array())
        return std::nullopt;
    std::vector<HistoryTranscript> out;
    out.reserve(array.size());
    // Elements are moved out as they are read, so after a failure the array is partly emptied and
    // cannot be tried again. For good, bad, good the result is nullopt without `skipped`, and two
    // transcripts with `skipped` raised by one when it is given.
    for (json::Json &element : array) {
        auto t = HistoryTranscript::fromJson(std::move(element));
        if (t)
            out.push_back(std::move(*t));
        else if (skipped)
            ++*skipped;
        else
            return std::nullopt;
    }
    return out;
}

} // namespace

// These strings are what the settings store. They must match the ones historyRetentionFromRaw()
// compares with, or a saved choice of "day" or "none" would read back as Keep.
QString toRawValue(HistoryRetention retention)
{
    switch (retention) {
    case HistoryRetention::Keep: return QStringLiteral("keep");
    case HistoryRetention::Day: return QStringLiteral("day");
    case HistoryRetention::None: return QStringLiteral("none");
    }
    // Reached by a value outside the enumerators. The switch has no default, so a compiler can
    // warn when a new enumerator is not handled.
    return QStringLiteral("keep");
}

// Unset or unknown text, such as "week", reads as Keep, the choice under which no transcript is
// dropped for its age and the file is not removed.
HistoryRetention historyRetentionFromRaw(const QString &raw)
{
    if (raw == QLatin1String("day"))
        return HistoryRetention::Day;
    if (raw == QLatin1String("none"))
        return HistoryRetention::None;
    return HistoryRetention::Keep;
}

// ---- persistence ----

TranscriptHistoryPersistence::TranscriptHistoryPersistence(PipelineTraceRecorder *trace)
    : m_executor(std::make_unique<SerialExecutor>(QStringLiteral(".transcriptHistory")))
    , m_trace(trace)
{
}

// The executor is shut down before the members go, because its tasks capture `this` and use the
// sequence numbers and the newer version.
TranscriptHistoryPersistence::~TranscriptHistoryPersistence() { m_executor->shutdown(); }

void TranscriptHistoryPersistence::waitForIdle() { m_executor->waitForIdle(); }

// Asked as a task so that it sees the outcome of the writes queued before it, and so that the
// sequence numbers stay with the executor. It blocks the caller until answered. If snapshot 5 was
// tried last and failed after 4 was written, 4 < 5 gives true.
bool TranscriptHistoryPersistence::newestSnapshotUnwritten()
{
    QFuture<bool> unwritten = m_executor->submit([this] { return m_latestWrittenSequence < m_latestSequence; });
    unwritten.waitForFinished();
    return unwritten.result();
}

// Set in a task, in line with the writes that read it. load() calls this before any save of its
// own, so the first write already knows that a copy is due.
void TranscriptHistoryPersistence::keepNewerVersionBeforeWriting(qint64 version)
{
    (void)m_executor->submit([this, version] { m_newerVersion = version; });
}

// Removal shares the queue with the writes, so a snapshot queued earlier cannot bring the file
// back after it is gone. A file that does not exist counts as removed.
QFuture<bool> TranscriptHistoryPersistence::removeFile(const QString &path)
{
    return m_executor->submit([path] {
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_delete_failed"));
        return false;
    });
}

QFuture<bool> TranscriptHistoryPersistence::write(std::vector<HistoryTranscript> snapshot, qint64 version,
                                                  const QString &path, qint64 sequence, std::optional<QUuid> traceID)
{
    // The task owns its snapshot, so the store may go on changing the list meanwhile. The lambda
    // is mutable because a const capture could not be moved on into writeNow().
    return m_executor->submit([this, snapshot = std::move(snapshot), version, path, sequence, traceID]() mutable {
        return writeNow(std::move(snapshot), version, path, sequence, traceID);
    });
}

bool TranscriptHistoryPersistence::writeNow(std::vector<HistoryTranscript> snapshot, qint64 version,
                                            const QString &path, qint64 sequence, const std::optional<QUuid> &traceID)
{
    // An older snapshot must not overwrite a newer one. The answer then tells whether its content
    // was superseded on disk: with 7 the latest tried, snapshot 5 gives true if 7 was written, and
    // false if 7 failed and 4 was the last one written.
    if (sequence < m_latestSequence)
        return m_latestWrittenSequence >= sequence;
    // Noted before any step that can fail, so a failed write leaves the written number behind this
    // one, which is what newestSnapshotUnwritten() looks for.
    m_latestSequence = sequence;
    if (m_newerVersion && QFileInfo::exists(path)) {
        // The file of a newer version is copied aside before this build first writes over it.
        const Result<QString> copy = keepNewerVersionCopy(path, *m_newerVersion);
        if (!copy.ok()) {
            qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_save_refused"))
                                                      .add(QStringLiteral("reason"), QStringLiteral("newer_version_not_kept"))
                                                      .add(QStringLiteral("error"), copy.error().detail);
            if (traceID && m_trace)
                m_trace->detail(*traceID, historyPhase, QStringLiteral("failed sequence=%1").arg(sequence));
            // Nothing has been written yet, so the newer file stays as it was. The version also
            // stays set, and the next write tries the copy again.
            return false;
        }
        qCInfo(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_newer_version_kept"))
                                              .add(QStringLiteral("version"), *m_newerVersion)
                                              .addPrivate(QStringLiteral("path"), copy.value());
        // Cleared once the copy exists, so later writes do not copy this build's own output aside
        // as if it were the newer file.
        m_newerVersion.reset();
    }
    const Result<QByteArray> encoded = json::encode(snapshotJson(std::move(snapshot), version));
    if (!encoded.ok()) {
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_encode_failed")).add(QStringLiteral("error"), encoded.error().code);
        return false;
    }
    const qint64 bytes = encoded.value().size();
    if (traceID && m_trace)
        m_trace->detail(*traceID, historyPhase, QStringLiteral("start sequence=%1 bytes=%2").arg(sequence).arg(bytes));
    const Status written = writeFileAtomically(encoded.value(), path);
    if (!written.ok()) {
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_save_failed"))
                                                  .add(QStringLiteral("error"), written.error().code)
                                                  .addPrivate(QStringLiteral("detail"), written.error().detail);
        if (traceID && m_trace)
            m_trace->detail(*traceID, historyPhase, QStringLiteral("failed sequence=%1").arg(sequence));
        return false;
    }
    m_latestWrittenSequence = std::max(m_latestWrittenSequence, sequence);
    if (traceID && m_trace)
        m_trace->detail(*traceID, historyPhase, QStringLiteral("complete sequence=%1 bytes=%2").arg(sequence).arg(bytes));
    return true;
}

QFuture<bool> TranscriptHistoryPersistence::writeMetrics(StoredHistoryMetrics metrics, const QString &path)
{
    // Metrics use the same queue as the history file, so an archive written before a snapshot or a
    // removal is handled first. A failure is logged and returned, but it does not count in
    // newestSnapshotUnwritten(), which follows history snapshots alone.
    return m_executor->submit([metrics = std::move(metrics), path] {
        const Status written = json::writeFile(path, metrics.toJson());
        if (!written.ok())
            qCWarning(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_metrics_save_failed")).add(QStringLiteral("error"), written.error().code);
        return written.ok();
    });
}

// ---- store ----

TranscriptHistoryStore::TranscriptHistoryStore(const QString &filePath, AppDefaults &defaults, Clock &clock,
                                               PipelineTraceRecorder *trace, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_metricsPath(QFileInfo(filePath).absoluteDir().filePath(QStringLiteral("HistoryMetrics.json")))
    , m_defaults(defaults)
    , m_clock(clock)
    , m_persistence(std::make_unique<TranscriptHistoryPersistence>(trace))
    , m_zoneWatcher(new SystemTimeZoneWatcher(this))
{
    // A calendar set by setCalendar() does not follow the system, so a zone change means nothing
    // to it. Otherwise the cache goes before the signal, since a slot may ask for the derived
    // views at once.
    connect(m_zoneWatcher, &SystemTimeZoneWatcher::changed, this, [this] {
        if (m_fixedCalendar)
            return;
        m_derivedViewsCache.reset();
        Q_EMIT calendarChanged();
    });
    QString error;
    if (!AppDirectories::createDirectory(QFileInfo(filePath).absolutePath(), &error))
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_folder_failed")).add(QStringLiteral("error"), error);
    // Read before the files are touched: the choice below between removing and loading the
    // history, and each save() made while loading, depend on it.
    m_retention = historyRetentionFromRaw(m_defaults.stringValue(retentionKey));

    if (QFileInfo::exists(m_metricsPath)) {
        const Result<json::Json> root = json::readFile(m_metricsPath);
        auto stored = root.ok() ? StoredHistoryMetrics::fromJson(root.value()) : std::nullopt;
        if (stored) {
            m_metricsArchive = std::move(stored->archive);
            m_archivedLiveIDs = std::move(stored->archivedLiveIDs);
        } else {
            // Lifetime totals must not be replaced by zeros: keep the file for the user.
            qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_metrics_unreadable"));
            // If the file could not be moved aside, saving the metrics is blocked for the life of
            // this store, so the unreadable file is not written over. The archive in memory starts
            // from zero in both cases.
            m_metricsSavesBlocked = !moveUnreadableFileAside(m_metricsPath, m_clock.wallNow().toUTC());
        }
        // The archive alone can make up the totals. They are computed here because the list may
        // not be set at all below, as when nothing is kept or no history file exists.
        m_overallMetrics = computeOverallMetrics();
        m_derivedViewsCache.reset();
    }

    if (m_retention == HistoryRetention::None) {
        // Without a history file nothing archived before can come back into the list.
        if (!QFileInfo::exists(m_filePath))
            m_archivedLiveIDs.clear();
        (void)m_persistence->removeFile(m_filePath);
    } else if (load()) {
        // The list is what the file holds: an identifier not in it will not return. (A file
        // moved aside or kept unread may still hold them.)
        QSet<QUuid> stillListed;
        // With A and B archived and the file holding B and C, B alone stays. The totals do not
        // change, because an identifier outside the list was not skipping anything. The smaller
        // set reaches the disk with the next persistMetrics().
        for (const HistoryTranscript &t : m_transcripts)
            if (m_archivedLiveIDs.contains(t.id))
                stillListed.insert(t.id);
        m_archivedLiveIDs = std::move(stillListed);
    }
    // Comes last because expiry may archive transcripts, and so needs the archive and its
    // identifiers in their final state.
    restartExpiry();
}

TranscriptHistoryStore::~TranscriptHistoryStore()
{
    // The scheduled expiry is given up first, since its callback would save through the
    // persistence that is taken down below.
    m_expiryHandle.reset();
    // A change whose write failed (the disk was full) and that no later change carried is tried
    // once more at the quit, so a freed disk gets the history as the user left it.
    if (m_retention != HistoryRetention::None && !m_savesBlocked && m_persistence->newestSnapshotUnwritten())
        (void)save();
    m_persistence.reset(); // runs the writes already scheduled
}

void TranscriptHistoryStore::waitForWrites() { m_persistence->waitForIdle(); }

HistoryCalendar TranscriptHistoryStore::calendar() const
{
    // The system zone is asked for on each call and not stored, so the result is current even
    // before the watcher has noticed a change.
    return m_fixedCalendar ? *m_fixedCalendar : HistoryCalendar{QTimeZone::systemTimeZone()};
}

void TranscriptHistoryStore::setCalendar(const HistoryCalendar &calendar)
{
    // From here on the fixed calendar wins over the system zone. No signal is sent, unlike after a
    // zone change.
    m_fixedCalendar = calendar;
    m_derivedViewsCache.reset();
}

// Replaces the list in memory only. Each caller decides what happens to the file: a save, a
// removal, or nothing when the list has just been read from it.
void TranscriptHistoryStore::setTranscripts(std::vector<HistoryTranscript> transcripts)
{
    m_transcripts = std::move(transcripts);
    listChanged();
}

// Every change to the list has to end here, or the totals and the cached views go on describing
// the former list. The signal comes last so that slots read figures that match the new list.
void TranscriptHistoryStore::listChanged()
{
    m_overallMetrics = computeOverallMetrics();
    m_derivedViewsCache.reset();
    Q_EMIT transcriptsChanged();
}


// True when the list is what the history file holds (or there is none).
bool TranscriptHistoryStore::load()
{
    // A first start without a file is a success with an empty list. The constructor then clears
    // the archived identifiers, as none of them is listed.
    if (!QFileInfo::exists(m_filePath))
        return true;
    Result<json::Json> root = json::readFile(m_filePath);
    if (root.ok()) {
        json::Json &value = root.value();
        if (value.is_object() && value.contains("version") && value.at("version").is_number_integer()
            && value.contains("transcripts")) {
            // Elements are moved out; an object never reads as the legacy array anyway.
            const qint64 version = value.at("version").get<qint64>();
            // A newer file is read leniently and a known one strictly: with one undecodable
            // transcript in 50, the newer file loads 49 and reports one skipped, while a file of
            // this version is turned down whole.
            const bool newer = version > fileVersion;
            qint64 skipped = 0;
            if (auto list = transcriptsFromArray(value.at("transcripts"), newer ? &skipped : nullptr)) {
                if (newer) {
                    // Rewriting in this build's format would drop what the newer one added: the
                    // writer keeps a copy of the file before it first writes over it.
                    qCWarning(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_newer_format"))
                                                             .add(QStringLiteral("version"), version)
                                                             .add(QStringLiteral("skipped"), skipped);
                    m_newerFormat = true;
                    m_persistence->keepNewerVersionBeforeWriting(version);
                }
                // Duplicates are dropped before the list is set, since find() and the word cache
                // work by identifier. A save follows if there were some, so that the file loses
                // them too.
                const bool duplicates = removeDuplicates(*list) > 0;
                setTranscripts(std::move(*list));
                if (duplicates)
                    (void)save();
                return true;
            }
        }
        // The legacy form is a bare array without a version. It is read strictly, and the save
        // below rewrites it in the versioned form. An empty array is valid and gives an empty
        // list.
        if (auto legacy = transcriptsFromArray(value)) {
            (void)removeDuplicates(*legacy);
            setTranscripts(std::move(*legacy));
            qCInfo(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_migrated")).add(QStringLiteral("version"), fileVersion);
            (void)save();
            return true;
        }
    }
    qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_load_failed"))
                                              .add(QStringLiteral("error"), root.ok() ? QStringLiteral("undecodable") : root.error().code);
    // Once the file is moved aside, saving goes on with a fresh one. If it could not be moved,
    // save() refuses from then on. The false returned below makes the constructor keep all
    // archived identifiers.
    m_savesBlocked = !moveUnreadableFileAside(m_filePath, m_clock.wallNow().toUTC());
    return false;
}

// Keeps the first transcript of each id, moving, so the list is neither copied nor measured twice.
qint64 TranscriptHistoryStore::removeDuplicates(std::vector<HistoryTranscript> &transcripts)
{
    QSet<QUuid> seen;
    seen.reserve(qsizetype(transcripts.size()));
    // `kept` is where the next unique transcript goes and trails `it` after the first duplicate.
    // A, B, A, C becomes A, B, C with one dropped.
    auto kept = transcripts.begin();
    for (auto it = transcripts.begin(); it != transcripts.end(); ++it) {
        if (seen.contains(it->id))
            continue;
        seen.insert(it->id);
        // Skips moving an element onto itself, which could leave it emptied.
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    // Counted before the erase, which invalidates `kept`.
    const qint64 dropped = qint64(transcripts.end() - kept);
    transcripts.erase(kept, transcripts.end());
    if (dropped > 0)
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_duplicates_removed")).add(QStringLiteral("count"), dropped);
    return dropped;
}

QFuture<bool> TranscriptHistoryStore::save(std::optional<QUuid> traceID)
{
    // With nothing to be kept, not writing is the correct outcome, so callers get true and not a
    // failure.
    if (m_retention == HistoryRetention::None)
        return ready(true);
    if (m_savesBlocked) {
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_save_refused"))
                                                  .add(QStringLiteral("reason"), QStringLiteral("unreadable_file_kept"));
        return ready(false);
    }
    // The number is given here, when the list is copied, so numbers follow the order of the
    // changes and the writer can tell which snapshot is newer.
    const qint64 sequence = ++m_persistenceSequence;
    return m_persistence->write(m_transcripts, fileVersion, m_filePath, sequence, traceID);
}

bool TranscriptHistoryStore::contains(const QUuid &id) const
{
    return std::any_of(m_transcripts.begin(), m_transcripts.end(), [&](const HistoryTranscript &t) { return t.id == id; });
}

// The pointer leads into the vector and is void after an insertion or a replaced list. Callers
// finish with it before listChanged(), whose slots may change the list.
HistoryTranscript *TranscriptHistoryStore::find(const QUuid &id)
{
    auto it = std::find_if(m_transcripts.begin(), m_transcripts.end(), [&](const HistoryTranscript &t) { return t.id == id; });
    return it == m_transcripts.end() ? nullptr : &*it;
}

QFuture<bool> TranscriptHistoryStore::add(const HistoryTranscript &transcript, std::optional<QUuid> traceID)
{
    qCDebug(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_add"));
    PerformanceSignposts::event("History add");
    // A second add of the same identifier changes nothing and reports success. The content already
    // listed stays, even if the new one differs.
    if (contains(transcript.id)) {
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_duplicate_add")).addPrivate(QStringLiteral("id"), transcript.id.toString());
        return ready(true);
    }
    // The front is the newest place: enforceLimit() takes from the back and lastActiveDay() looks
    // at the front.
    m_transcripts.insert(m_transcripts.begin(), transcript);
    listChanged();
    if (m_retention == HistoryRetention::None) {
        // The identifier goes in before the archive is updated, because the totals are recomputed
        // there. A transcript of 120 words then adds 120 through the archive and is skipped in the
        // list; the other way round it would add 240.
        m_archivedLiveIDs.insert(transcript.id);
        archiveMetrics({transcript});
    }
    enforceLimit();
    expire(m_clock.wallNow());
    return save(traceID);
}

QFuture<bool> TranscriptHistoryStore::insertRecovered(const HistoryTranscript &transcript)
{
    if (contains(transcript.id))
        return ready(true);
    // A recovered dictation may be older than those already listed, so it is placed by its capture
    // time and not at the front as in add().
    insertByDate(transcript);
    if (m_retention == HistoryRetention::None) {
        m_archivedLiveIDs.insert(transcript.id);
        archiveMetrics({transcript});
    }
    enforceLimit();
    expire(m_clock.wallNow());
    return save();
}

void TranscriptHistoryStore::insertByDate(const HistoryTranscript &transcript)
{
    // Finds the first strictly older transcript and inserts before it, which needs a list ordered
    // newest first. Into 12:00, 11:00, 10:00 a second 11:00 goes just before 10:00. If none is
    // older, it goes to the end.
    auto it = std::find_if(m_transcripts.begin(), m_transcripts.end(),
                           [&](const HistoryTranscript &t) { return t.capturedAt < transcript.capturedAt; });
    m_transcripts.insert(it, transcript);
    listChanged();
}

void TranscriptHistoryStore::archiveLeaving(const std::vector<HistoryTranscript> &leaving)
{
    // An archived transcript's identifier stays: the history file holds it until the next
    // snapshot is written, and a relaunch before that must not count it again.
    std::vector<HistoryTranscript> toArchive;
    for (const HistoryTranscript &t : leaving)
        if (!m_archivedLiveIDs.contains(t.id))
            toArchive.push_back(t);
    archiveMetrics(toArchive);
}

void TranscriptHistoryStore::enforceLimit()
{
    if (m_transcripts.size() <= size_t(historyLimit))
        return;
    const size_t excess = m_transcripts.size() - size_t(historyLimit);
    std::vector<QUuid> unpinned;
    // Pinned transcripts are exempt. The rest keep the list's order, so the oldest identifiers end
    // up at the back.
    for (const HistoryTranscript &t : m_transcripts)
        if (!t.pinned)
            unpinned.push_back(t.id);
    if (unpinned.empty())
        return;
    // Pins can keep the list above the limit: three too many with two unpinned removes those two
    // and leaves it one over.
    const size_t take = std::min(excess, unpinned.size());
    const QSet<QUuid> collected(unpinned.end() - qsizetype(take), unpinned.end());
    std::vector<HistoryTranscript> leaving;
    std::vector<HistoryTranscript> kept;
    for (const HistoryTranscript &t : m_transcripts)
        (collected.contains(t.id) ? leaving : kept).push_back(t);
    // Archiving comes before the list is replaced, while the word cache still holds these
    // transcripts. Until setTranscripts() recomputes, the totals count them both in the list and
    // in the archive, so no signal may be sent in between.
    archiveLeaving(leaving);
    setTranscripts(std::move(kept));
    qCInfo(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_pruned")).add(QStringLiteral("count"), qint64(collected.size()))
                                          .add(QStringLiteral("max"), historyLimit);
}

void TranscriptHistoryStore::expire(const QDateTime &asOf)
{
    if (m_retention != HistoryRetention::Day)
        return;
    // A transcript captured exactly at the cut-off stays, as the comparison below is strict. Pins
    // are not looked at here, so a pinned transcript expires like the others.
    const QDateTime cutOff = asOf.addSecs(-dayCutOffSeconds);
    std::vector<HistoryTranscript> leaving;
    std::vector<HistoryTranscript> kept;
    for (const HistoryTranscript &t : m_transcripts)
        (t.capturedAt < cutOff ? leaving : kept).push_back(t);
    // The timer calls this again and again. Leaving early spares a signal and a file write when
    // nothing is old enough.
    if (leaving.empty())
        return;
    archiveLeaving(leaving);
    setTranscripts(std::move(kept));
    (void)save();
    qCInfo(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_expired")).add(QStringLiteral("count"), qint64(leaving.size()));
}

QFuture<bool> TranscriptHistoryStore::setRetention(HistoryRetention retention)
{
    if (retention == m_retention)
        return ready(true);
    QFuture<bool> done;
    m_defaults.setValue(retentionKey, toRawValue(retention));
    // Set before save() is called below, which writes nothing while the retention is None. Leaving
    // None would otherwise not bring the list back to disk.
    m_retention = retention;
    Q_EMIT retentionChanged();
    if (retention == HistoryRetention::None) {
        std::vector<HistoryTranscript> notYetArchived;
        for (const HistoryTranscript &t : m_transcripts)
            if (!m_archivedLiveIDs.contains(t.id))
                notYetArchived.push_back(t);
        // Every transcript of the list is now in the archive (a restored one must not count
        // twice); the identifiers go first so the archive is written with them.
        for (const HistoryTranscript &t : m_transcripts)
            m_archivedLiveIDs.insert(t.id);
        // Done while the list is still in place, so the cached word counts can be used.
        // Transcripts archived earlier were filtered out above, before the identifiers of the
        // whole list were added.
        archiveMetrics(notYetArchived);
        setTranscripts({});
        done = m_persistence->removeFile(m_filePath);
    } else {
        // The list as it stands is written; what was archived while nothing was kept stays out
        // of the totals by its identifier, which the archive's file holds.
        done = save();
    }
    // Under Day this can drop old transcripts at once and queue another save. `done` still stands
    // for the write or removal above.
    restartExpiry();
    return done;
}

void TranscriptHistoryStore::restartExpiry()
{
    // The pending call is dropped first, so that changing the retention does not leave two chains
    // of timers running.
    m_expiryHandle.reset();
    expire(m_clock.wallNow());
    if (m_retention == HistoryRetention::Day)
        scheduleExpiry();
}

void TranscriptHistoryStore::scheduleExpiry()
{
    m_expiryHandle = m_clock.callAfter(std::chrono::seconds(expiryIntervalSeconds), this, [this] {
        expire(m_clock.wallNow());
        // The call is made once per scheduling, so it is renewed here. The retention is checked
        // again because expire() sends signals, and a slot may have changed it.
        if (m_retention == HistoryRetention::Day)
            scheduleExpiry();
    });
}

void TranscriptHistoryStore::dismiss(const QUuid &id)
{
    HistoryTranscript *t = find(id);
    if (!t)
        return;
    t->dismissed = true;
    // Dismissing gives up the pin as well, and undismiss() does not bring it back. The transcript
    // stays in the list and the file, but leaves the totals, the pinned view and the streak.
    t->pinned = false;
    listChanged();
    (void)save();
}

void TranscriptHistoryStore::undismiss(const QUuid &id)
{
    HistoryTranscript *t = find(id);
    if (!t)
        return;
    t->dismissed = false;
    listChanged();
    (void)save();
}

void TranscriptHistoryStore::pin(const QUuid &id)
{
    // At the maximum the request is dropped without a signal. Dismissed transcripts do not use up
    // a place, as pinnedCount() leaves them out.
    if (pinnedCount() >= pinMaximum)
        return;
    HistoryTranscript *t = find(id);
    if (!t)
        return;
    t->pinned = true;
    listChanged();
    (void)save();
}

void TranscriptHistoryStore::unpin(const QUuid &id)
{
    HistoryTranscript *t = find(id);
    if (!t)
        return;
    t->pinned = false;
    listChanged();
    (void)save();
}

void TranscriptHistoryStore::deleteTranscript(const QUuid &id)
{
    std::vector<HistoryTranscript> kept;
    for (const HistoryTranscript &t : m_transcripts)
        if (t.id != id)
            kept.push_back(t);
    // Nothing is archived here, unlike on expiry or clearing, so the words of a deleted transcript
    // that was not archived before leave the lifetime totals.
    setTranscripts(std::move(kept));
    (void)save();
}

void TranscriptHistoryStore::restore(const HistoryTranscript &transcript)
{
    if (contains(transcript.id))
        return;
    insertByDate(transcript);
    (void)save();
}

QFuture<bool> TranscriptHistoryStore::clearHistory()
{
    // Pinned transcripts go too. Their words stay in the lifetime totals through the archive,
    // which has to be updated while the list still exists.
    archiveLeaving(m_transcripts);
    setTranscripts({});
    return save();
}

TranscriptHistoryStore::OverallMetrics TranscriptHistoryStore::computeOverallMetrics()
{
    // A new cache is filled from the current list, so entries of transcripts that left it
    // disappear without a separate clean-up.
    QHash<QUuid, std::pair<size_t, qint64>> cache;
    cache.reserve(qsizetype(m_transcripts.size()));
    qint64 words = 0;
    qint64 timedWords = 0;
    double minutes = 0;
    for (const HistoryTranscript &t : m_transcripts) {
        if (t.dismissed || m_archivedLiveIDs.contains(t.id))
            continue;
        const QString text = t.text();
        const size_t hash = qHash(text);
        qint64 count;
        // A count is reused only if the hash of the text is unchanged, so a transcript whose text
        // was replaced under the same identifier is counted again.
        const auto cached = m_wordCountCache.constFind(t.id);
        if (cached != m_wordCountCache.cend() && cached->first == hash)
            count = cached->second;
        else
            count = wordCount(text);
        cache.insert(t.id, {hash, count});
        words += count;
        if (t.isTimed()) {
            timedWords += count;
            minutes += t.audioDuration / 60.0;
        }
    }
    const qint64 total = words + m_metricsArchive.wordCount;
    const qint64 timedTotal = timedWords + m_metricsArchive.timedWordCount;
    const double totalMinutes = minutes + m_metricsArchive.minutes;
    m_wordCountCache = std::move(cache);
    // The rate uses timed words alone, since untimed ones have no minutes to set against them.
    // With 300 timed words in 2 minutes listed and 700 in 3 archived, it is 1000 / 5 = 200 words a
    // minute. Fractions are cut off, and no recorded time gives 0.
    return {total, totalMinutes > 0 ? qint64(double(timedTotal) / totalMinutes) : 0};
}

void TranscriptHistoryStore::archiveMetrics(const std::vector<HistoryTranscript> &list)
{
    std::vector<const HistoryTranscript *> visible;
    for (const HistoryTranscript &t : list)
        if (!t.dismissed)
            visible.push_back(&t);
    if (visible.empty())
        return;
    HistoryMetricsArchive archive = m_metricsArchive;
    // Read once, so that one batch assigns all its days by the same time zone.
    const HistoryCalendar calendar = this->calendar();
    for (const HistoryTranscript *t : visible) {
        const auto cached = m_wordCountCache.constFind(t->id);
        // The cache leaves out transcripts that were dismissed or archived when it was built, so a
        // missing entry is counted from the text.
        const qint64 count = cached != m_wordCountCache.cend() ? cached->second : wordCount(t->text());
        archive.wordCount += count;
        if (t->isTimed()) {
            archive.timedWordCount += count;
            archive.minutes += t->audioDuration / 60.0;
        }
        const QString key = dayKey(t->capturedAt, calendar);
        if (!archive.days.contains(key)) {
            archive.days.append(key);
            // The keys stay in descending order, so trimming drops the smallest. When the list is
            // full, a key below all the others is added, sorted to the end and removed again.
            std::sort(archive.days.begin(), archive.days.end(), std::greater<>());
            while (archive.days.size() > HistoryMetricsArchive::maximumDays)
                archive.days.removeLast();
        }
    }
    m_metricsArchive = archive;
    m_overallMetrics = computeOverallMetrics();
    m_derivedViewsCache.reset();
    persistMetrics();
}

void TranscriptHistoryStore::persistMetrics()
{
    // Refusing here protects a metrics file that could be neither read nor moved aside. The
    // archive in memory still changes, but those changes end with the process.
    if (m_metricsSavesBlocked) {
        qCWarning(lcVocabulary).noquote() << LogEvent(QStringLiteral("history_metrics_save_refused"));
        return;
    }
    (void)m_persistence->writeMetrics({m_metricsArchive, m_archivedLiveIDs}, m_metricsPath);
}

const TranscriptHistoryStore::DerivedViews &TranscriptHistoryStore::derivedViews(const QDateTime &asOf)
{
    const HistoryCalendar calendar = this->calendar();
    const QDateTime today = calendar.startOfDay(asOf);
    // The views depend on the time only through the day, so calls within one day share the cache
    // and the first call after midnight rebuilds it. The returned reference is good until the
    // cache is next reset or rebuilt.
    if (m_derivedViewsCache && m_derivedViewsCache->calendar == calendar && m_derivedViewsCache->today == today)
        return *m_derivedViewsCache;
    std::vector<HistoryTranscript> sorted = m_transcripts;
    sortNewestFirst(sorted);
    DerivedViews views;
    views.calendar = calendar;
    views.today = today;
    QSet<QUuid> pinnedIDs;
    for (const HistoryTranscript &t : sorted)
        if (t.pinned && !t.dismissed) {
            views.pinned.push_back(t);
            pinnedIDs.insert(t.id);
        }
    views.pinnedCount = qint64(views.pinned.size());
    views.groups = groupByDay(sorted, calendar);
    for (const DateGroup &g : views.groups) {
        DateGroup without{g.id, g.date, {}};
        for (const HistoryTranscript &t : g.transcripts)
            if (!pinnedIDs.contains(t.id))
                without.transcripts.push_back(t);
        // A day whose transcripts are all pinned would leave an empty group, so it is left out of
        // this view. It remains in `groups`.
        if (!without.transcripts.empty())
            views.groupsExcludingPinned.push_back(std::move(without));
    }
    views.streakDays = streakDays(asOf);
    m_derivedViewsCache = std::move(views);
    return *m_derivedViewsCache;
}

qint64 TranscriptHistoryStore::streakDays(const QDateTime &asOf) const
{
    // The days with a visible transcript, and the archive's.
    const HistoryCalendar calendar = this->calendar();
    std::vector<QDateTime> activeDates;
    for (const HistoryTranscript &t : m_transcripts) {
        if (t.dismissed)
            continue;
        const QDateTime day = calendar.startOfDay(t.capturedAt);
        // Neighbours in the list mostly share a day, so the last one found is compared first. The
        // full search covers a day that turns up again out of order.
        if ((activeDates.empty() || activeDates.back() != day)
            && std::find(activeDates.begin(), activeDates.end(), day) == activeDates.end())
            activeDates.push_back(day);
    }
    return streak(activeDays(activeDates, m_metricsArchive.days, calendar), calendar.startOfDay(asOf), calendar);
}

qint64 TranscriptHistoryStore::pinnedCount() const
{
    return std::count_if(m_transcripts.begin(), m_transcripts.end(),
                         [](const HistoryTranscript &t) { return t.pinned && !t.dismissed; });
}

std::optional<QDateTime> TranscriptHistoryStore::lastActiveDay() const
{
    // The front entries of the list and of the archive's days are enough, because both are kept
    // newest first. This avoids going through the whole history.
    std::vector<QDateTime> dates;
    if (!m_transcripts.empty())
        dates.push_back(m_transcripts.front().capturedAt);
    QStringList keys;
    if (!m_metricsArchive.days.isEmpty())
        keys.append(m_metricsArchive.days.front());
    const std::vector<QDateTime> days = activeDays(dates, keys, calendar());
    if (days.empty())
        return std::nullopt;
    return days.front();
}

bool TranscriptHistoryStore::hasVisibleTranscript() const
{
    return std::any_of(m_transcripts.begin(), m_transcripts.end(), [](const HistoryTranscript &t) { return !t.dismissed; });
}

} // namespace qh

#include "moc_TranscriptHistoryStore.cpp"
