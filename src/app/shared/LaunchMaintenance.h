#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qh {

class SerialExecutor;

// A kept recording that can still be offered for recovery. Its full shape belongs to the
// dictation-recovery area; the cleanup only hands these on.
struct RecoverableRecording {
    QString path;
    QDateTime createdAt;
    bool operator==(const RecoverableRecording &) const = default;
};

// The result of the launch cleanup of kept recordings.
struct RecordingRecoveryScan {
    QList<RecoverableRecording> recordings;
    int deletedCount = 0;
    int failureCount = 0;
    bool operator==(const RecordingRecoveryScan &) const = default;
};

// The limits the recovery policy applies to kept recordings.
struct RecordingRecoveryLimits {
    double retention = 86'400;                 // seconds
    int maximumCount = 10;
    qint64 maximumTotalBytes = 314'572'800;    // 300 MiB
    qint64 minimumAudioBytes = 8'044;
    int maximumAutomaticAttempts = 2;
};

// The recovery policy's scan of the Recordings folder: decides what stays, is deleted or is
// offered for recovery. Provided by the dictation-recovery area.
using RecordingRecoveryPolicyScan =
    std::function<RecordingRecoveryScan(const QString &directory, const QDateTime &now, const RecordingRecoveryLimits &)>;

using CleanupOperation = std::function<RecordingRecoveryScan()>;

// Makes the cleanup of kept recordings run exactly once per process, off the main thread, and
// hands every caller its one result. Callers may come from any thread: creation of the one task
// is serialised by a lock; waiting callers are suspended, never blocked.
class CleanupGate {
public:
    CleanupGate() = default;
    CleanupGate(const CleanupGate &) = delete;
    CleanupGate &operator=(const CleanupGate &) = delete;

    static CleanupGate &shared();

    // Creates the cleanup task unless one exists; does not wait for it.
    void start(CleanupOperation runCleanup, SerialExecutor &queue);
    // Creates the task when needed and waits for its result.
    QCoro::Task<RecordingRecoveryScan> scan(CleanupOperation runCleanup, SerialExecutor &queue);
    // The same for callers without a coroutine.
    QFuture<RecordingRecoveryScan> scanFuture(CleanupOperation runCleanup, SerialExecutor &queue);

private:
    QFuture<RecordingRecoveryScan> task(CleanupOperation runCleanup, SerialExecutor &queue);

    std::mutex m_mutex;
    std::optional<QFuture<RecordingRecoveryScan>> m_cleanupTask;
};

namespace LaunchMaintenance {

// The one serial executor of the cleanup (".launchMaintenance.recordings").
SerialExecutor &recordingsQueue();

// Installs the recovery policy's scan; until then the cleanup changes nothing and lists nothing.
void setRecoveryPolicyScan(RecordingRecoveryPolicyScan scan);

// Runs the policy once over the Recordings folder with the current time and the limits.
RecordingRecoveryScan cleanupRecordings();

} // namespace LaunchMaintenance

} // namespace qh
