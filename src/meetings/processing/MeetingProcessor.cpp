/*
 * Takes recorded meetings through transcription, transcript assembly and audio compression, one
 * meeting at a time. Entries wait in a queue; the one at its head is run in passes, and a new pass
 * follows only when the last one stopped for lack of disk space. A pass resumes at the stage its
 * journal names, and attempts are counted in that journal before the work starts. Compression and
 * diarization can begin beside the transcription: later stages take over their futures, and the
 * run waits for whatever was left unused before it ends. Where a coroutine holds a QPointer to the
 * processor, it tests whether the object was destroyed during an await.
 */
#include "meetings/processing/MeetingProcessor.h"

#include "core/BackgroundPool.h"
#include "core/FreedMemory.h"
#include "core/StoredJson.h"
#include "core/ThreadBudget.h"

#include "meetings/capture/AsyncStream.h"
#include "meetings/capture/MeetingCaptureRecovery.h"
#include "meetings/processing/MeetingAudioCompressor.h"
#include "meetings/processing/ProcessingLogging.h"
#include "meetings/speakers/MeetingTranscriptSave.h"
#include "meetings/speakers/MeetingVoiceProfile.h"
#include "meetings/store/MeetingStore.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace qh {

namespace {

const QString kTranscriptFile = QStringLiteral("transcript.json");

using Stage = MeetingProcessingJournal::Stage;
using StageFailure = MeetingProcessor::StageFailure;

// A missing previous transcript gets a kind of its own because runStage gives up on it at once
// instead of trying again. The type name ends up in the journal's error code, for example
// "assembling:StoreError".
StageFailure storeFailure(const Error &error)
{
    if (MeetingStore::is(error, MeetingStore::StoreError::PreviousTranscriptMissing))
        return {StageFailure::Kind::PreviousTranscriptMissing, QStringLiteral("StoreError"), error.code};
    const bool storeError = MeetingStore::is(error, MeetingStore::StoreError::ReadOnly)
                            || MeetingStore::is(error, MeetingStore::StoreError::NotFound);
    return {StageFailure::Kind::Other, storeError ? QStringLiteral("StoreError") : QStringLiteral("FileError"),
            error.code + (error.detail.isEmpty() ? QString() : QStringLiteral(": ") + error.detail)};
}

// The Cancelled kind makes runStage stop without a second attempt. It is also returned when the
// processor itself was destroyed during an await.
StageFailure cancelledFailure() { return {StageFailure::Kind::Cancelled, QStringLiteral("CancellationError"), QStringLiteral("cancelled")}; }

using CompressAudio = std::function<QCoro::Task<Result<double, StageFailure>>(QString, MeetingCaptureJournal, CancellationToken)>;

// Runs one compression to its end whoever waits for it, into `promise`.
QCoro::Task<void> compressInto(CompressAudio compress, QString folder, MeetingCaptureJournal journal, CancellationToken stop,
                               std::shared_ptr<QPromise<Result<double, StageFailure>>> promise)
{
    // startCompression lets go of the task at once, so the arguments are held by value in this
    // frame, and the shared promise carries the result to whoever awaits its future. finish() must
    // be reached, or that wait would not end.
    auto compressing = compress(folder, journal, stop);
    Result<double, StageFailure> result = co_await std::move(compressing);
    promise->addResult(std::move(result));
    promise->finish();
}

// A ready meeting whose raw tracks still wait for the compression stage: cut off, or failed (an
// earlier run wrote such a journal off as done while the audio stayed uncompressed).
void markFailed(MeetingRecord &r, bool transcribing)
{
    r.phase = MeetingPhase::ProcessingFailed;
    // Only transcription has a step of its own here; a failure in any later stage is recorded as
    // SeparatingVoices.
    r.processingStep = transcribing ? MeetingProcessingStep::Transcribing : MeetingProcessingStep::SeparatingVoices;
    // Pending notes would otherwise keep waiting on a meeting that has stopped; notes in any other
    // state are left as they are.
    if (r.notes == MeetingNotesState::Pending)
        r.notes = MeetingNotesState::NotRequested;
}

bool owesCompression(const MeetingProcessingJournal &journal, std::optional<MeetingAudioState> audio)
{
    // A journal standing at the compression is enough by itself, whatever the audio state says.
    if (journal.stage == Stage::CompressingAudio)
        return true;
    // A Done journal owes the compression only if the audio is uncompressed (an absent state
    // counts as that) and the last error came from that stage: "compressingAudio:CompressionError"
    // qualifies, "assembling:FileError" does not.
    return journal.stage == Stage::Done && audio.value_or(MeetingAudioState::Uncompressed) == MeetingAudioState::Uncompressed
        && journal.lastErrorCode
        && journal.lastErrorCode->startsWith(MeetingProcessingJournal::rawValue(Stage::CompressingAudio) + QLatin1Char(':'));
}

// How long a write the disk refused waits before it is tried again: soon at first, then seldom.
std::chrono::milliseconds rewriteDelay(size_t attempt)
{
    static constexpr std::array<int, 5> kDelaysMs = {1000, 2000, 5000, 15000, 60000};
    // The index is capped at the last entry: attempt 0 waits 1 s, attempt 3 waits 15 s, and
    // attempt 4 and those after it wait 60 s.
    return std::chrono::milliseconds(kDelaysMs[std::min(attempt, kDelaysMs.size() - 1)]);
}

// The diarizer's bound on the meeting's voices: the calendar's attendees and the user.
std::optional<int> speakerBound(const std::optional<MeetingRecord> &record)
{
    // Four attendees give a bound of 5. An absent or zero count gives no bound rather than a bound
    // of 1.
    if (record && record->calendarAttendeeCount && *record->calendarAttendeeCount > 0)
        return int(*record->calendarAttendeeCount + 1);
    return std::nullopt;
}

using Diarization = MeetingTranscriptAssembler::Diarization;

// Runs one diarization to its end whoever waits for it, into `promise`.
QCoro::Task<void> diarizeInto(MeetingDiarizing *diarizer, TrackDiarizationInput input,
                              std::shared_ptr<QPromise<Diarization>> promise)
{
    // diarizeSpokenTrack does not keep this task; settleEarlyDiarization awaits the promise
    // instead, so the run cannot end before finish() is reached here.
    auto diarizing = diarizer->diarize(std::move(input));
    Diarization result = co_await std::move(diarizing);
    promise->addResult(std::move(result));
    promise->finish();
}

bool incomplete(const std::vector<MeetingSegmentRecord> &records)
{
    // An empty list counts as complete, so a recording without speech goes on to the assembly. A
    // single Pending or Failed record is enough to hold the meeting back.
    return std::any_of(records.begin(), records.end(), [](const MeetingSegmentRecord &r) {
        return r.status == MeetingSegmentRecord::Status::Pending || r.status == MeetingSegmentRecord::Status::Failed;
    });
}

} // namespace

MeetingProcessor::MeetingProcessor(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // Hooks left unset get a default here, so later code calls these three without a test. Other
    // optional ones, such as the clock, the languages and the diarizer, are tested where they are
    // used.
    if (!m_deps.compressAudio)
        m_deps.compressAudio = &MeetingProcessor::runAudioCompressor;
    if (!m_deps.measureAudio)
        m_deps.measureAudio = &MeetingProcessor::measureAudioHere;
    if (!m_deps.availableDiskBytes) {
        m_deps.availableDiskBytes = [](const QString &folder) -> std::optional<int64_t> {
            const QStorageInfo info(folder);
            // No figure for an invalid volume; shortOfSpace takes that as room enough, so
            // processing is not held up by a disk it cannot measure.
            return info.isValid() ? std::optional<int64_t>(info.bytesAvailable()) : std::nullopt;
        };
    }
}

MeetingProcessor::~MeetingProcessor() = default;

QDateTime MeetingProcessor::now() const
{
    return m_deps.wallClock ? m_deps.wallClock->wallNow() : QDateTime::currentDateTimeUtc();
}

QString MeetingProcessor::folder(const QUuid &id) const { return m_deps.store->meetingFolder(id); }

