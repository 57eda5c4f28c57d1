#pragma once

#include "dictation/recovery/RecordingRecoveryPolicy.h"

#include <QFuture>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qh {

class SerialExecutor;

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

// The one serial executor of the cleanup (".launchMaintenance.recordings"), on a thread below
// the normal processor and disk priority.
SerialExecutor &recordingsQueue();

// Runs the recovery policy once over the Recordings folder with the current time and the launch
// limits; an empty scan when the folder does not exist. The operation every caller hands the gate.
RecordingRecoveryScan cleanupRecordings();

} // namespace LaunchMaintenance

} // namespace qh
