#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "meetings/capture/MeetingCaptureJournal.h"
#include "meetings/capture/live/MeetingTranscriptionQueue.h"
#include "meetings/processing/MeetingProcessingJournal.h"
#include "meetings/processing/MeetingSegmentList.h"
#include "meetings/processing/MeetingTrackTimeline.h"
#include "meetings/processing/MeetingTranscriptAssembler.h"
#include "meetings/processing/MeetingTranscriptFinalizer.h"
#include "meetings/records/MeetingRecord.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace qh {

class MeetingStore;
class MeetingVoiceProfileStore;

// Turns stopped meetings into what the user reads, one meeting at a time: transcribes again what
// the live pass missed, assembles and stores the transcript (the meeting becomes ready), hands
// it to the notes service and compresses the audio. Each stage is journaled in "journal.json"
// before it runs, so a crash or quit resumes at that stage after a relaunch, and a stage that
// keeps failing (or crashing) is tried a bounded number of times. Main thread.
class MeetingProcessor : public QObject {
    Q_OBJECT
public:
    // Why a stage body failed; `typeName` forms the journal's "<stage>:<type>" code.
    struct StageFailure {
        enum class Kind { PreviousTranscriptMissing, SegmentsFailed, Cancelled, Other };
        Kind kind = Kind::Other;
        QString typeName;
        QString description;
    };
    using StageResult = Result<void, StageFailure>;

    struct Dependencies {
        MeetingStore *store = nullptr;
        MeetingTranscriptionQueue::MakeEngine makeEngine;
        // The diarizer for one meeting, or none (voices are then not separated).
        std::function<MeetingDiarizing *()> makeDiarizer;
        MeetingSegmentList::MakeVAD makeVAD;
        std::optional<MeetingTranscriptFinalizer> finalizer;
        // Creates the meeting's notes job; none without a notes service.
        std::function<QCoro::Task<void>(QUuid)> enqueueNotes;
        std::function<bool()> notesEnabled;
        // The identifiers of the contact directory; none without a people store.
        std::function<QCoro::Task<QSet<QUuid>>()> knownContacts;
        MeetingVoiceProfileStore *voiceProfile = nullptr;
        std::function<bool()> voiceProfileEnabled;
        std::function<QStringList()> languages;
        double audioRetentionSeconds = 2'592'000; // 30 days
        // Compresses the meeting's tracks into "audio.m4a" (the duration written); the application
        // runs it in a process of its own (MeetingAudioCompressorProcess). Unset: in this process.
        // `stop` is raised when the meeting's run is cancelled: the compression ends then (a
        // failure), so a deleted meeting's folder is let go at once.
        std::function<QCoro::Task<Result<double, StageFailure>>(QString folder, MeetingCaptureJournal journal, CancellationToken stop)>
            compressAudio;
        // Decodes a compressed file whole and gives its duration (none when it does not decode):
        // the proof the raw tracks wait for before they go, made apart from the compression. The
        // application decodes in the compressor's process; unset: in this process.
        std::function<QCoro::Task<std::optional<double>>(QString path, CancellationToken stop)> measureAudio;
        // Free bytes on the disk that holds a meeting's folder, none when unknown. Unset: the
        // file system's own answer.
        std::function<std::optional<int64_t>(const QString &folder)> availableDiskBytes;
        // With less free space than this, a stage that fails (or a run that would end failed) waits
        // for space and runs again: a full disk is no fault of the meeting. Checked every
        // `spaceCheckInterval` seconds while it waits.
        int64_t minimumFreeBytes = 64LL * 1024 * 1024;
        double spaceCheckInterval = 2;
        const Clock *wallClock = nullptr;  // journal dates and the audio expiry
        Clock *queueClock = nullptr;       // the transcription queue's audio waits
    };

    explicit MeetingProcessor(Dependencies dependencies, QObject *parent = nullptr);
    ~MeetingProcessor() override;