bool MeetingProcessor::isQueuedOrRunning(const QUuid &id) const
{
    // An entry leaves m_pending the moment it starts, so both places must be looked at.
    if (m_current && m_current->id == id)
        return true;
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const Entry &e) { return e.id == id; });
}

std::optional<QUuid> MeetingProcessor::current() const
{
    return m_current ? std::optional<QUuid>(m_current->id) : std::nullopt;
}

void MeetingProcessor::enqueue(const QUuid &id, std::shared_ptr<MeetingTranscriptionQueue> queue, bool retryFailedSegments)
{
    enqueueEntry({id, std::move(queue), retryFailedSegments});
}

void MeetingProcessor::enqueueEntry(Entry entry)
{
    // A second request for the same meeting is dropped together with its queue and flags; the
    // entry already held decides how the meeting runs.
    if (isQueuedOrRunning(entry.id))
        return;
    // A mark left from an earlier cancel would end the new run at its first check.
    m_cancelled.remove(entry.id);
    m_pending.push_back(std::move(entry));
    startNextIfIdle();
}

void MeetingProcessor::startNextIfIdle()
{
    // One meeting runs at a time. m_current stays set until runEntry resets it, and runEntry then
    // calls this again for the next entry.
    if (m_current || m_pending.empty())
        return;
    Entry entry = std::move(m_pending.front());
    m_pending.pop_front();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Set before runEntry is called, because a QCoro task runs at once up to its first suspension
    // and its steps read m_current. The serial tells two runs of the same meeting apart, which
    // rewriteOnceWritable depends on.
    m_current = Running{entry.id, done->future(), ++m_runSerial};
    [[maybe_unused]] auto detached = runEntry(std::move(entry), done);
}

QCoro::Task<void> MeetingProcessor::runEntry(Entry entry, std::shared_ptr<QPromise<void>> done)
{
    // The loop below holds everything a pass needs in locals, while the object may be destroyed at
    // any await; self is tested before members are touched again.
    QPointer<MeetingProcessor> self(this);
    const QUuid id = entry.id;
    std::shared_ptr<MeetingTranscriptionQueue> queue = std::move(entry.queue);
    bool retryFailedSegments = entry.retryFailedSegments;
    const bool compressAgain = entry.compressAgain;
    // A stop source that was cancelled stays cancelled, and an owed journal belongs to one
    // meeting, so both start afresh for this run.
    m_compressionStop = CancellationSource();
    m_owedJournal.reset();
    for (;;) {
        // Cleared for each pass; process, runStage and fail raise it when the disk is short, and
        // it is the one reason the loop goes round again.
        m_failedShortOfSpace = false;
        {
            auto running = process(id, queue, retryFailedSegments, compressAgain);
            co_await std::move(running);
        }
        // A diarization started beside the transcription reads the meeting's tracks and has no
        // stop: the run waits for it, so that none outlives the run.
        if (self && m_earlyDiarization) {
            auto settling = settleEarlyDiarization();
            co_await std::move(settling);
        }
        // A run that ended before its compression stage (a failure, a cancel) leaves no
        // compression behind it: the meeting's folder is the caller's again once the run is done.
        // What it compressed would go unused (a new run compresses again), so it is stopped: a
        // failed meeting would otherwise refuse its Retry until a long compression ended.
        if (self && m_earlyCompression) {
            m_compressionStop.cancel();
            // Taken out of the member before the wait, so the next pass finds no started
            // compression and may begin its own.
            QFuture<Compression> early = *std::exchange(m_earlyCompression, std::nullopt);
            const Compression unused = co_await early;
            static_cast<void>(unused);
            if (self)
                m_compressionStop = CancellationSource(); // a run started again compresses anew
        }
        if (!self || !m_failedShortOfSpace)
            break;
        auto waiting = waitForSpace(id);
        // False means that the meeting was cancelled while it waited or that the processor is
        // gone.
        if (!co_await std::move(waiting))
            break;
        // Again from what reached the disk: the live records may name audio that never did, and
        // the records the full disk refused are missing from the log. A run not yet past its
        // assembly so transcribes again whatever speech on disk has no record.
        queue.reset();
        // From here on the pass works without the live queue, so recoverTranscription reads the
        // records from disk. An owed journal already at CompressingAudio keeps its stage, as its
        // assembly is over.
        retryFailedSegments = true;
        if (m_owedJournal && m_owedJournal->stage == Stage::Assembling)
            m_owedJournal->stage = Stage::Transcribing;
    }
    // Finished before self is tested, so a cancel() waiting on this future is released even when
    // the processor has been destroyed.
    done->finish();
    if (!self)
        co_return;
    // startNextIfIdle returns early while m_current is set, so it must be reset first. The cancel
    // mark is dropped with the run it was meant for.
    m_current.reset();
    m_cancelled.remove(id);
    startNextIfIdle();
    // The run's transcription, diarization and text freed their buffers between blocks that
    // stay (the library's new entry, the page's models): the free pages among them go back once
    // nothing else is processed.
    if (!m_current)
        (void)QtConcurrent::run(&backgroundPool(), [] { returnMemoryAfterUse(); });
    // Emitted after the next entry may have started, so a handler that asks current() can already
    // see another meeting.
    Q_EMIT meetingFinished(id);
}

