#pragma once

#include "dictation/recovery/RecordingJournal.h"
#include "dictation/controller/DictationPorts.h"
#include "dictation/recovery/DictationRecoveryCenter.h"
#include "dictation/recovery/RecoveryServices.h"

#include <QPointer>

#include <memory>

namespace qh {

class Clock;
class LocalTranscriptionController;
class RecordingJournalStore;

namespace dictation {

// The recording journal store behind the controller's journal port. Audio files are the
// canonical "<UUID>.wav" inside the store's folder (the Recordings folder).
class JournalStoreAdapter final : public JournalStore {
public:
    explicit JournalStoreAdapter(RecordingJournalStore &store) : m_store(store) {}

    std::optional<QUuid> recordingId(const QString &audioPath) const override;
    QString audioPath(const QUuid &id) const override;
    QString recordingsFolder() const override;
    void begin(const QUuid &id, const QDateTime &createdAt) override;
    QCoro::Task<std::optional<RecordingJournal>> journal(QUuid id) override;
    void update(const QUuid &id, std::function<void(RecordingJournal &)> change) override;
    void remove(const QUuid &id) override;
    QCoro::Task<void> flush() override;

private:
    RecordingJournalStore &m_store;
};

// The process-wide pipeline trace behind the controller's trace port. Records under a phase
// name the trace does not know are dropped.
class PipelineTraceAdapter final : public PipelineTrace {
public:
    bool isEnabled() const override;
    void detail(const QUuid &operationId, const QString &phase, const QString &detail) override;
    void completed(const QUuid &operationId, const QString &phase, Duration duration) override;
    void record(const QString &phase, const QUuid &operationId, const QMap<QString, QString> &fields) override;
    QString modelLabel(const QString &modelName) const override;
    void recordRecordingStopped(const QUuid &operationId, const std::optional<RecordingArtifact> &artifact) override;
    void recordTranscriptionTimings(const QUuid &operationId, const TracedTranscription &report, double releaseToTranscriptMs) override;
};

// The controller's kept and resumed recordings, for the recovery center. The controller is built
// before the center, so it is given this at once and this is pointed at the center once that
// exists; nobody hears of them before, nor after the center goes.
class RecoveryKeptRecordings final : public KeptRecordings {
public:
    void tellCenter(DictationRecoveryCenter *center);

    void recordingKept(const QUuid &id) override;
    void recordingResumed(const QUuid &id) override;

private:
    QPointer<DictationRecoveryCenter> m_center;
};

// The dictation controller as the recovery center's controller: the center asks whether the
// controller is idle and hands kept recordings to it for transcription. The transcript travels
// to the history as the controller's own TranscriptResult inside RecoveredTranscript.
class RecoveryControllerBridge final : public RecoveryController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecoveryControllerBridge)
public:
    explicit RecoveryControllerBridge(LocalTranscriptionController &controller, QObject *parent = nullptr);

    bool isIdleForRecovery() const override;
    bool hasRecoveryRun() const override;
    QCoro::Task<RecoveryTranscriptionOutcome> transcribeRecovery(QString audioPath, RecordingJournal journal,
                                                                 CancellationToken token) override;

private:
    QPointer<LocalTranscriptionController> m_controller;
};

// The launch scan the recovery center adopts: it waits for the one launch cleanup of kept
// recordings (the shared gate on its own queue) and yields that cleanup's result.
DictationRecoveryCenter::LaunchScan launchCleanupScan();

// The recovery center as the service root builds it: the launch limits, `clock` for its delays
// (a boot clock, so they count across sleep) and its wall time as the date, and `launchScan`.
// The controller's kept recordings reach it through a RecoveryKeptRecordings pointed at it.
std::unique_ptr<DictationRecoveryCenter> makeRecoveryCenter(RecoveryControllerBridge &controller, RecoveryHistory &history,
                                                            RecordingJournalStore &journal, Clock &clock, WakeNotice *wake,
                                                            DictationRecoveryCenter::LaunchScan launchScan = launchCleanupScan());

} // namespace dictation
} // namespace qh
