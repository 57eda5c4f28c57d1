/*
 * Checks a cancellation source and its tokens, through which callbacks are registered to run on
 * cancel and the state can be read by query or shared flag. The tests count or log callback runs
 * for registrations made before, during and after the cancel, and from inside a callback.
 * Callbacks capture locals by reference, so threads are joined before those locals go away.
 */
#include "core/Cancellation.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

class tst_Cancellation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultTokenNeverCancels()
    {
        const qh::CancellationToken token;
        QVERIFY(!token.canBeCancelled());
        QVERIFY(!token.isCancelled());
        // An id of 0 means nothing was registered; the next test checks that a real registration
        // gets a nonzero one.
        QCOMPARE(token.onCancel([] { QFAIL("must not run"); }), quint64(0));
        QVERIFY(token.flag());
        QVERIFY(!token.flag()->load());
    }

    void cancelRunsEachCallbackOnceInOrder()
    {
        qh::CancellationSource source;
        const auto token = source.token();
        QVERIFY(token.canBeCancelled());
        QStringList calls;
        token.onCancel([&] { calls << QStringLiteral("a"); });
        const quint64 removed = token.onCancel([&] { calls << QStringLiteral("removed"); });
        token.onCancel([&] { calls << QStringLiteral("b"); });
        QVERIFY(removed != 0);
        token.removeCallback(removed);

        source.cancel();
        // The second cancel must not run the callbacks again.
        source.cancel();
        QCOMPARE(calls, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(source.isCancelled());
        QVERIFY(token.isCancelled());
        QVERIFY(token.flag()->load());

        // Late subscribers run at once, on the subscribing thread.
        token.onCancel([&] { calls << QStringLiteral("late"); });
        QCOMPARE(calls.last(), QStringLiteral("late"));
    }

    void callbackMayUseTheToken()
    {
        qh::CancellationSource source;
        const auto token = source.token();
        int inner = 0;
        // The inner registration happens while the outer callback is running, so it would deadlock
        // if callbacks ran under a non-recursive lock that onCancel also takes. It runs at once,
        // giving 1.
        token.onCancel([&] { token.onCancel([&] { ++inner; }); });
        source.cancel();
        QCOMPARE(inner, 1);
    }

    // Every registration runs exactly once, whether it raced the cancel or came after it.
    void concurrentCancelRunsEveryCallbackOnce()
    {
        // The interleaving differs from round to round, hence the repeats. Each round expects 3 *
        // 500 = 1,500 runs, counted after all threads are joined.
        for (int round = 0; round < 20; ++round) {
            qh::CancellationSource source;
            const auto token = source.token();
            std::atomic<int> runs{0};
            constexpr int perThread = 500;
            std::vector<std::thread> threads;
            for (int t = 0; t < 3; ++t) {
                threads.emplace_back([&] {
                    for (int i = 0; i < perThread; ++i)
                        token.onCancel([&] { runs.fetch_add(1); });
                });
            }
            threads.emplace_back([&] { source.cancel(); });
            for (auto &thread : threads)
                thread.join();
            QCOMPARE(runs.load(), 3 * perThread);
        }
    }
};

QTEST_GUILESS_MAIN(tst_Cancellation)
#include "tst_Cancellation.moc"
