#pragma once

#include "dictation/recovery/RecordingRecoveryPolicy.h"
#include "dictation/recovery/RecoveryServices.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class Clock;
class CancellationSource;
class RecordingJournalStore;

struct PendingRecording {
    enum class State { Failed, Queued, Transcribing };
    QUuid id;
    QString audioPath;
    QDateTime capturedAt;
    QDateTime createdAt;
    std::optional<double> audioDuration;
    State state = State::Queued;
    RecordingFailure failure = RecordingFailure::TranscriptionFailed; // meaningful when Failed
    bool operator==(const PendingRecording &other) const;

    static PendingRecording fromJournal(const RecordingJournal &journal, const QString &audioPath, State state,
                                       RecordingFailure failure = RecordingFailure::TranscriptionFailed);
};

// The safety net for dictations whose text never arrived: lists kept recordings, transcribes
// queued ones again whenever the controller is idle, and puts recovered text into the history.
// Main thread. Never touches a file itself: journals change through the store's named changes,
// recordings go through the store's removal. Its tasks hold it weakly and end with it.
class DictationRecoveryCenter : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictationRecoveryCenter)
public:
    using LaunchScan = std::function<QCoro::Task<RecordingRecoveryScan>()>;
    using Now = std::function<QDateTime()>;

    static constexpr double launchDelay = 2.0;
    static constexpr double queuedDelay = 1.5;
    static constexpr double wakeDelay = 3.0;
    static constexpr double expiryWindow = 86400.0;
    static constexpr qint64 automaticAttemptCap = 2;

    // `clock` times the delays (a boot clock, so they count across sleep); `now` gives dates.
    DictationRecoveryCenter(RecoveryController &controller, RecoveryHistory &history, RecordingJournalStore &journal,
                            RecordingRecoveryPolicy::Limits limits, Clock &clock, Now now, LaunchScan launchScan,
                            WakeNotice *wake = nullptr, QObject *parent = nullptr);
    ~DictationRecoveryCenter() override;

    const QList<PendingRecording> &pending() const { return m_pending; }

    void retry(const QUuid &id);
    void discard(const QUuid &id);
    void discardAll();

    // The controller kept a recording for later recovery instead of deleting it (its journal
    // change is already enqueued), or took a kept recording back into a run.
    void recordingKept(const QUuid &id);
    void recordingResumed(const QUuid &id);

    // Whether a recovery run is scheduled or running, and whether the expiry timer is set.
    bool hasRunTask() const { return bool(m_runCancel); }
    bool hasExpiryTimer() const { return bool(m_expiryTimer); }

Q_SIGNALS:
    void pendingChanged();

private:
    void adoptLaunchRecordings(const QList<RecoverableRecording> &recordings);
    void insert(const PendingRecording &entry);
    void setState(PendingRecording::State state, const QUuid &id,
                  RecordingFailure failure = RecordingFailure::TranscriptionFailed);
    void removeEntries(const QUuid &id);
    void scheduleRun(double delay, std::optional<QUuid> prioritizing);
    void scheduleRunIfQueued();
    void purgeExpired();
    void scheduleExpiry();
    void handleWake();

    static QCoro::Task<void> adoptLaunch(DictationRecoveryCenter *self, std::weak_ptr<void> alive);
    static QCoro::Task<void> adoptKeptRecording(DictationRecoveryCenter *self, std::weak_ptr<void> alive, QUuid id,
                                                QUuid token);
    static QCoro::Task<void> runQueued(DictationRecoveryCenter *self, std::weak_ptr<void> alive,
                                       std::shared_ptr<CancellationSource> run, std::optional<QUuid> prioritizing);

    RecoveryController &m_controller;
    RecoveryHistory &m_history;
    RecordingJournalStore &m_journal;
    RecordingRecoveryPolicy::Limits m_limits;
    Clock &m_clock;
    Now m_now;
    LaunchScan m_launchScan;
    QList<PendingRecording> m_pending;
    QHash<QUuid, QUuid> m_adopting;
    std::shared_ptr<CancellationSource> m_runCancel; // present while a run is scheduled or running
    // The run whose loop is executing; a replaced run stays here until it has unwound, and the
    // run that replaced it waits in m_afterActiveRun, so the stopped transcription's outcome is
    // applied before the next one starts.
    std::shared_ptr<CancellationSource> m_activeRun;
    std::function<void()> m_afterActiveRun;
    std::shared_ptr<void> m_runDelay;
    std::shared_ptr<void> m_expiryTimer;
    std::shared_ptr<void> m_alive;
};

} // namespace qh
