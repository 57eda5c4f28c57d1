/*
 * Checks an executor that runs its jobs one after another on a thread of its own. Jobs go in
 * through post (no result), submit (a QFuture) or run (awaited in a coroutine), and the tests
 * follow values, exceptions and order back to the caller. Many jobs write to local variables by
 * reference, so each test waits for the executor before it reads them or lets them go.
 */
#include "core/SerialExecutor.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <pthread.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// Has to be called inside a job, as it names the thread it runs on. Linux keeps at most 15 bytes
// and a closing zero, so the buffer has room to spare.
QString currentThreadName()
{
    char name[32] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return QString::fromUtf8(name);
}

} // namespace

class tst_SerialExecutor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsJobsInOrderOnItsOwnThread()
    {
        qh::SerialExecutor executor(QStringLiteral(".recordingJournal"));
        QCOMPARE(executor.label(), QStringLiteral(".recordingJournal"));
        QVERIFY(!executor.isCurrentThread());
        // Needs no lock: jobs run one at a time on the worker, and the test reads the list only
        // after waitForIdle().
        QList<int> order;
        std::atomic<bool> onWorker{true};
        QString threadName;
        for (int i = 0; i < 100; ++i) {
            executor.post([&, i] {
                order << i;
                if (!executor.isCurrentThread() || QThread::currentThread() == qApp->thread())
                    onWorker = false;
                if (i == 0)
                    threadName = currentThreadName();
            });
        }
        executor.waitForIdle();
        QCOMPARE(order.size(), 100);
        QVERIFY(std::is_sorted(order.begin(), order.end()));
        QVERIFY(onWorker);
        // The label has 17 characters; the thread name loses the last two, while label() still
        // returns it whole.
        QCOMPARE(threadName, QStringLiteral(".recordingJourn")); // 15 bytes kept
    }

    void submitHandsBackValuesAndExceptions()
    {
        qh::SerialExecutor executor(QStringLiteral("submit"));
        QFuture<int> value = executor.submit([] { return 42; });
        QCOMPARE(value.result(), 42);

        QFuture<int> failing = executor.submit([]() -> int { throw std::runtime_error("boom"); });
        // The exception thrown on the worker is kept in the future and thrown again in the thread
        // that waits.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failing.waitForFinished());

        // A job that throws does not end the queue.
        executor.post([] { throw std::logic_error("ignored"); });
        // Queued behind the throwing job, so it can finish only if the worker survived that one.
        QFuture<void> after = executor.submit([] {});
        after.waitForFinished();
        QVERIFY(after.isFinished());
    }

    void shutdownRunsQueuedJobsAndIsIdempotent()
    {
        qh::SerialExecutor executor(QStringLiteral("shutdown"));
        std::atomic<int> ran{0};
        executor.post([&] {
            QThread::msleep(20); // keeps the rest queued while shutdown starts
            ++ran;
        });
        for (int i = 0; i < 10; ++i)
            executor.post([&] { ++ran; });
        executor.shutdown();
        // One slow job and ten quick ones: shutdown() returns only after all 11 have run.
        QCOMPARE(ran.load(), 11);
        executor.shutdown();
        executor.post([&] { ++ran; }); // dropped
        // Must return even though the executor has stopped and a job was just turned away.
        executor.waitForIdle();
        QCOMPARE(ran.load(), 11);
    }

    void submitAfterShutdownFailsInsteadOfHanging()
    {
        qh::SerialExecutor executor(QStringLiteral("stopped"));
        executor.shutdown();
        QFuture<int> value = executor.submit([] { return 1; });
        // Already finished, with the exception inside: a future left open would block result() for
        // good, as no job will run.
        QVERIFY(value.isFinished());
        QVERIFY_THROWS_EXCEPTION(qh::ExecutorStopped, value.result());

        bool caught = false;
        // The captures belong to the lambda object, not to the coroutine, so the lambda is kept in
        // a variable that outlives waitFor().
        auto task = [&]() -> QCoro::Task<void> {
            try {
                co_await executor.run([] { return 2; });
            } catch (const qh::ExecutorStopped &) {
                caught = true;
            }
        };
        QCoro::waitFor(task());
        QVERIFY(caught);
    }

    void acceptsMoveOnlyJobs()
    {
        qh::SerialExecutor executor(QStringLiteral("move-only"));
        auto owned = std::make_unique<int>(5);
        // The captured unique_ptr makes the job impossible to copy, so the queue has to move it
        // all the way to the worker.
        QFuture<int> value = executor.submit([owned = std::move(owned)] { return *owned + 1; });
        QCOMPARE(value.result(), 6);
    }

    void destructorRunsPostedJobs()
    {
        // Declared outside the inner scope, so it is still there while the executor's destructor
        // runs the remaining jobs.
        std::atomic<int> ran{0};
        {
            qh::SerialExecutor executor(QStringLiteral("dtor"));
            for (int i = 0; i < 10; ++i)
                executor.post([&] { ++ran; });
        }
        QCOMPARE(ran.load(), 10);
    }

    void coroutineRunResumesOnTheCallersThread()
    {
        qh::SerialExecutor executor(QStringLiteral("coro"));
        bool valueOnMain = false;
        bool voidOnMain = false;
        bool sawException = false;
        bool exceptionOnMain = false;
        int value = 0;
        bool ranVoid = false;

        auto task = [&]() -> QCoro::Task<void> {
            // The job gives 7 only on the worker, while the line after the await must be back on
            // the main thread. waitFor() keeps the event loop running, which lets the coroutine
            // resume there.
            value = co_await executor.run([&] {
                return executor.isCurrentThread() ? 7 : -1;
            });
            valueOnMain = QThread::currentThread() == qApp->thread();

            co_await executor.run([&] { ranVoid = executor.isCurrentThread(); });
            voidOnMain = QThread::currentThread() == qApp->thread();

            try {
                // The throw happens on the worker, but the catch block below runs on the caller's
                // thread, with type and text intact.
                co_await executor.run([]() -> int { throw std::runtime_error("from worker"); });
            } catch (const std::runtime_error &e) {
                sawException = QByteArray(e.what()) == "from worker";
                exceptionOnMain = QThread::currentThread() == qApp->thread();
            }
        };
        QCoro::waitFor(task());

        QCOMPARE(value, 7);
        QVERIFY(valueOnMain);
        QVERIFY(ranVoid);
        QVERIFY(voidOnMain);
        QVERIFY(sawException);
        QVERIFY(exceptionOnMain);
    }

    void voidRunPropagatesException()
    {
        qh::SerialExecutor executor(QStringLiteral("coro-void"));
        bool caught = false;
        auto task = [&]() -> QCoro::Task<void> {
            try {
                // A void job has no value to hand back, so its exception is the only sign of
                // failure and must still reach the caller.
                co_await executor.run([] { throw std::runtime_error("void job"); });
            } catch (const std::runtime_error &) {
                caught = true;
            }
        };
        QCoro::waitFor(task());
        QVERIFY(caught);
    }
};

QTEST_GUILESS_MAIN(tst_SerialExecutor)
#include "tst_SerialExecutor.moc"
