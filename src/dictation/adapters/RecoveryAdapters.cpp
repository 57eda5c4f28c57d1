/*
 * Forwards the dictation controller's ports to the recording journal store and the pipeline trace,
 * and joins the controller to the recovery center in both directions. Kept and resumed recordings
 * travel from controller to center through RecoveryKeptRecordings, while the center's questions
 * and transcription requests travel back through RecoveryControllerBridge. Both of these hold a
 * QPointer and test it before use, so either end may go first. The journal store is held by plain
 * reference and must outlive its adapter. The two free functions at the end supply the launch scan
 * and build the center.
 */
#include "dictation/adapters/RecoveryAdapters.h"

#include "dictation/recovery/LaunchMaintenance.h"
#include "dictation/recovery/RecordingFiles.h"
#include "core/Clock.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "dictation/recovery/PipelineTrace.h"
#include "dictation/recovery/PipelineTraceRecords.h"
#include "dictation/recovery/RecordingJournalStore.h"
#include "speech/models/ModelCatalogue.h"

#include <any>

namespace qh::dictation {

namespace {

const QString kAudioExtension = QStringLiteral("wav");

} // namespace

// ---- JournalStoreAdapter ------------------------------------------------------------------------

std::optional<QUuid> JournalStoreAdapter::recordingId(const QString &audioPath) const
{
    return m_store.recordingID(audioPath);
}

QString JournalStoreAdapter::audioPath(const QUuid &id) const
{
    // The path is computed from the store's folder and the id alone, so it says nothing about
    // whether the file exists.
    return recordingfiles::canonicalPath(m_store.directory(), id, kAudioExtension);
}

QString JournalStoreAdapter::recordingsFolder() const
{
    return m_store.directory();
}

void JournalStoreAdapter::begin(const QUuid &id, const QDateTime &createdAt)
{
    m_store.begin(id, createdAt);
}

QCoro::Task<std::optional<RecordingJournal>> JournalStoreAdapter::journal(QUuid id)
{
    co_return co_await m_store.journal(id);
}

void JournalStoreAdapter::update(const QUuid &id, std::function<void(RecordingJournal &)> change)
{
    // The change runs on the store's queue against its cached journal.
    m_store.update(id, std::move(change));
}

void JournalStoreAdapter::remove(const QUuid &id)
{
    m_store.remove(id);
}

QCoro::Task<void> JournalStoreAdapter::flush()
{
    co_await m_store.flush();
}

// ---- PipelineTraceAdapter -----------------------------------------------------------------------

bool PipelineTraceAdapter::isEnabled() const
{
    return qh::PipelineTrace::isActive();
}

void PipelineTraceAdapter::detail(const QUuid &operationId, const QString &phase, const QString &detail)
{
    qh::PipelineTrace::detail(operationId, phase, detail);
}

void PipelineTraceAdapter::completed(const QUuid &operationId, const QString &phase, Duration duration)
{
    qh::PipelineTrace::completed(operationId, phase, duration);
}

void PipelineTraceAdapter::record(const QString &phase, const QUuid &operationId, const QMap<QString, QString> &fields)
{
    // Unlike detail and completed, which pass the phase name on as text, record needs the
    // enumerated phase, so the name is looked up first.
    if (const auto known = pipelineTracePhaseFromRaw(phase))
        qh::PipelineTrace::record(*known, operationId, fields);
}

QString PipelineTraceAdapter::modelLabel(const QString &modelName) const
{
    // The trace gets a test for built-in models along with the name, so the model catalogue is
    // consulted here and the trace needs no knowledge of it.
    return qh::PipelineTrace::modelLabel(
        modelName, [](const QString &name) { return WhisperModelDefinition::builtInDefinition(name).has_value(); });
}

void PipelineTraceAdapter::recordRecordingStopped(const QUuid &operationId, const std::optional<RecordingArtifact> &artifact)
{
    // Stays empty when the recorder gave no artifact; the stop is still recorded, only without
    // duration, sample count and file.
    std::optional<TracedRecording> recording;
    if (artifact)
        recording = TracedRecording{artifact->duration, artifact->sampleCount, artifact->fileURL};
    qh::PipelineTrace::recordRecordingStopped(operationId, recording);
}

void PipelineTraceAdapter::recordTranscriptionTimings(const QUuid &operationId, const TracedTranscription &report,
                                                      double releaseToTranscriptMs)
{
    qh::PipelineTrace::recordTranscriptionTimings(operationId, report, releaseToTranscriptMs);
}

// ---- RecoveryKeptRecordings --------------------------------------------------------------------

void RecoveryKeptRecordings::tellCenter(DictationRecoveryCenter *center)
{
    m_center = center;
}

void RecoveryKeptRecordings::recordingKept(const QUuid &id)
{
    // Null until tellCenter is called and again once the center is destroyed; a recording reported
    // in either state is dropped here, not queued.
    if (m_center)
        m_center->recordingKept(id);
}

void RecoveryKeptRecordings::recordingResumed(const QUuid &id)
{
    if (m_center)
        m_center->recordingResumed(id);
}

// ---- RecoveryControllerBridge -------------------------------------------------------------------

RecoveryControllerBridge::RecoveryControllerBridge(LocalTranscriptionController &controller, QObject *parent)
    : RecoveryController(parent), m_controller(&controller)
{
    // Three kinds of controller change end in one signal, because each may alter whether a
    // recovery can start. The receiver learns the present state by asking isIdleForRecovery and
    // hasRecoveryRun again.
    connect(&controller, &LocalTranscriptionController::phaseChanged, this, &RecoveryController::recoveryStateChanged);
    connect(&controller, &LocalTranscriptionController::insertionWorkInProgressChanged, this,
            &RecoveryController::recoveryStateChanged);
    connect(&controller, &LocalTranscriptionController::deliveryStateChanged, this, &RecoveryController::recoveryStateChanged);
}

bool RecoveryControllerBridge::isIdleForRecovery() const
{
    // A controller that is gone counts as not idle, so the answer never invites a run that could
    // not be carried out.
    return m_controller && m_controller->canStartRecoveryTranscription();
}

bool RecoveryControllerBridge::hasRecoveryRun() const
{
    return m_controller && m_controller->isRecoveryRunning();
}

QCoro::Task<RecoveryTranscriptionOutcome> RecoveryControllerBridge::transcribeRecovery(QString audioPath, RecordingJournal journal,
                                                                                      CancellationToken token)
{
    RecoveryTranscriptionOutcome outcome; // deferred
    if (!m_controller)
        co_return outcome;
    // Taken before the call below, which moves the journal away; the id is needed again for the
    // transcript.
    const QUuid recordingId = journal.id;
    // After this await only local values are used, neither the controller's pointer nor any other
    // member, so the translation of the result does not depend on the controller still being
    // there.
    const LocalTranscriptionController::RecoveryOutcome result =
        co_await m_controller->transcribeRecoveredRecording(std::move(audioPath), std::move(journal), std::move(token));
    // Translates the controller's outcome into the recovery center's type. The outcome begins as
    // deferred, so a branch that merely breaks leaves the recording for a later attempt: a
    // Transcribed kind with an empty result ends as deferred, not as failed.
    switch (result.kind) {
    case LocalTranscriptionController::RecoveryOutcome::Kind::Transcribed:
        if (!result.result) // a transcript is promised with this kind; without one it waits for later
            break;
        outcome.kind = RecoveryTranscriptionOutcome::Kind::Transcribed;
        outcome.transcript.id = recordingId;
        // The result is copied into a std::any, so whoever takes it out must cast to exactly the
        // type held here; a cast to another type fails at run time, not at compile time.
        outcome.transcript.transcript = std::any(*result.result);
        break;
    case LocalTranscriptionController::RecoveryOutcome::Kind::Failed:
        outcome.kind = RecoveryTranscriptionOutcome::Kind::Failed;
        // A failure that carries no reason is reported as TranscriptionFailed, so a failed outcome
        // has a reason in every case.
        outcome.failure = result.failure.value_or(RecordingFailure::TranscriptionFailed);
        break;
    case LocalTranscriptionController::RecoveryOutcome::Kind::NoSpeech:
        outcome.kind = RecoveryTranscriptionOutcome::Kind::NoSpeech;
        break;
    // Nothing to set, since the outcome already says deferred.
    case LocalTranscriptionController::RecoveryOutcome::Kind::Deferred:
        break;
    }
    co_return outcome;
}

// ---- The recovery center ------------------------------------------------------------------------

DictationRecoveryCenter::LaunchScan launchCleanupScan()
{
    // The lambda captures nothing and only returns the gate's task, so it can be stored and called
    // later without keeping anything alive. The gate is not asked for a scan until the lambda is
    // called.
    return []() -> QCoro::Task<RecordingRecoveryScan> {
        return CleanupGate::shared().scan(&LaunchMaintenance::cleanupRecordings, LaunchMaintenance::recordingsQueue());
    };
}

std::unique_ptr<DictationRecoveryCenter> makeRecoveryCenter(RecoveryControllerBridge &controller, RecoveryHistory &history,
                                                            RecordingJournalStore &journal, Clock &clock, WakeNotice *wake,
                                                            DictationRecoveryCenter::LaunchScan launchScan)
{
    // The clock is captured by reference for the wall time as well as passed for the delays, so it
    // must outlive the center. Limits are the policy's default values.
    return std::make_unique<DictationRecoveryCenter>(controller, history, journal, RecordingRecoveryPolicy::Limits{}, clock,
                                                     [&clock] { return clock.wallNow(); }, std::move(launchScan), wake);
}

} // namespace qh::dictation

#include "moc_RecoveryAdapters.cpp"