    // Hands a meeting over; a meeting already queued or running is left alone.
    void enqueue(const QUuid &id, std::shared_ptr<MeetingTranscriptionQueue> queue = {}, bool retryFailedSegments = false);
    // Enqueues every meeting that a crash or quit left unfinished: the phases recording, paused,
    // processing and interrupted, and ready meetings whose raw tracks wait for their compression
    // (cut off, or not proven: one more attempt at each launch, so the tracks neither stay forever
    // nor go unproven). Capture recovery must have run first. `live` names the meetings being
    // recorded or handed over right now: their own recording hands them over.
    QCoro::Task<void> resumeUnfinished(std::function<bool(const QUuid &)> live = {});
    QCoro::Task<void> retry(QUuid id);
    QCoro::Task<void> cancel(QUuid id);
    QCoro::Task<void> cancelAll();
    QCoro::Task<void> setPausedForDictation(bool paused);

    bool isQueuedOrRunning(const QUuid &id) const;
    std::optional<QUuid> current() const;
    // The meeting's run does nothing but wait for free disk space (it goes on by itself).
    bool isWaitingForSpace(const QUuid &id) const { return m_waitingForSpace == id; }

    // The default compression: MeetingAudioCompressor on a worker thread.
    static QCoro::Task<Result<double, StageFailure>> runAudioCompressor(QString folder, MeetingCaptureJournal journal,
                                                                        CancellationToken stop = {});
    // The default measure: MeetingAudioCompressor::decodedDuration on a worker thread.
    static QCoro::Task<std::optional<double>> measureAudioHere(QString path, CancellationToken stop = {});

Q_SIGNALS:
    // A meeting's run ended (done, failed, cancelled or nothing to do).
    void meetingFinished(const QUuid &id);
    void stageStarted(const QUuid &id, const QString &stage);
    // A meeting's run waits for free disk space; it goes on by itself once there is room.
    void waitingForSpace(const QUuid &id);
    // isWaitingForSpace(id) changed: a wait began, or ended (room again, or the run withdrawn).
    void spaceWaitChanged(const QUuid &id);

private:
    struct Entry {
        QUuid id;
        std::shared_ptr<MeetingTranscriptionQueue> queue;
        bool retryFailedSegments = false;
        // A launch hands it over: a compression whose attempts ran out in an earlier run (its
        // raw tracks kept) gets one more.
        bool compressAgain = false;
    };
    struct Running {
        QUuid id;
        QFuture<void> done;
        qint64 serial = 0; // which run it is: a failure written again yields to a later run
    };
    using Stage = MeetingProcessingJournal::Stage;

    void enqueueEntry(Entry entry);
    void startNextIfIdle();
    QCoro::Task<void> runEntry(Entry entry, std::shared_ptr<QPromise<void>> done);
    QCoro::Task<void> process(QUuid id, std::shared_ptr<MeetingTranscriptionQueue> queue, bool retryFailedSegments,
                              bool compressAgain);
    QCoro::Task<bool> runStage(Stage stage, MeetingProcessingJournal *journal, QUuid id,
                               std::function<QCoro::Task<StageResult>()> body);
    QCoro::Task<void> fail(MeetingProcessingJournal journal, QUuid id);
    // A failure whose journal or record the disk refused is written again once it takes them,
    // unless the meeting runs again meanwhile: left saying "processing", nothing would offer Retry.
    QCoro::Task<void> keepFailure(MeetingProcessingJournal journal, QUuid id, bool transcribing, qint64 serial);
    // A compression that failed while the disk refused its journal too (a disk refusing writes,
    // not full) is made again once the disk takes the journal, unless the meeting runs again
    // meanwhile: left to the next launch, the raw tracks would wait uncompressed all this run.
    QCoro::Task<void> compressOnceWritable(MeetingProcessingJournal journal, QUuid id, qint64 serial);
    enum class RewriteOutcome { Written, Refused, Moot };
    // Runs write on the store on the failure-rewrite backoff until the disk takes it (true) or it is
    // moot, the meeting runs again or the processor goes (false). duringTheRun: whether it may be
    // written while the run that failed is still ending.
    QCoro::Task<bool> rewriteOnceWritable(QUuid id, qint64 serial, bool duringTheRun,
                                          std::function<RewriteOutcome(MeetingStore &)> write);
    QCoro::Task<void> failUnlessCancelled(MeetingProcessingJournal journal, QUuid id);
    bool shortOfSpace(const QString &folder) const;
    // Until the meeting's disk has room again: true then, false when the meeting was cancelled or
    // the processor went in the meantime.
    QCoro::Task<bool> waitForSpace(QUuid id);
    QCoro::Task<bool> writeJournal(QUuid id, MeetingProcessingJournal journal);
    QCoro::Task<std::optional<MeetingRecord>> readRecord(QUuid id);
    // Reads the record, applies `change` and writes record and index; false when it did not happen.
    QCoro::Task<bool> updateRecord(QUuid id, std::function<void(MeetingRecord &)> change);

