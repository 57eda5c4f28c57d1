/*
 * Checks sleeps and scheduled calls on a clock moved by hand and on the two system clocks. Waits
 * that come due on the manual clock finish inside advance, so those tests check right after it;
 * cancelled sleeps and system timers are awaited with QTRY_VERIFY, which keeps the event loop
 * running until the condition holds or time runs out. A sleep reports through a SleepProbe shared
 * by test and coroutine. A scheduled call is dropped with its handle or its context object, which
 * is why handles are kept in locals even where nothing reads them.
 */
#include "core/Clock.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Records the outcome of one sleep; the coroutine runs eagerly up to its first suspension.
struct SleepProbe {
    bool done = false;
    // What sleep returned: true when the time ran out, false when it was cancelled.
    bool result = false;
    bool onMainThread = false;
    // Optional and not owned. Probes that share one list record the order in which their sleeps
    // end.
    QStringList *log = nullptr;
    QString name;
};

// Token and probe are taken by value, so the coroutine frame keeps its own copies across the
// suspension. The clock is a reference and has to outlive the sleep.
QCoro::Task<void> sleepAndRecord(qh::Clock &clock, qh::Duration duration, qh::CancellationToken token,
                                 std::shared_ptr<SleepProbe> probe)
{
    const bool result = co_await clock.sleep(duration, token);
    probe->result = result;
    probe->onMainThread = QThread::currentThread() == qApp->thread();
    // Set after the results it announces, so a test that sees done can read them.
    probe->done = true;
    if (probe->log)
        *probe->log << probe->name;
}

} // namespace

