/*
 * Checks that a cleanup gate runs its operation once on a serial queue and gives each caller that
 * one result, whether the caller awaits it, blocks on a future or comes after the run has ended.
 * The coroutine helper puts an awaited scan into an optional, which the tests poll with the event
 * loop running. A last test covers recording cleanup when the data folder is absent, and pins two
 * limits.
 */
#include "app/shared/LaunchMaintenance.h"
#include "core/SerialExecutor.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace qh;

namespace {

// QCoro tasks start at once and run on when the returned Task is dropped, so callers may ignore
// it. The gate, queue and out are held by reference and must outlive the scan; op is copied into
// the coroutine.
QCoro::Task<void> awaitScan(CleanupGate &gate, CleanupOperation op, SerialExecutor &queue,
                            std::optional<RecordingRecoveryScan> &out)
{
    out = co_await gate.scan(std::move(op), queue);
}

} // namespace

class tst_LaunchMaintenance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanupRunsOnceAndEveryCallerSharesItsResult()
    {
        CleanupGate gate;
        SerialExecutor queue(QStringLiteral(".launchMaintenance.recordings"));
        std::atomic<int> runs{0};
        // Written on the queue's thread and read on the test's, hence atomic, as is the run count.
        std::atomic<bool> onMainThread{false};
        QThread *mainThread = QThread::currentThread();
        auto op = [&] {
            ++runs;
            onMainThread = QThread::currentThread() == mainThread;
            QThread::msleep(20); // callers arrive while it still runs
            return RecordingRecoveryScan{{{QStringLiteral("/r/A.wav"), {}}}, 3, 1};
        };
        gate.start(op, queue);
        std::optional<RecordingRecoveryScan> first, second;
        awaitScan(gate, op, queue, first);
        awaitScan(gate, op, queue, second);
        // A caller on another thread, without a coroutine.
        RecordingRecoveryScan third;
        // result() blocks its thread until the scan is done, so this caller needs no event loop.
        QThread *other = QThread::create([&] { third = gate.scanFuture(op, queue).result(); });
        other->start();
        QTRY_VERIFY(first.has_value() && second.has_value());
        // third is a plain variable written by the other thread: it may be read only once this
        // wait has succeeded.
        QVERIFY(other->wait(5000));
        delete other;
        QCOMPARE(runs.load(), 1);
        QVERIFY(!onMainThread.load());
        QCOMPARE(first->deletedCount, 3);
        QCOMPARE(*first, *second);
        QCOMPARE(third, *first);

        // Long after: the stored result, no second run.
        std::optional<RecordingRecoveryScan> late;
        awaitScan(gate, op, queue, late);
        QTRY_VERIFY(late.has_value());
        QCOMPARE(runs.load(), 1);
    }

    void scanBeforeStartCreatesTheTask()
    {
        CleanupGate gate;
        SerialExecutor queue(QStringLiteral(".test"));
        int runs = 0;
        std::optional<RecordingRecoveryScan> result;
        awaitScan(gate, [&] { ++runs; return RecordingRecoveryScan{}; }, queue, result);
        QTRY_VERIFY(result.has_value());
        // Both operations raise the same counter, so a total of 1 shows that this later start ran
        // nothing.
        gate.start([&] { ++runs; return RecordingRecoveryScan{}; }, queue);
        // Lets a wrongly queued second run finish and be counted before the comparison.
        queue.waitForIdle();
        QCOMPARE(runs, 1);
    }

    void missingFolderGivesEmptyScan()
    {
        qputenv("QUILLHAVEN_DATA_DIR", "/nonexistent/quillhaven-test");
        bool called = false;
        // Reports 5 deletions, so a call would show in the result as well as in the flag.
        LaunchMaintenance::setRecoveryPolicyScan([&](const QString &, const QDateTime &, const RecordingRecoveryLimits &) {
            called = true;
            return RecordingRecoveryScan{{}, 5, 0};
        });
        QCOMPARE(LaunchMaintenance::cleanupRecordings(), RecordingRecoveryScan{});
        QVERIFY(!called);
        const RecordingRecoveryLimits limits;
        // 300 × 1024 × 1024 bytes.
        QCOMPARE(limits.maximumTotalBytes, 314'572'800);
        QCOMPARE(limits.minimumAudioBytes, 8'044);
    }
};

QTEST_GUILESS_MAIN(tst_LaunchMaintenance)
#include "tst_LaunchMaintenance.moc"