QCoro::Task<std::optional<MeetingRecord>> MeetingProcessor::readRecord(QUuid id)
{
    MeetingStore *store = m_deps.store;
    // An error from the store becomes nullopt, so callers cannot tell a missing record from one
    // that does not read.
    auto reading = store->run([id](MeetingStore &s) -> std::optional<MeetingRecord> {
        auto record = s.record(id);
        return record ? std::optional<MeetingRecord>(*record) : std::nullopt;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<bool> MeetingProcessor::updateRecord(QUuid id, std::function<void(MeetingRecord &)> change)
{
    MeetingStore *store = m_deps.store;
    // Reading, changing and writing happen inside one store call, so the change applies to the
    // record as it is stored now and not to a copy the caller read before an await. False covers a
    // missing record, a read-only meeting and a refused write.
    auto updating = store->run([id, change](MeetingStore &s) -> bool {
        auto record = s.record(id);
        if (!record || s.isReadOnly(id))
            return false;
        change(*record);
        return bool(s.writeRecord(id, *record));
    });
    co_return co_await std::move(updating);
}

QCoro::Task<bool> MeetingProcessor::writeJournal(QUuid id, MeetingProcessingJournal journal)
{
    MeetingStore *store = m_deps.store;
    // The journal is captured by value, so the caller may go on changing its own. Several callers
    // ignore a false result and continue with the journal in memory.
    auto writing = store->run([id, journal](MeetingStore &s) -> bool {
        return bool(s.writeFile(journal.toJson(), MeetingProcessingJournal::fileName, id));
    });
    co_return co_await std::move(writing);
}

bool MeetingProcessor::shortOfSpace(const QString &folder) const
{
    const std::optional<int64_t> bytes = m_deps.availableDiskBytes(folder);
    // Exactly the minimum is enough; one byte less is short. An unknown amount is not short.
    return bytes && *bytes < m_deps.minimumFreeBytes;
}

QCoro::Task<bool> MeetingProcessor::waitForSpace(QUuid id)
{
    QPointer<MeetingProcessor> self(this);
    const QString folder = this->folder(id);
    qCWarning(lcMeetingProcessor).noquote() << "Meeting processing waits for free disk space";
    // Set before the signals and reset before the second spaceWaitChanged, so a handler finds the
    // member in step with what it is told.
    m_waitingForSpace = id;
    Q_EMIT waitingForSpace(id);
    Q_EMIT spaceWaitChanged(id);
    // The setting is in seconds and may be fractional: 2.5 becomes 2500 ms.
    const auto interval = std::chrono::milliseconds(qint64(m_deps.spaceCheckInterval * 1000));
    bool room = true;
    // Space is tested before the first sleep, so a disk that has already recovered costs no delay.
    // A cancel is noticed only after a sleep and so can take up to one interval.
    while (shortOfSpace(folder)) {
        co_await QCoro::sleepFor(interval);
        if (!self)
            co_return false;
        if (m_cancelled.contains(id)) {
            room = false;
            break;
        }
    }
    m_waitingForSpace.reset();
    if (room)
        qCInfo(lcMeetingProcessor).noquote() << "Disk space is back; meeting processing goes on";
    Q_EMIT spaceWaitChanged(id);
    co_return room;
}

QCoro::Task<void> MeetingProcessor::fail(MeetingProcessingJournal journal, QUuid id)
{
    // On a short disk nothing is written and the meeting is not marked failed. The journal is kept
    // in memory, runEntry waits for space, and the next pass takes it instead of the older one on
    // disk.
    if (m_failedShortOfSpace || shortOfSpace(folder(id))) {
        m_failedShortOfSpace = true;
        m_owedJournal = std::move(journal);
        co_return;
    }
    QPointer<MeetingProcessor> self(this);
    // Read before the awaits, so that keepFailure can later recognise the run this failure came
    // from.
    const qint64 serial = m_current ? m_current->serial : 0;
    journal.updatedAt = now();
    // The journal goes before the record: if the process ends between the two writes, a record
    // still in an unfinished phase is picked up by resumeUnfinished.
    auto writing = writeJournal(id, journal);
    const bool journalWritten = co_await std::move(writing);
    if (!self)
        co_return;
    const bool transcribing = journal.stage == Stage::Transcribing;
    auto updating = updateRecord(id, [transcribing](MeetingRecord &r) { markFailed(r, transcribing); });
    const bool recordWritten = co_await std::move(updating);
    if (!self || (journalWritten && recordWritten))
        co_return;
    qCWarning(lcMeetingProcessor).noquote() << "The failed processing could not be saved; it is written again once the disk takes it";
    // Not awaited, since its first retry comes after a delay and the run must be able to end
    // meanwhile. The serial lets it write during this run but give way to a later one.
    [[maybe_unused]] auto kept = keepFailure(std::move(journal), id, transcribing, serial);
}

QCoro::Task<void> MeetingProcessor::keepFailure(MeetingProcessingJournal journal, QUuid id, bool transcribing, qint64 serial)
{
    // The true lets the write go in while the failed run is still ending.
    auto writing = rewriteOnceWritable(id, serial, true, [id, journal = std::move(journal), transcribing](MeetingStore &s) {
        auto record = s.record(id);
        // The failed phase is the last thing written, so finding it means the failure has been
        // saved and nothing is left to do. A meeting that was deleted or is read-only ends the
        // retries too.
        if (!record || s.isReadOnly(id) || record->phase == MeetingPhase::ProcessingFailed)
            return RewriteOutcome::Moot;
        // A refusal of either file repeats both on the next round; writing the same journal twice
        // does no harm.
        if (!s.writeFile(journal.toJson(), MeetingProcessingJournal::fileName, id))
            return RewriteOutcome::Refused;
        markFailed(*record, transcribing);
        return s.writeRecord(id, *record) ? RewriteOutcome::Written : RewriteOutcome::Refused;
    });
    co_await std::move(writing);
}

QCoro::Task<void> MeetingProcessor::compressOnceWritable(MeetingProcessingJournal journal, QUuid id, qint64 serial)
{
    QPointer<MeetingProcessor> self(this);
    // The false holds the write back until the failed run is over. The enqueueEntry that follows
    // would drop the meeting as a duplicate while that run was still current.
    auto writing = rewriteOnceWritable(id, serial, false, [id, journal = std::move(journal)](MeetingStore &s) {
        auto record = s.record(id);
        // Audio in any other state needs no compression, so the journal is left alone and no new
        // run is queued.
        if (!record || s.isReadOnly(id) || record->audio != MeetingAudioState::Uncompressed)
            return RewriteOutcome::Moot;
        return s.writeFile(journal.toJson(), MeetingProcessingJournal::fileName, id) ? RewriteOutcome::Written
                                                                                     : RewriteOutcome::Refused;
    });
    // One more attempt once written, as a launch gives a compression whose attempts ran out.
    if (co_await std::move(writing) && self)
        enqueueEntry({id, {}, false, true});
}

QCoro::Task<bool> MeetingProcessor::rewriteOnceWritable(QUuid id, qint64 serial, bool duringTheRun,
                                                        std::function<RewriteOutcome(MeetingStore &)> write)
{
    QPointer<MeetingProcessor> self(this);
    MeetingStore *store = m_deps.store;
    // Goes round until the write succeeds, proves pointless, or gives way to a newer run. Rounds
    // spent waiting for the old run to end also raise the attempt number and so lengthen the
    // delay.
    for (size_t attempt = 0;; ++attempt) {
        co_await QCoro::sleepFor(rewriteDelay(attempt));
        if (!self)
            co_return false;
        // The serial is compared as well as the id, because the same meeting may have been started
        // again since: that is a different run, and it takes over.
        const bool sameRun = m_current && m_current->id == id && m_current->serial == serial;
        // The run that failed is still ending: asked again on the next round, unless what is
        // written may go in meanwhile.
        if (sameRun && !duringTheRun)
            continue;
        // Queued or running again: that run writes what becomes of the meeting.
        if (!sameRun && isQueuedOrRunning(id))
            co_return false;
        auto writing = store->run([write](MeetingStore &s) { return write(s); });
        const RewriteOutcome outcome = co_await std::move(writing);
        if (!self)
            co_return false;
        // Written gives true and Moot gives false; only Refused leads to another round.
        if (outcome != RewriteOutcome::Refused)
            co_return outcome == RewriteOutcome::Written;
    }
}

QCoro::Task<void> MeetingProcessor::failUnlessCancelled(MeetingProcessingJournal journal, QUuid id)
{
    // A cancelled meeting is not failed: its cancellation ends it.
    if (m_cancelled.contains(id))
        co_return;
    auto failing = fail(std::move(journal), id);
    co_await std::move(failing);
}

QCoro::Task<bool> MeetingProcessor::runStage(Stage stage, MeetingProcessingJournal *journal, QUuid id,
                                             std::function<QCoro::Task<StageResult>()> body)
{
    // Gives true once a body succeeds. On false the reason is in lastErrorCode, except when the
    // count or a cancel stopped the loop before a body ran, which leaves the code as it was.
    const QString key = MeetingProcessingJournal::rawValue(stage);
    for (;;) {
        // Two attempts per stage, counted across launches: a stored 0 allows the body twice, a
        // stored 1 once, and a stored 2 not at all.
        if (journal->attempts.value(key, 0) > 1)
            co_return false;
        if (m_cancelled.contains(id))
            co_return false;
        journal->attempts[key] = journal->attempts.value(key, 0) + 1;
        journal->updatedAt = now();
        auto writing = writeJournal(id, *journal);
        co_await std::move(writing);
        Q_EMIT stageStarted(id, key);
        // The body is a parameter of this coroutine, so the lambda and its captures stay alive
        // while the task it returned is suspended. It is called again for a retry and must give a
        // new task each time.
        auto running = body();
        const StageResult result = co_await std::move(running);
        if (result)
            co_return true;
        const StageFailure &failure = result.error();
        // Trying again would not bring the file back. The code has no stage prefix because process
        // and retry compare it with exactly this text.
        if (failure.kind == StageFailure::Kind::PreviousTranscriptMissing) {
            journal->lastErrorCode = QStringLiteral("previous_transcript_missing");
            co_return false;
        }
        // Stage and type joined, for example "transcribing:ReadError". owesCompression recognises
        // a failed compression by the part up to the colon.
        journal->lastErrorCode = key + QLatin1Char(':') + failure.typeName;
        qCCritical(lcMeetingProcessor).noquote() << "Meeting stage" << key << "failed:" << failure.description;
        if (failure.kind == StageFailure::Kind::Cancelled)
            co_return false;
        if (shortOfSpace(folder(id))) {
            // The attempt is given back, and once the disk has room the run starts again from what
            // reached it: this body's inputs (the capture journal, the records) may be staler than
            // the disk.
            journal->attempts[key] -= 1;
            m_failedShortOfSpace = true;
            // The copy carries the lowered count, so an attempt spent on a full disk does not use
            // up one of the two.
            m_owedJournal = *journal;
            co_return false;
        }
        // Segments that failed are not tried again within the run; retry() asks for them with its
        // own flag. Failures of the Other kind go round the loop until the count stops them.
        if (failure.kind == StageFailure::Kind::SegmentsFailed)
            co_return false;
    }
}

QCoro::Task<void> MeetingProcessor::process(QUuid id, std::shared_ptr<MeetingTranscriptionQueue> queue, bool retryFailedSegments,
                                            bool compressAgain)
{
    // One pass over the meeting, from the stage its journal names to the last stage it can finish.
    // It returns no result: the outcome is in the journal, the record and m_failedShortOfSpace.
    QPointer<MeetingProcessor> self(this);
    MeetingStore *store = m_deps.store;
    const QString folder = this->folder(id);

    auto readingRecord = readRecord(id);
    const std::optional<MeetingRecord> record = co_await std::move(readingRecord);
    // A failed meeting is left alone here; retry() moves it out of that phase before it queues it.
    if (!self || !record || record->phase == MeetingPhase::ProcessingFailed)
        co_return;

    auto readingJournal = store->run([id](MeetingStore &s) { return s.readFileAs<MeetingProcessingJournal>(MeetingProcessingJournal::fileName, id); });
    std::optional<MeetingProcessingJournal> stored = co_await std::move(readingJournal);
    // A journal the full disk kept from the file (an attempt given back) is newer than the file.
    if (m_owedJournal)
        stored = std::exchange(m_owedJournal, std::nullopt);
    MeetingProcessingJournal journal;
    if (stored) {
        journal = *stored;
    } else {
        // A live queue already holds the records of this recording, so only the assembly is left.
        // Without one the speech on disk has to be transcribed first.
        journal.stage = queue ? Stage::Assembling : Stage::Transcribing;
        journal.updatedAt = now();
    }

    // A ready phase or a revision of at least 1 means a transcript was saved before. If its file
    // is gone the meeting fails under a code of its own, and no new transcript is assembled in its
    // place.
    const bool hadTranscript = record->phase == MeetingPhase::Ready || record->transcriptRevision >= 1;
    const QString transcriptPath = QDir(folder).filePath(kTranscriptFile);
    if (hadTranscript && !QFileInfo::exists(transcriptPath)) {
        journal.stage = Stage::Assembling;
        journal.lastErrorCode = QStringLiteral("previous_transcript_missing");
        auto failing = fail(journal, id);
        co_await std::move(failing);
        co_return;
    }

    if (compressAgain && record->phase == MeetingPhase::Ready && owesCompression(journal, record->audio)) {
        // The raw tracks still wait for audio that decodes back to them: this launch tries once
        // more. Counted as the others are, so an attempt that brings the process down is not
        // made again within the launch.
        journal.stage = Stage::CompressingAudio;
        const QString key = MeetingProcessingJournal::rawValue(Stage::CompressingAudio);
        // Lowered to at most 1, so that runStage allows another body: a stored 2 becomes 1 and
        // gives one attempt, while a stored 0 stays 0 and keeps both.
        journal.attempts[key] = std::min<qint64>(journal.attempts.value(key, 0), 1);
    }

    // Done holds only if the transcript can be read. A file that exists but does not decode passes
    // the check above and is caught here; the assembly then starts again with its count at 0.
    if (journal.stage == Stage::Done) {
        auto reading = store->run([id](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(kTranscriptFile, id).has_value(); });
        if (co_await std::move(reading))
            co_return;
        journal.stage = Stage::Assembling;
        journal.attempts[MeetingProcessingJournal::rawValue(Stage::Assembling)] = 0;
    }

    // The capture as it reached the disk, before any stage reads it: a journal the full disk kept
    // from its writes (left "recording", or counting fewer frames than the files hold) is
    // rewritten from the segment files. While the disk is still too full for that write, the run
    // waits for space and starts again from the top.
    const QDateTime at = now();
    // Reading the segment files can take a while, so it runs on the background pool. The time is
    // taken beforehand because now() uses members of this object.
    QFuture<MeetingCaptureRecovery::Reconciled> reconciling =
        QtConcurrent::run(&backgroundPool(), [folder, at] { return MeetingCaptureRecovery::reconcile(folder, at); });
    const MeetingCaptureRecovery::Reconciled capture = co_await reconciling;
    if (!self)
        co_return;
    if (!capture.saved) {
        if (shortOfSpace(folder)) {
            m_failedShortOfSpace = true;
            m_owedJournal = journal;
            co_return;
        }
        qCWarning(lcMeetingProcessor).noquote() << "The capture journal could not be rewritten; processing goes on from the files:"
                                                << capture.saved.error().detail;
    }
    std::optional<MeetingCaptureJournal> reached = capture.journal;
    // Only a journal reported as Missing counts as an empty recording; any other outcome goes on
    // to the failure below.
    if (!reached && MeetingCaptureJournal::read(folder).outcome == MeetingCaptureJournal::Read::Outcome::Missing) {
        // Neither a journal nor a track reached the disk (a start it refused): nothing was
        // recorded, and the meeting is finished as the empty recording it is rather than failed
        // again at every Try Again.
        MeetingCaptureJournal empty;
        empty.stopReason = MeetingCaptureJournal::StopReason::CaptureFailed;
        // Start and stop are the same moment, which gives the empty recording no length.
        empty.startedAt = record->startedAt;
        empty.stoppedAt = record->startedAt;
        reached = empty;
    }
    if (!reached) {
        qCCritical(lcMeetingProcessor) << "No capture journal; nothing to process";
        // The failure keeps the journal's current stage, so a later retry goes on from there.
        journal.lastErrorCode = QStringLiteral("missing_capture");
        auto failing = fail(journal, id);
        co_await std::move(failing);
        co_return;
    }
    const MeetingCaptureJournal captureJournal = *reached;

    // A ready meeting whose compression was cut off stays ready while its audio is compressed.
    if (!(record->phase == MeetingPhase::Ready && journal.stage == Stage::CompressingAudio)) {
        const bool transcribing = journal.stage == Stage::Transcribing;
        // The result is not looked at: if the write is refused, the record keeps its older phase
        // while the run goes on.
        auto marking = updateRecord(id, [transcribing](MeetingRecord &r) {
            r.phase = MeetingPhase::Processing;
            r.processingStep = transcribing ? MeetingProcessingStep::Transcribing : MeetingProcessingStep::SeparatingVoices;
        });
        co_await std::move(marking);
        if (!self)
            co_return;
    }

    // Started this early, the compression overlaps the stages before it. A pass that resumes at
    // CompressingAudio starts none here, and its stage body compresses instead.
    if (journal.stage == Stage::Transcribing || journal.stage == Stage::Assembling)
        startCompression(folder, captureJournal);

    std::vector<MeetingSegmentRecord> records;
    // Without a queue the list stays empty and passes the check below; it is filled later by the
    // transcription or from disk.
    if (queue)
        records = queue->orderedRecords();
    if (incomplete(records)) {
        // The stage goes back to Transcribing so that retry() sees it and asks for the failed
        // segments again.
        journal.stage = Stage::Transcribing;
        journal.lastErrorCode = QStringLiteral("segments_failed");
        auto failing = fail(journal, id);
        co_await std::move(failing);
        co_return;
    }

    if (journal.stage == Stage::Transcribing) {
        // Voices are separated at the assembly's first two attempts, as the assembly below decides.
        const bool separate = journal.attempts.value(MeetingProcessingJournal::rawValue(Stage::Assembling), 0) < 2;
        if (separate && m_deps.makeDiarizer) {
            // This only prepares the diarization; a track's work starts in diarizeSpokenTrack once
            // it has words. When no diarizer is made, nothing is prepared and those calls return
            // at once.
            if (MeetingDiarizing *diarizer = m_deps.makeDiarizer())
                m_earlyDiarization =
                    EarlyDiarization{folder, captureJournal, diarizer, speakerBound(record), {}, false};
        }
        // records is captured by reference. That holds because this frame stays suspended in the
        // await on runStage for as long as the body runs.
        auto body = [this, folder, captureJournal, retryFailedSegments, &records]() -> QCoro::Task<StageResult> {
            auto recovering = recoverTranscription(folder, captureJournal, retryFailedSegments);
            auto result = co_await std::move(recovering);
            if (!result)
                co_return result.error();
            // Filled only on success, so a failed attempt leaves no partial list behind for the
            // assembly.
            records = std::move(*result);
            co_return StageResult{};
        };
        auto staging = runStage(Stage::Transcribing, &journal, id, body);
        const bool ok = co_await std::move(staging);
        if (!self)
            co_return;
        if (!ok) {
            auto failing = failUnlessCancelled(journal, id);
            co_await std::move(failing);
            co_return;
        }
        // Journaled before the assembly begins, so a process that ends there resumes without
        // transcribing the meeting again.
        journal.stage = Stage::Assembling;
        auto writing = writeJournal(id, journal);
        co_await std::move(writing);
    }

    // Empty when the pass began at a later stage without a queue, and also when the recording held
    // no speech; in the second case the load simply finds nothing to add.
    if (records.empty()) {
        QFuture<std::vector<MeetingSegmentRecord>> loading =
            QtConcurrent::run(&backgroundPool(), [folder] { return MeetingSegmentList::loadRecords(folder); });
        records = co_await loading;
    }
    if (!self || m_cancelled.contains(id))
        co_return;
    // The same test as above, now for records that came from disk or from the transcription stage.
    if (incomplete(records)) {
        journal.stage = Stage::Transcribing;
        journal.lastErrorCode = QStringLiteral("segments_failed");
        auto failing = fail(journal, id);
        co_await std::move(failing);
        co_return;
    }

    if (journal.stage == Stage::Assembling) {
        auto stepping = updateRecord(id, [](MeetingRecord &r) { r.processingStep = MeetingProcessingStep::SeparatingVoices; });
        co_await std::move(stepping);
        const QString assemblingKey = MeetingProcessingJournal::rawValue(Stage::Assembling);
        // Decided once, before runStage raises the count, so both of its attempts separate voices.
        // With 2 attempts stored runStage refuses, and the plain assembly below follows.
        const bool separate = journal.attempts.value(assemblingKey, 0) < 2;
        auto body = [this, id, folder, captureJournal, &records, separate]() -> QCoro::Task<StageResult> {
            auto assembling = assembleTranscript(id, folder, captureJournal, records, separate);
            co_return co_await std::move(assembling);
        };
        auto staging = runStage(Stage::Assembling, &journal, id, body);
        const bool ok = co_await std::move(staging);
        // runStage has already put the journal aside for the next pass; writing a failure here
        // would mark the meeting failed for lack of space.
        if (!self || m_failedShortOfSpace)
            co_return;
        // An assembly without voices would lack the same file, so the plain one is skipped for
        // this code.
        if (!ok && journal.lastErrorCode == QStringLiteral("previous_transcript_missing")) {
            auto failing = failUnlessCancelled(journal, id);
            co_await std::move(failing);
            co_return;
        }
        if (!ok) {
            if (m_cancelled.contains(id))
                co_return;
            // One more assembly without voice separation, counted as a third attempt and
            // journaled before it runs: a body that crashes the process ends failed instead of
            // running again at every launch.
            if (journal.attempts.value(assemblingKey, 0) >= 3) {
                // A stored 3 means an earlier plain assembly was begun and never got past this
                // stage. If it left no error code, the failure is recorded as
                // "assembling:Interrupted".
                if (!journal.lastErrorCode)
                    journal.lastErrorCode = assemblingKey + QStringLiteral(":Interrupted");
                auto failing = fail(journal, id);
                co_await std::move(failing);
                co_return;
            }
            // Set by hand and followed by a direct call, because runStage refuses any attempt
            // beyond the second.
            journal.attempts[assemblingKey] = 3;
            journal.updatedAt = now();
            auto writing = writeJournal(id, journal);
            co_await std::move(writing);
            Q_EMIT stageStarted(id, assemblingKey);
            auto assembling = assembleTranscript(id, folder, captureJournal, records, false);
            const StageResult plain = co_await std::move(assembling);
            if (!self)
                co_return;
            // A count given back as 2 brings the next pass to this plain assembly again; left at
            // 3, it would end as failed in the check above.
            if (!plain) {
                // As a counted stage gives its attempt back on a full disk, so does this one.
                if (shortOfSpace(folder))
                    journal.attempts[assemblingKey] = 2;
                auto failing = failUnlessCancelled(journal, id);
                co_await std::move(failing);
                co_return;
            }
        }
        // Written before the compression starts, so a relaunch goes straight to the audio and does
        // not assemble the transcript again.
        journal.stage = Stage::CompressingAudio;
        auto writing = writeJournal(id, journal);
        co_await std::move(writing);
        if (!self || m_cancelled.contains(id))
            co_return;
    } else if (journal.stage != Stage::CompressingAudio) {
        co_return;
    }

    // The transcript is read back before the compression, because that stage ends by deleting the
    // raw tracks, which a new assembly with voice separation would need.
    auto readingTranscript = store->run([id](MeetingStore &s) { return s.readFileAs<MeetingTranscript>(kTranscriptFile, id).has_value(); });
    const bool haveTranscript = co_await std::move(readingTranscript);
    if (!self)
        co_return;
    if (!haveTranscript) {
        journal.stage = Stage::Assembling;
        journal.lastErrorCode = QStringLiteral("missing_transcript");
        auto failing = fail(journal, id);
        co_await std::move(failing);
        co_return;
    }
    auto body = [this, id, folder, captureJournal]() -> QCoro::Task<StageResult> {
        // The first attempt is the compression that ran beside the stages before; a retry
        // compresses again.
        std::optional<QFuture<Compression>> started = std::exchange(m_earlyCompression, std::nullopt);
        auto compressing = compressMeetingAudio(id, folder, captureJournal, std::move(started));
        co_return co_await std::move(compressing);
    };
    // An early compression that has already failed counts as the first attempt; the second call of
    // the body finds the member empty and compresses anew.
    auto staging = runStage(Stage::CompressingAudio, &journal, id, body);
    const bool compressed = co_await std::move(staging);
    if (!self || m_failedShortOfSpace)
        co_return;
    // fail() is not used here: the transcript exists and only the audio is outstanding, so the
    // meeting is not marked failed.
    if (!compressed) {
        // The raw tracks stay until compressed audio is proven to hold them: the journal keeps
        // the stage (and why it failed), so the next launch compresses them again. A cancelled
        // run leaves the journal as it was.
        if (!m_cancelled.contains(id)) {
            const qint64 serial = m_current ? m_current->serial : 0;
            journal.updatedAt = now();
            auto writing = writeJournal(id, journal);
            const bool written = co_await std::move(writing);
            if (self && !written) {
                // Not awaited, because it waits for this very run to end before it writes the
                // journal and queues the meeting again.
                [[maybe_unused]] auto again = compressOnceWritable(journal, id, serial);
            }
        }
        co_return;
    }
    // If this write is refused the file still says CompressingAudio. The next launch then repeats
    // the stage, and compressMeetingAudio finds the record already Compressed and only clears away
    // leftover tracks.
    journal.stage = Stage::Done;
    auto writing = writeJournal(id, journal);
    co_await std::move(writing);
}

QCoro::Task<Result<std::vector<MeetingSegmentRecord>, StageFailure>>
MeetingProcessor::recoverTranscription(QString folder, MeetingCaptureJournal journal, bool retryFailedSegments)
{
    // Restores the records an earlier run saved, finds the speech that has none, and transcribes
    // only that. Detection and recognition overlap: the pool feeds the stream while the queue
    // consumes it.
    QPointer<MeetingProcessor> self(this);
    QStringList candidates = m_deps.languages ? m_deps.languages() : QStringList();
    // The queue is given at least one language, English when none is set.
    if (candidates.isEmpty())
        candidates = {QStringLiteral("en")};
    auto queue = m_deps.queueClock
                     ? std::make_shared<MeetingTranscriptionQueue>(folder, m_deps.makeEngine, candidates, *m_deps.queueClock)
                     : std::make_shared<MeetingTranscriptionQueue>(folder, m_deps.makeEngine, candidates);
    // Kept in a member so that cancel() can close it and setPausedForDictation() can pause it. The
    // current pause is applied at once, since dictation may have begun before this queue existed.
    m_recoveryQueue = queue;
    queue->setPaused(m_pausedForDictation);
    // A track's diarization starts with its first words, beside the rest of the transcription.
    queue->setRecordSaved([self](const MeetingSegmentRecord &record) {
        // The queue is shared and may call back after the processor is gone, hence the guarded
        // pointer. Records that give no words do not start a diarization.
        if (self && MeetingTrackTimeline::givesWords(record))
            self->diarizeSpokenTrack(record.job.track);
    });
    {
        auto restoring = queue->restore(retryFailedSegments);
        co_await std::move(restoring);
    }
    // Taken after restore() and before any new job is queued, so it lists exactly the speech that
    // needs no second transcription.
    const auto known = queue->orderedRecords();
    // Words an earlier run transcribed count as well.
    for (const MeetingTrack track : kMeetingTracks)
        if (MeetingTranscriptAssembler::diarizes(known, track))
            diarizeSpokenTrack(track);
    MeetingSegmentList::MakeVAD makeVAD = m_deps.makeVAD;
    // Each missing job is queued as soon as the offline pass finds it: the recogniser works
    // while the rest of the audio goes through voice activity, in the order the list gives.
    auto missing = std::make_shared<AsyncStream<MeetingSegmentJob>>();
    // Runs on the pool with everything it uses captured by value; `missing` is shared with the
    // consumer on this side.
    QFuture<Result<std::vector<MeetingSegmentJob>, PCM16WAVFile::ReadError>> computing =
        QtConcurrent::run(&backgroundPool(), [folder, journal, makeVAD, known, missing] {
            // Each job found is compared with the known records, and only what they leave
            // uncovered goes to the queue.
            auto found = MeetingSegmentList::segmentRecordedCapture(folder, journal, makeVAD, [&](const MeetingSegmentJob &job) {
                for (const auto &uncovered : MeetingSegmentList::missingJobs({job}, known))
                    missing->yield(uncovered);
            });
            // Ends the stream. It follows the segmentation whether that succeeded or not, so
            // consume() below does not wait for jobs that will not come.
            missing->finish();
            return found;
        });
    queue->setPriority(MeetingTranscriptionQueue::Priority::UserInitiated);
    {
        auto queueing = queue->consume(missing);
        co_await std::move(queueing);
    }
    // The stream has ended by now, so this wait is short. It fetches the segmentation's own
    // result, which the stream does not carry.
    const auto jobs = co_await computing;
    // Audio that could not be read fails the stage even if other jobs were transcribed, because
    // some speech may have gone unnoticed.
    if (!jobs) {
        queue->setPaused(true);
        auto closing = queue->close();
        co_await std::move(closing);
        // Compared by identity, so that only this call's own queue is cleared from the member.
        if (self && m_recoveryQueue == queue)
            m_recoveryQueue.reset();
        co_return StageFailure{StageFailure::Kind::Other, QStringLiteral("ReadError"), jobs.error().description()};
    }
    // The queue is told that no more jobs come before drain() waits for those it has. The records
    // are read after that wait, so the last jobs are among them.
    queue->finishInput();
    {
        auto draining = queue->drain();
        co_await std::move(draining);
    }
    auto records = queue->orderedRecords();
    {
        auto closing = queue->close();
        co_await std::move(closing);
    }
    if (self && m_recoveryQueue == queue)
        m_recoveryQueue.reset();
    // This kind makes runStage stop after one attempt. A cancel that closes the queue early can
    // end here as well, and process then leaves the meeting unfailed.
    if (incomplete(records))
        co_return StageFailure{StageFailure::Kind::SegmentsFailed, QStringLiteral("ProcessingError"), QStringLiteral("segmentsFailed")};
    co_return records;
}

void MeetingProcessor::diarizeSpokenTrack(MeetingTrack track)
{
    // A track is diarized once, however many of its records are saved. Once the assembly has
    // copied the futures nothing new may start, as it would not see the result.
    if (!m_earlyDiarization || m_earlyDiarization->taken || m_earlyDiarization->tracks.count(track) != 0)
        return;
    EarlyDiarization &early = *m_earlyDiarization;
    auto promise = std::make_shared<QPromise<Diarization>>();
    promise->start();
    // Entered in the map before the work starts, so that a further record of this track finds it
    // there and returns.
    early.tracks.emplace(track, promise->future());
    TrackDiarizationInput input =
        MeetingTranscriptAssembler::diarizationInput(early.folder, early.journal, track, early.maxSpeakers);
    [[maybe_unused]] auto detached = diarizeInto(early.diarizer, std::move(input), std::move(promise));
}

QCoro::Task<void> MeetingProcessor::settleEarlyDiarization()
{
    // Moved out of the member before the first wait, so a record saved meanwhile cannot start
    // another track that this loop would miss.
    const EarlyDiarization early = *std::exchange(m_earlyDiarization, std::nullopt);
    for (const auto &[track, diarization] : early.tracks) {
        QFuture<Diarization> running = diarization;
        const Diarization unused = co_await running;
        static_cast<void>(unused);
    }
    // The diarizer is released here only if tracks were started and the assembly did not take them
    // over.
    if (!early.taken && !early.tracks.empty()) {
        auto releasing = early.diarizer->release();
        co_await std::move(releasing);
    }
}

QCoro::Task<MeetingProcessor::StageResult> MeetingProcessor::assembleTranscript(QUuid id, QString folder, MeetingCaptureJournal journal,
                                                                                std::vector<MeetingSegmentRecord> records, bool separateVoices)
{
    QPointer<MeetingProcessor> self(this);
    MeetingStore *store = m_deps.store;
    // Without a diarizer the transcript is assembled with no voice separation; process asks for
    // this in its third attempt.
    MeetingDiarizing *diarizer = separateVoices && m_deps.makeDiarizer ? m_deps.makeDiarizer() : nullptr;

    const bool useProfile = m_deps.voiceProfile && m_deps.voiceProfileEnabled && m_deps.voiceProfileEnabled();
    std::optional<MeetingVoiceProfile> profile;
    if (useProfile) {
        MeetingVoiceProfileStore *profiles = m_deps.voiceProfile;
        QFuture<std::optional<MeetingVoiceProfile>> loading =
            QtConcurrent::run(&backgroundPool(), [profiles] { return profiles->load(); });
        profile = co_await loading;
        // A profile of a version above 1 is treated as absent, not interpreted.
        if (profile && profile->version > 1)
            profile.reset();
    }

    auto readingRecord = readRecord(id);
    const auto record = co_await std::move(readingRecord);
    // Worked out from the record as it is now, which may differ from what the early diarization
    // was given.
    const std::optional<int> maxSpeakers = speakerBound(record);

    MeetingTranscriptAssembler::StartedDiarizations started;
    // The early results are used only if the diarizer, bound and folder are the ones they ran
    // with. If the attendees went from 3 to 5, the bound went from 4 to 6, and the tracks are
    // diarized again. Marking them taken also makes a second attempt start its own.
    if (m_earlyDiarization && !m_earlyDiarization->taken && diarizer && diarizer == m_earlyDiarization->diarizer
        && maxSpeakers == m_earlyDiarization->maxSpeakers && folder == m_earlyDiarization->folder) {
        started = m_earlyDiarization->tracks;
        m_earlyDiarization->taken = true;
    }
    auto assembling = MeetingTranscriptAssembler::assemble(folder, journal, records, diarizer, maxSpeakers, profile,
                                                           std::move(started));
    MeetingTranscriptAssembler::Output output = co_await std::move(assembling);
    if (!self)
        co_return cancelledFailure();

    // The switch is asked again: turned off while the meeting was assembled, it has deleted the
    // profile, and a voice the user asked to forget is not learned back.
    if (useProfile && output.userEmbeddingToLearn && m_deps.voiceProfileEnabled()) {
        MeetingVoiceProfileStore *profiles = m_deps.voiceProfile;
        const auto embedding = *output.userEmbeddingToLearn;
        const QDateTime at = now();
        // Whether the profile accepted the voice is only logged; the transcript does not depend on
        // it.
        QFuture<bool> learning =
            QtConcurrent::run(&backgroundPool(), [profiles, embedding, at] { return profiles->learn(embedding, at); });
        const bool learned = co_await learning;
        qCInfo(lcMeetingProcessor).noquote() << "Voice profile" << (learned ? "learned from" : "kept apart from") << "this call";
    }

    MeetingTranscript transcript = std::move(output.transcript);
    // A finalizer without a dictionary store is skipped, and the assembled text is saved as it is.
    if (m_deps.finalizer && m_deps.finalizer->dictionaryStore) {
        auto finalizing = m_deps.finalizer->finalize(std::move(transcript));
        auto finalized = co_await std::move(finalizing);
        transcript = std::move(finalized.first);
    }
    if (!self)
        co_return cancelledFailure();

    const MeetingTrackTimeline timeline(journal, folder);
    QSet<QUuid> contacts;
    // Without this hook the set is empty and the save goes ahead with no known contacts.
    if (m_deps.knownContacts) {
        auto reading = m_deps.knownContacts();
        contacts = co_await std::move(reading);
    }
    if (!self || m_cancelled.contains(id))
        co_return cancelledFailure();

    // The timeline's values are read here and copied into the lambda, which then needs neither the
    // timeline nor this object.
    const quint64 origin = timeline.originNanos();
    const double duration = timeline.duration();
    const auto stoppedAt = journal.stoppedAt;
    // The speaker evidence is discarded in the same store call and only after the save succeeded,
    // so a refused save keeps it for the next attempt.
    auto saving = store->run([transcript, id, origin, contacts, duration, stoppedAt](MeetingStore &s) -> Result<MeetingTranscript> {
        auto saved = saveProcessedTranscript(s, transcript, id, origin, contacts, duration, stoppedAt);
        if (saved)
            discardSpeakerEvidence(s, id);
        return saved;
    });
    const Result<MeetingTranscript> saved = co_await std::move(saving);
    if (!saved)
        co_return storeFailure(saved.error());
    qCInfo(lcMeetingProcessor).noquote() << QStringLiteral("Transcript ready: %1 utterances, %2 speakers, echo removed %3 words")
                                                .arg(saved->utterances.size()).arg(saved->speakers.size()).arg(output.echoRemovedWords);
    // The transcript is stored by now, so the stage has succeeded even if the meeting was
    // cancelled; process makes its own check and stops there.
    if (!self || m_cancelled.contains(id))
        co_return StageResult{};

    if (m_deps.notesEnabled && m_deps.notesEnabled() && m_deps.enqueueNotes) {
        auto enqueueing = m_deps.enqueueNotes(id);
        co_await std::move(enqueueing);
    } else {
        auto updating = updateRecord(id, [](MeetingRecord &r) {
            // Notes that are Ready survive a new assembly; any other state becomes NotRequested,
            // because no notes will be made by this run.
            if (r.notes != MeetingNotesState::Ready)
                r.notes = MeetingNotesState::NotRequested;
        });
        co_await std::move(updating);
    }
    co_return StageResult{};
}

void MeetingProcessor::startCompression(const QString &folder, const MeetingCaptureJournal &journal)
{
    // At most one early compression is held; a second would write to the same folder.
    if (m_earlyCompression)
        return;
    const MeetingTrackTimeline recorded = MeetingTrackTimeline::onDisk(journal, folder);
    // With no segments on either track there is nothing to start, and compressMeetingAudio deals
    // with the empty files later.
    if (recorded.segments(MeetingTrack::Microphone).empty() && recorded.segments(MeetingTrack::System).empty())
        return;
    auto promise = std::make_shared<QPromise<Compression>>();
    promise->start();
    // The future is stored before compressInto is called, since that call already begins the work.
    // The token comes from the run's own stop source, so cancel() reaches it.
    m_earlyCompression = promise->future();
    [[maybe_unused]] auto detached = compressInto(m_deps.compressAudio, folder, journal, m_compressionStop.token(), std::move(promise));
}

QCoro::Task<MeetingProcessor::StageResult> MeetingProcessor::compressMeetingAudio(QUuid id, QString folder, MeetingCaptureJournal journal,
                                                                                  std::optional<QFuture<Compression>> started)
{
    QPointer<MeetingProcessor> self(this);
    // A started compression is awaited before anything else, so it is over by the time the files
    // below are examined or deleted.
    std::optional<Compression> early;
    if (started)
        early = co_await *started;
    if (!self)
        co_return cancelledFailure();
    const QString audio = QDir(folder).filePath(MeetingAudioCompressor::kFileName);
    auto readingRecord = readRecord(id);
    const std::optional<MeetingRecord> record = co_await std::move(readingRecord);
    if (!self)
        co_return cancelledFailure();
    if (record && record->audio == MeetingAudioState::Compressed && QFileInfo::exists(audio)) {
        // The record says so only once the audio was proven: a run cut off while the raw tracks
        // went finishes that, and never compresses what is left of them over the proven file.
        MeetingAudioCompressor::deleteTrackFiles(folder);
        co_return StageResult{};
    }

    // What the raw tracks hold on disk, not what a journal counts, is what the compressed audio
    // must hold before they may go.
    const MeetingTrackTimeline recorded = MeetingTrackTimeline::onDisk(journal, folder);
    if (recorded.segments(MeetingTrack::Microphone).empty() && recorded.segments(MeetingTrack::System).empty()) {
        // Nothing to compress: the WAVs a recording cut before its first frame left are headers.
        MeetingAudioCompressor::deleteEmptyTrackFiles(folder);
        co_return StageResult{};
    }
    Compression compressed = 0.0;
    if (early) {
        // A failure of the early compression is this attempt's failure and is returned below; the
        // retry comes without a started future and takes the other branch.
        compressed = std::move(*early);
    } else {
        auto compressing = m_deps.compressAudio(folder, journal, m_compressionStop.token());
        compressed = co_await std::move(compressing);
    }
    if (!compressed)
        co_return compressed.error();
    if (!self)
        co_return cancelledFailure();
    // The file is measured by decoding it, and the duration the compressor reported is not used
    // for the decision to delete the raw tracks.
    auto measuring = m_deps.measureAudio(audio, m_compressionStop.token());
    const std::optional<double> decoded = co_await std::move(measuring);
    if (!self)
        co_return cancelledFailure();
    // Compared with the tracks as they are on disk. A difference beyond what holdsDuration accepts
    // keeps them.
    const double expected = recorded.duration();
    if (!decoded || !MeetingAudioCompressor::holdsDuration(*decoded, expected)) {
        // The tracks stay and the record keeps saying the audio is not compressed.
        const QString why = decoded ? QStringLiteral("decodes to %1 s of the %2 s the raw tracks hold").arg(*decoded, 0, 'f', 2).arg(expected, 0, 'f', 2)
                                    : QStringLiteral("does not decode (the raw tracks hold %1 s)").arg(expected, 0, 'f', 2);
        qCCritical(lcMeetingProcessor).noquote() << "The compressed audio" << why << "- the raw tracks are kept";
        co_return StageFailure{StageFailure::Kind::Other, QStringLiteral("AudioNotProven"), why};
    }
    // Retention counts from the moment the audio is proven, not from the recording: 86400 seconds
    // sets the expiry one day from now.
    const QDateTime expiry = now().addMSecs(qint64(m_deps.audioRetentionSeconds * 1000));
    MeetingStore *store = m_deps.store;
    // The record is read again inside the store call, so changes made during the long compression
    // are kept and only these two members are replaced.
    auto updating = store->run([id, expiry](MeetingStore &s) -> Status {
        auto record = s.record(id);
        if (!record)
            return record.error();
        if (s.isReadOnly(id))
            return MeetingStore::storeError(MeetingStore::StoreError::ReadOnly);
        record->audio = MeetingAudioState::Compressed;
        record->audioExpiresAt = expiry;
        return s.writeRecord(id, *record);
    });
    const Status updated = co_await std::move(updating);
    // If the record cannot be updated the raw tracks stay, although the compressed file is
    // complete; the next attempt starts from them.
    if (!updated)
        co_return storeFailure(updated.error());
    // Only now that the audio is proven and the record says it is compressed do the raw tracks go.
    MeetingAudioCompressor::deleteTrackFiles(folder);
    co_return StageResult{};
}

QCoro::Task<std::optional<double>> MeetingProcessor::measureAudioHere(QString path, CancellationToken)
{
    // The default way to measure, inside this process. The token is not used, so a cancelled run
    // still waits for a decoding that has begun.
    QFuture<std::optional<double>> decoding =
        QtConcurrent::run(&backgroundPool(), [path] { return MeetingAudioCompressor::decodedDuration(path); });
    co_return co_await decoding;
}

QCoro::Task<Result<double, MeetingProcessor::StageFailure>> MeetingProcessor::runAudioCompressor(QString folder, MeetingCaptureJournal journal,
                                                                                                 CancellationToken stop)
{
    // The default compressor, on the background pool. The stop's flag is handed in so that a
    // cancel can reach work already running on another thread.
    QFuture<Result<double, MeetingAudioCompressor::CompressionError>> running =
        QtConcurrent::run(&backgroundPool(), [folder, journal, stop] {
            // Beside the recogniser: this process's own time is not what the budget sees as other work.
            const ThreadBudget::Beside beside(ThreadBudget::shared());
            return MeetingAudioCompressor::compress(folder, MeetingTrackTimeline(journal, folder), stop.flag());
        });
    const auto result = co_await running;
    // The compressor's error becomes a StageFailure of the same type name that the external
    // program's failures carry, so the journal reads alike for both.
    if (!result)
        co_return StageFailure{StageFailure::Kind::Other, QStringLiteral("CompressionError"),
                               MeetingAudioCompressor::errorCode(result.error())};
    co_return *result;
}

QCoro::Task<void> MeetingProcessor::resumeUnfinished(std::function<bool(const QUuid &)> live)
{
    MeetingStore *store = m_deps.store;
    auto listing = store->run([](MeetingStore &s) -> std::vector<MeetingStore::IndexEntry> {
        std::vector<MeetingStore::IndexEntry> out;
        // The index in memory is used when there is one, otherwise it is loaded. If neither works
        // the list is empty and nothing is resumed.
        auto index = s.index() ? Result<MeetingStore::Index>(*s.index()) : s.loadIndex();
        if (!index)
            return out;
        for (auto it = index->cbegin(); it != index->cend(); ++it) {
            out.push_back(*it);
            // The id is taken from the map's key, since the loop below identifies the meetings by
            // it.
            out.back().id = it.key();
        }
        // Entries are queued in this order, so the oldest unfinished meeting is processed first.
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.startedAt < b.startedAt; });
        return out;
    });
    const auto meetings = co_await std::move(listing);
    for (const MeetingStore::IndexEntry &meeting : meetings) {
        const MeetingPhase phase = meeting.phase;
        // These phases all mean that the work was cut off. A failed meeting is not among them and
        // waits for retry().
        bool resume = phase == MeetingPhase::Recording || phase == MeetingPhase::Paused || phase == MeetingPhase::Processing
                      || phase == MeetingPhase::Interrupted;
        if (!resume && phase == MeetingPhase::Ready) {
            const QUuid id = meeting.id;
            auto reading = store->run([id](MeetingStore &s) {
                return s.readFileAs<MeetingProcessingJournal>(MeetingProcessingJournal::fileName, id);
            });
            const auto journal = co_await std::move(reading);
            // Only ready meetings have their journal read here, to see whether the compression is
            // outstanding. They are queued with compressAgain set, which lets process grant
            // another attempt even if the count had run out.
            resume = journal && owesCompression(*journal, meeting.audio);
        }
        // Asked at the moment of the hand-over: a recording may have begun while this ran.
        if (resume && !(live && live(meeting.id)))
            enqueueEntry({meeting.id, {}, false, phase == MeetingPhase::Ready});
    }
}

QCoro::Task<void> MeetingProcessor::retry(QUuid id)
{
    if (isQueuedOrRunning(id))
        co_return;
    auto readingRecord = readRecord(id);
    const auto record = co_await std::move(readingRecord);
    // Read after the check above, so a meeting in any phase other than failed is turned away,
    // including one that an earlier retry already moved on.
    if (!record || record->phase != MeetingPhase::ProcessingFailed)
        co_return;
    MeetingStore *store = m_deps.store;
    auto readingJournal = store->run([id](MeetingStore &s) { return s.readFileAs<MeetingProcessingJournal>(MeetingProcessingJournal::fileName, id); });
    auto stored = co_await std::move(readingJournal);
    MeetingProcessingJournal journal;
    if (stored) {
        journal = *stored;
    } else {
        journal.stage = Stage::Transcribing;
        journal.updatedAt = now();
    }
    // While the earlier transcript is still missing a new run would fail in the same way, so
    // nothing is changed. Once the file is back the retry goes ahead.
    if (journal.lastErrorCode == QStringLiteral("previous_transcript_missing")
        && !QFileInfo::exists(QDir(folder(id)).filePath(kTranscriptFile)))
        co_return;
    bool retryFailed = false;
    if (journal.stage == Stage::Transcribing)
        retryFailed = true;
    else if (journal.stage == Stage::Done)
        journal.stage = Stage::Assembling;
    // Only the stage to be run gets its attempts back: an assembly at 3 returns to 0 and so
    // separates voices again, while the other counts stay as they are.
    journal.attempts[MeetingProcessingJournal::rawValue(journal.stage)] = 0;
    journal.lastErrorCode.reset();
    journal.updatedAt = now();
    // The journal is written before the record: if either is refused nothing is queued and the
    // meeting still counts as failed, so retry() can be called again.
    auto writing = writeJournal(id, journal);
    if (!co_await std::move(writing))
        co_return;
    auto updating = updateRecord(id, [retryFailed](MeetingRecord &r) {
        r.phase = MeetingPhase::Processing;
        r.processingStep = retryFailed ? MeetingProcessingStep::Transcribing : MeetingProcessingStep::SeparatingVoices;
    });
    if (!co_await std::move(updating))
        co_return;
    // Without a live queue, so a transcription works from the records on disk; the flag makes it
    // take up the failed segments too.
    enqueue(id, {}, retryFailed);
}

QCoro::Task<void> MeetingProcessor::cancel(QUuid id)
{
    // An entry that has not started is simply removed, and no meetingFinished is emitted for it.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), [&](const Entry &e) { return e.id == id; }), m_pending.end());
    if (!m_current || m_current->id != id)
        co_return;
    // Marked before the compression is stopped and the queue closed, so that the failures these
    // cause are seen as a cancellation and not recorded.
    m_cancelled.insert(id);
    // The compression would otherwise run to its end (minutes for a long meeting) before the run
    // lets the folder go: a delete waits for that.
    m_compressionStop.cancel();
    // Copied, because m_current is reset when the run ends, while this coroutine is still waiting
    // on the future.
    QFuture<void> done = m_current->done;
    if (auto queue = m_recoveryQueue) {
        auto closing = queue->close();
        co_await std::move(closing);
    }
    // Returns only when the run has let go of the folder. That includes an early diarization,
    // which cannot be stopped.
    co_await done;
}

QCoro::Task<void> MeetingProcessor::cancelAll()
{
    // Cleared first, or the end of the current run would start the next entry.
    m_pending.clear();
    if (m_current) {
        // cancel() takes the id by value, so it stays valid after the run resets m_current.
        auto cancelling = cancel(m_current->id);
        co_await std::move(cancelling);
    }
}

QCoro::Task<void> MeetingProcessor::setPausedForDictation(bool paused)
{
    // Remembered even when no recovery is running; recoverTranscription applies it to the next
    // queue it makes. Only the recovery's transcription is paused, not the assembly or the
    // compression.
    m_pausedForDictation = paused;
    if (m_recoveryQueue)
        m_recoveryQueue->setPaused(paused);
    co_return;
}

} // namespace qh

#include "moc_MeetingProcessor.cpp"
