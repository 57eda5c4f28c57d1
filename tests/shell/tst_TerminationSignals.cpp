// Each termination signal reaches the handler on the event loop, one call per signal, also when
// it arrived before the loop ran.
#include "shell/TerminationSignals.h"

#include <QSocketNotifier>
#include <QTest>

#include <csignal>
#include <memory>

class TestTerminationSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reachTheEventLoop()
    {
        int handled = 0;
        std::unique_ptr<QSocketNotifier> notifier(qh::watchTerminationSignals([&handled] { ++handled; }));
        QVERIFY(notifier);
        for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
            const int before = handled;
            QCOMPARE(::raise(signal), 0);
            QCOMPARE(handled, before); // not from inside the signal handler
            QTRY_COMPARE(handled, before + 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_TerminationSignals.moc"