class tst_Clock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manualSleepResumesOnAdvance()
    {
        qh::ManualClock clock;
        auto probe = std::make_shared<SleepProbe>();
        auto task = sleepAndRecord(clock, 5s, {}, probe);
        QVERIFY(!probe->done);
        // The coroutine has already run up to its co_await, so the sleep is registered without any
        // event loop pass.
        QCOMPARE(clock.pendingCount(), 1);

        // This leaves the sleep 1 ms short of its 5 s; the next step lands exactly on the
        // deadline, which counts as due.
        clock.advance(4999ms);
        QVERIFY(!probe->done);
        clock.advance(1ms);
        QVERIFY(probe->done);
        QVERIFY(probe->result);
        QVERIFY(probe->onMainThread);
        QCOMPARE(clock.pendingCount(), 0);
        QCOMPARE(clock.now(), qh::Duration(5s));
    }

    void manualClockFiresInDeadlineOrder()
    {
        qh::ManualClock clock;
        QStringList log;
        QObject context;
        auto late = std::make_shared<SleepProbe>();
        late->log = &log;
        late->name = QStringLiteral("sleep 3s");
        auto early = std::make_shared<SleepProbe>();
        early->log = &log;
        early->name = QStringLiteral("sleep 1s");
        auto t1 = sleepAndRecord(clock, 3s, {}, late);
        // Inside a callback now() is that call's own deadline, here 2 s, not the 10 s that advance
        // is heading for.
        auto h1 = clock.callAfter(2s, &context, [&] {
            log << QStringLiteral("call 2s");
            // A call scheduled while advancing fires in the same advance when due.
            QCOMPARE(clock.now(), qh::Duration(2s));
        });
        auto t2 = sleepAndRecord(clock, 1s, {}, early);
        auto h2 = clock.callAfter(2s, &context, [&] { log << QStringLiteral("call 2s second"); });
        std::shared_ptr<void> h3;
        auto h4 = clock.callAfter(500ms, &context, [&] {
            log << QStringLiteral("call 0.5s");
            // Scheduled when the clock stands at 0.5 s, so due at 2.5 s: after both 2 s calls and
            // before the 3 s sleep. The handle is stored outside the callback because losing it
            // would cancel the call.
            h3 = clock.callAfter(2s, &context, [&] { log << QStringLiteral("call 2.5s"); });
        });
        QCOMPARE(clock.pendingCount(), 5);

        clock.advance(10s);
        // Deadlines decide the order, not registration, which began with the 3 s sleep. The two
        // calls due at 2 s keep the order they were registered in.
        QCOMPARE(log, (QStringList{QStringLiteral("call 0.5s"), QStringLiteral("sleep 1s"), QStringLiteral("call 2s"),
                                   QStringLiteral("call 2s second"), QStringLiteral("call 2.5s"),
                                   QStringLiteral("sleep 3s")}));
        QCOMPARE(clock.now(), qh::Duration(10s));
        QCOMPARE(clock.pendingCount(), 0);
    }

    void manualCallsAreCancelledByHandleOrContext()
    {
        qh::ManualClock clock;
        int calls = 0;
        auto context = std::make_unique<QObject>();
        auto dropped = clock.callAfter(1s, context.get(), [&] { ++calls; });
        auto orphaned = clock.callAfter(1s, context.get(), [&] { ++calls; });
        QCOMPARE(clock.pendingCount(), 2);
        // Dropping the handle removes the call at once, as the count shows. For the destroyed
        // context the test asks only that the call does not run when its time comes.
        dropped.reset();
        QCOMPARE(clock.pendingCount(), 1);
        context.reset();
        clock.advance(2s);
        QCOMPARE(calls, 0);
    }

    void manualWallClockFollowsAdvance()
    {
        const QDateTime start(QDate(2026, 12, 16), QTime(1, 2, 3), Qt::UTC);
        qh::ManualClock clock(start);
        QCOMPARE(clock.wallNow(), start);
        clock.advance(90s);
        QCOMPARE(clock.wallNow(), start.addSecs(90));
        QCOMPARE(clock.wallNow().timeSpec(), Qt::UTC);
    }

    void cancelledSleepReturnsFalse()
    {
        qh::ManualClock clock;
        qh::CancellationSource source;
        auto probe = std::make_shared<SleepProbe>();
        auto task = sleepAndRecord(clock, 1h, source.token(), probe);
        QVERIFY(!probe->done);
        source.cancel();
        QTRY_VERIFY(probe->done);
        QVERIFY(!probe->result);
        QVERIFY(probe->onMainThread);
        QCOMPARE(clock.pendingCount(), 0);
        clock.advance(2h); // nothing left to resume

        auto already = std::make_shared<SleepProbe>();
        auto task2 = sleepAndRecord(clock, 1s, source.token(), already);
        // The token was cancelled beforehand, so the sleep ends with false before the call
        // returns, without an advance or an event loop pass.
        QVERIFY(already->done);
        QVERIFY(!already->result);
    }

    void cancelFromAnotherThreadResumesOnTheAwaitingThread()
    {
        qh::ManualClock clock;
        qh::CancellationSource source;
        auto probe = std::make_shared<SleepProbe>();
        auto task = sleepAndRecord(clock, 1h, source.token(), probe);
        // The cancel comes from a thread that is finished by the time of the wait, yet the
        // coroutine has to continue on the main thread.
        std::thread([&] { source.cancel(); }).join();
        QTRY_VERIFY(probe->done);
        QVERIFY(!probe->result);
        QVERIFY(probe->onMainThread);
    }

    void systemClocksMoveForward()
    {
        auto &monotonic = qh::SystemClock::monotonic();
        auto &boot = qh::SystemClock::boot();
        const auto m1 = monotonic.now();
        // Read after the monotonic clock, so the comparison below also holds on a machine that has
        // never been suspended.
        const auto b1 = boot.now();
        QVERIFY(m1 > qh::Duration::zero());
        QVERIFY(b1 >= m1); // boot time also counts suspended time
        QVERIFY(monotonic.now() >= m1);
        QVERIFY(qAbs(monotonic.wallNow().msecsTo(QDateTime::currentDateTimeUtc())) < 60'000);
    }

    void systemSleepCompletesAndCancels_data()
    {
        QTest::addColumn<bool>("boot");
        QTest::newRow("monotonic") << false;
        QTest::newRow("boot") << true;
    }
    void systemSleepCompletesAndCancels()
    {
        QFETCH(bool, boot);
        auto &clock = boot ? qh::SystemClock::boot() : qh::SystemClock::monotonic();
        auto shortSleep = std::make_shared<SleepProbe>();
        auto t1 = sleepAndRecord(clock, 1ms, {}, shortSleep);
        QTRY_VERIFY(shortSleep->done);
        QVERIFY(shortSleep->result);
        QVERIFY(shortSleep->onMainThread);

        qh::CancellationSource source;
        auto longSleep = std::make_shared<SleepProbe>();
        // An hour is far beyond QTRY_VERIFY's patience, so finishing at all shows that the cancel
        // woke it.
        auto t2 = sleepAndRecord(clock, 1h, source.token(), longSleep);
        std::thread([&] { source.cancel(); }).join();
        QTRY_VERIFY(longSleep->done);
        QVERIFY(!longSleep->result);
        QVERIFY(longSleep->onMainThread);
    }

    void systemCallAfterRunsOnTheContextThread_data()
    {
        QTest::addColumn<bool>("boot");
        QTest::newRow("monotonic") << false;
        QTest::newRow("boot") << true;
    }
    void systemCallAfterRunsOnTheContextThread()
    {
        QFETCH(bool, boot);
        auto &clock = boot ? qh::SystemClock::boot() : qh::SystemClock::monotonic();
        QObject here;
        bool cancelledRan = false;
        auto cancelled = clock.callAfter(1ms, &here, [&] { cancelledRan = true; });
        cancelled.reset();
        bool ran = false;
        // Due later than the dropped call, so once this one has run, the other has had its chance
        // to fire.
        auto handle = clock.callAfter(5ms, &here, [&] { ran = true; });
        QTRY_VERIFY(ran);
        QVERIFY(!cancelledRan);

        QThread worker;
        worker.start();
        QObject remote;
        remote.moveToThread(&worker);
        // Atomic because the worker writes them while this thread polls. remoteRan is set last, so
        // onWorker is final once it reads true.
        std::atomic<bool> onWorker{false};
        std::atomic<bool> remoteRan{false};
        auto remoteHandle = clock.callAfter(1ms, &remote, [&] {
            onWorker = QThread::currentThread() == &worker;
            remoteRan = true;
        });
        QTRY_VERIFY(remoteRan.load());
        QVERIFY(onWorker.load());
        remoteHandle.reset();
        worker.quit();
        // The worker must have stopped before the locals are destroyed: remote lives on that
        // thread, and destroying a running QThread aborts the process.
        worker.wait();
    }

    // Owners commonly drop the handle from inside the callback; and a destroyed context
    // cancels the call.
    void systemCallAfterHandleDroppedByItsCallback()
    {
        auto &clock = qh::SystemClock::boot();
        QObject here;
        std::shared_ptr<void> handle;
        int calls = 0;
        // The handle is captured by reference, so the reset releases the call while its own
        // callback is still executing; that must neither crash nor run it twice.
        handle = clock.callAfter(0ms, &here, [&] {
            ++calls;
            handle.reset();
        });
        QTRY_VERIFY(calls == 1 && !handle);

        auto context = std::make_unique<QObject>();
        bool ran = false;
        auto orphan = clock.callAfter(1ms, context.get(), [&] { ran = true; });
        context.reset();
        bool sentinel = false;
        // Due 19 ms after the orphaned call, this marks the point by which that call would have
        // run.
        auto later = clock.callAfter(20ms, &here, [&] { sentinel = true; });
        QTRY_VERIFY(sentinel);
        QVERIFY(!ran);
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(tst_Clock)
#include "tst_Clock.moc"