    QCoro::Task<Result<std::vector<MeetingSegmentRecord>, StageFailure>>
    recoverTranscription(QString folder, MeetingCaptureJournal journal, bool retryFailedSegments);
    // Starts diarizing a track that has words (see m_earlyDiarization).
    void diarizeSpokenTrack(MeetingTrack track);
    // Waits for the diarizations started early, and lets the diarizer go when no assembly took them.
    QCoro::Task<void> settleEarlyDiarization();
    QCoro::Task<StageResult> assembleTranscript(QUuid id, QString folder, MeetingCaptureJournal journal,
                                                std::vector<MeetingSegmentRecord> records, bool separateVoices);
    using Compression = Result<double, StageFailure>;
    // Starts compressing the tracks beside the stages before it: the compression reads only the
    // recorded audio, which is final once the recording stopped.
    void startCompression(const QString &folder, const MeetingCaptureJournal &journal);
    // `started`: the compression started beside the earlier stages, taken as this attempt's.
    QCoro::Task<StageResult> compressMeetingAudio(QUuid id, QString folder, MeetingCaptureJournal journal,
                                                  std::optional<QFuture<Compression>> started);

    QDateTime now() const;
    QString folder(const QUuid &id) const;

    Dependencies m_deps;
    std::deque<Entry> m_pending;
    std::optional<Running> m_current;
    qint64 m_runSerial = 0;
    QSet<QUuid> m_cancelled;
    bool m_pausedForDictation = false;
    std::shared_ptr<MeetingTranscriptionQueue> m_recoveryQueue;
    // The running meeting's compression started beside its earlier stages, until the compression
    // stage takes it; a run that ends before that waits for it, so nothing outlives the run.
    std::optional<QFuture<Compression>> m_earlyCompression;
    // The running meeting's tracks diarized from their first transcribed words on, beside the
    // rest of the transcription: the audio is final once the recording stopped, so the request
    // is the one the assembly makes of a track with words. The assembly takes them when it asks
    // the same diarizer with the same speaker bound (else it asks again); the run waits for them
    // before it ends.
    struct EarlyDiarization {
        QString folder;
        MeetingCaptureJournal journal;
        MeetingDiarizing *diarizer = nullptr;
        std::optional<int> maxSpeakers;
        MeetingTranscriptAssembler::StartedDiarizations tracks;
        bool taken = false; // an assembly took them, and let the diarizer go after them
    };
    std::optional<EarlyDiarization> m_earlyDiarization;
    // Stops the running meeting's compression (the early one or the stage's) when it is cancelled.
    CancellationSource m_compressionStop;
    // The running meeting would have ended failed while its disk was full: nothing of that was
    // written, and the run starts over once there is space.
    bool m_failedShortOfSpace = false;
    // The running meeting's journal as it stood when the disk ran short (an attempt given back),
    // which the disk may not hold: the run that starts again once there is space begins from it.
    std::optional<MeetingProcessingJournal> m_owedJournal;
    std::optional<QUuid> m_waitingForSpace;
};

} // namespace qh
