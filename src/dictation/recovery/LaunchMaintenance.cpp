#include "dictation/recovery/LaunchMaintenance.h"

#include "core/AppDefaults.h"
#include "core/SerialExecutor.h"

#include <QDir>

#include <qcoro/qcorofuture.h>

namespace qh {

CleanupGate &CleanupGate::shared()
{
    static CleanupGate gate;
    return gate;
}

QFuture<RecordingRecoveryScan> CleanupGate::task(CleanupOperation runCleanup, SerialExecutor &queue)
{
    std::lock_guard lock(m_mutex);
    if (!m_cleanupTask)
        m_cleanupTask = queue.submit(std::move(runCleanup));
    return *m_cleanupTask;
}

void CleanupGate::start(CleanupOperation runCleanup, SerialExecutor &queue)
{
    (void)task(std::move(runCleanup), queue);
}

QFuture<RecordingRecoveryScan> CleanupGate::scanFuture(CleanupOperation runCleanup, SerialExecutor &queue)
{
    return task(std::move(runCleanup), queue);
}

QCoro::Task<RecordingRecoveryScan> CleanupGate::scan(CleanupOperation runCleanup, SerialExecutor &queue)
{
    QFuture<RecordingRecoveryScan> future = task(std::move(runCleanup), queue);
    co_return co_await future;
}

SerialExecutor &LaunchMaintenance::recordingsQueue()
{
    static SerialExecutor *queue = new SerialExecutor(QStringLiteral(".launchMaintenance.recordings"));
    return *queue;
}

RecordingRecoveryScan LaunchMaintenance::cleanupRecordings()
{
    // The policy itself, not an installed hook: the delegate starts this cleanup before the
    // service root exists, and a scan that ran without its policy could never run again.
    const QString directory = AppDirectories::recordings();
    if (!QDir(directory).exists())
        return {};
    return RecordingRecoveryPolicy::scan(directory, QDateTime::currentDateTimeUtc(), RecordingRecoveryPolicy::Limits{});
}

} // namespace qh
