#include "core/EventWait.h"
#include "core/SerialExecutor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

using namespace qh;

class tst_EventWait : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Queued calls and the completion of a future a coroutine awaits arrive; timers and other
    // posted events (a deferred delete here) wait for the event loop.
    void onlyQueuedCallsArrive()
    {
        SerialExecutor executor(QStringLiteral(".eventWait"));
        QObject context;
        bool invoked = false;
        bool resumed = false;
        bool timerFired = false;
        QTimer::singleShot(1, &context, [&] { timerFired = true; });
        QPointer<QObject> later = new QObject;
        later->deleteLater();
        QMetaObject::invokeMethod(&context, [&] { invoked = true; }, Qt::QueuedConnection);
        auto task = [](SerialExecutor &on, bool &done) -> QCoro::Task<void> {
            const int value = co_await on.run([] { return 42; });
            done = value == 42;
        }(executor, resumed);
        QVERIFY(deliverQueuedCallsUntil([&] { return invoked && resumed; }, 10000));
        QVERIFY(!timerFired);
        QVERIFY(later);
        delete later;
    }

    void givesUpAtTheLimit()
    {
        QVERIFY(!deliverQueuedCallsUntil([] { return false; }, 20));
    }
};

QTEST_GUILESS_MAIN(tst_EventWait)
#include "tst_EventWait.moc"
