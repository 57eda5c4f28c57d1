/*
 * Checks the launch cleanup of the recordings folder at two levels: the gate that lets one run
 * serve every caller, and the cleanup itself. The gate tests hand it small operations that count
 * their runs on a SerialExecutor. The folder tests point QUILLHAVEN_DATA_DIR at a path, lay out
 * what they need there and call the cleanup directly on the test's thread. The variable stays set
 * for the whole process, so each of them sets it before asking for the folder.
 */
#include "dictation/recovery/LaunchMaintenance.h"
#include "core/AppDefaults.h"
#include "core/SerialExecutor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace qh;

namespace {

// The tests drop the returned task: the coroutine runs on by itself and fills out when the scan
// arrives. It holds gate, queue and out by reference, so a test has to wait for out before it
// returns. op is taken by value and lives in the coroutine's frame.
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
        // Atomic because the operation writes them on the queue's thread while the test's thread
        // reads them.
        std::atomic<int> runs{0};
        std::atomic<bool> onMainThread{false};
        QThread *mainThread = QThread::currentThread();
        auto op = [&] {
            ++runs;
            onMainThread = QThread::currentThread() == mainThread;
            QThread::msleep(20); // callers arrive while it still runs
            // Counts other than zero and a recording in the list: an empty scan cannot pass for
            // the shared one.
            return RecordingRecoveryScan{{{QStringLiteral("/r/A.wav"), {}, {}}}, 3, 1};
        };
        gate.start(op, queue);
        std::optional<RecordingRecoveryScan> first, second;
        awaitScan(gate, op, queue, first);
        awaitScan(gate, op, queue, second);
        // A caller on another thread, without a coroutine.
        RecordingRecoveryScan third;
        // result() blocks its thread until the scan is there, so it gets a thread of its own.
        // third needs no lock: it is read only after wait() has seen that thread end.
        QThread *other = QThread::create([&] { third = gate.scanFuture(op, queue).result(); });
        other->start();
        QTRY_VERIFY(first.has_value() && second.has_value());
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
        // The gate already has its task, so this operation must be dropped. Waiting for the queue
        // to go idle gives a wrongly queued second run the chance to show up in the count.
        gate.start([&] { ++runs; return RecordingRecoveryScan{}; }, queue);
        queue.waitForIdle();
        QCOMPARE(runs, 1);
    }

    // The cleanup deletes files while the application comes up: it runs below the priority of
    // the rest, for the processor and for the disk.
    void cleanupQueueRunsAtABackgroundPriority()
    {
        const int mainNice = ::getpriority(PRIO_PROCESS, 0);
        const auto priorities = LaunchMaintenance::recordingsQueue().submit([] {
            // On Linux the nice value and the I/O priority belong to a thread, so both are read
            // inside the job, with the id of the thread that runs it.
            const auto tid = id_t(::gettid());
            return std::pair{::getpriority(PRIO_PROCESS, tid), int(::syscall(SYS_ioprio_get, 1 /* a thread */, tid))};
        });
        const auto [nice, ioPriority] = priorities.result();
        QVERIFY2(nice > mainNice, qPrintable(QStringLiteral("nice %1").arg(nice)));
        // The I/O priority packs its class above the low 13 bits and its level into them: 2 << 13
        // | 7 is 16,391, which splits back into class 2 and level 7.
        QCOMPARE(ioPriority >> 13, 2); // best effort
        QCOMPARE(ioPriority & 0x1fff, 7); // its lowest level
    }

    void missingFolderGivesEmptyScan()
    {
        qputenv("QUILLHAVEN_DATA_DIR", "/nonexistent/quillhaven-test");
        QCOMPARE(LaunchMaintenance::cleanupRecordings(), RecordingRecoveryScan{});
        const RecordingRecoveryPolicy::Limits limits;
        QCOMPARE(limits.maximumTotalBytes, 314'572'800);
        QCOMPARE(limits.minimumAudioBytes, 8'044);
    }

    // Something other than a folder where the Recordings folder belongs cannot be listed: that
    // is a failure of the cleanup, not an empty folder.
    void aFileWhereTheFolderBelongsIsAFailure()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(data.path()));
        QFile blocker(AppDirectories::recordings());
        QVERIFY(QDir().mkpath(QFileInfo(blocker.fileName()).path()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to scan the recordings folder: ")));
        RecordingRecoveryScan failed;
        failed.failureCount = 1;
        QCOMPARE(LaunchMaintenance::cleanupRecordings(), failed);
    }

    // The cleanup runs the recovery policy itself: the delegate starts it before any service
    // exists, so nothing could install the policy in time.
    void cleanupRunsTheRecoveryPolicyOverTheRecordingsFolder()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(data.path()));
        const QString folder = AppDirectories::recordings();
        QVERIFY(QDir().mkpath(folder));
        const auto write = [&](const QUuid &id, const QString &extension, const QByteArray &bytes) {
            QFile file(folder + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        const auto keep = [&](RecordingPrivacy privacy) {
            // Whole seconds: the journal file keeps no more.
            const QDateTime createdAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 60, Qt::UTC);
            RecordingJournal journal = RecordingJournal::begin(QUuid::createUuid(), createdAt);
            journal.markStopped(journal.createdAt.addSecs(3), 3.0);
            journal.raisePrivacy(privacy);
            // Well above the 8,044-byte minimum, so size is no reason to delete it.
            const bool written = write(journal.id, QStringLiteral("wav"), QByteArray(96'044, '\0'))
                && write(journal.id, QStringLiteral("json"), *journal.encode());
            return written ? std::optional(journal) : std::nullopt;
        };
        const auto recoverable = keep(RecordingPrivacy::Recoverable);
        const auto secret = keep(RecordingPrivacy::Secret);
        const QUuid orphan = QUuid::createUuid();
        QVERIFY(recoverable && secret && write(orphan, QStringLiteral("wav"), QByteArray(96'044, '\0')));

        const RecordingRecoveryScan scan = LaunchMaintenance::cleanupRecordings();
        QCOMPARE(scan.recordings.size(), 1);
        QCOMPARE(scan.recordings.first().journal, *recoverable);
        QVERIFY(std::holds_alternative<RecordingRecoveryPolicy::Recover>(scan.recordings.first().decision));
        QCOMPARE(scan.deletedCount, 2); // the secret recording and the audio without a journal
        // Five files were written: two recordings with a journal each, and the orphan. Three went,
        // though deletedCount says 2, since it counts a recording and its journal once.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_LaunchMaintenance)
#include "tst_LaunchMaintenance.moc"
