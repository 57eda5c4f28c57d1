#include "core/BackgroundPool.h"

#include "core/ThreadBudget.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>

namespace qh {

namespace {

// Jobs that mostly wait (a file, a process, a server) need a thread each; more of them than
// processors would only take turns.
constexpr int kMinimumThreads = 4;

QThreadPool *makePool()
{
    auto *pool = new QThreadPool;
    pool->setObjectName(QStringLiteral("quillhaven.background"));
    pool->setMaxThreadCount(backgroundPoolThreads(ThreadBudget::shared()));
    // As for Qt's own pool: the threads are joined while the application object still exists.
    if (QCoreApplication::instance())
        qAddPostRoutine([] { backgroundPool().waitForDone(); });
    return pool;
}

} // namespace

int backgroundPoolThreads(ThreadBudget &budget) { return std::max(kMinimumThreads, budget.allowedProcessors()); }

QThreadPool &backgroundPool()
{
    // Never destroyed: a job still running at exit must not meet a pool that is gone.
    static QThreadPool *const pool = makePool();
    return *pool;
}

} // namespace qh
