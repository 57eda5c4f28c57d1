#include "dictation/recovery/LaunchMaintenance.h"

#include "core/AppDefaults.h"
#include "core/SerialExecutor.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

namespace {

// The cleanup deletes files while the application comes up: it yields the processor and the disk
// to everything else. Both calls act on the calling thread only; a refusal leaves it as it was.
void lowerThisThreadsPriority()
{
    const auto tid = id_t(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, tid, std::min(nice + 10, 19));
    constexpr int whoThread = 1, classBestEffort = 2, classShift = 13, lowestLevel = 7;
    (void)::syscall(SYS_ioprio_set, whoThread, tid, classBestEffort << classShift | lowestLevel);
}

} // namespace

SerialExecutor &LaunchMaintenance::recordingsQueue()
{
    static SerialExecutor *queue = [] {
        auto *made = new SerialExecutor(QStringLiteral(".launchMaintenance.recordings"));
        made->post(&lowerThisThreadsPriority); // before the cleanup, the queue's first job
        return made;
    }();
    return *queue;
}

RecordingRecoveryScan LaunchMaintenance::cleanupRecordings()
{
    // The policy itself, not an installed hook: the delegate starts this cleanup before the
    // service root exists, and a scan that ran without its policy could never run again.
    // The policy tells a missing folder (an empty scan) from one it cannot list (logged and
    // counted as a failure), such as a file where the folder should be.
    return RecordingRecoveryPolicy::scan(AppDirectories::recordings(), QDateTime::currentDateTimeUtc(),
                                         RecordingRecoveryPolicy::Limits{});
}

} // namespace qh
