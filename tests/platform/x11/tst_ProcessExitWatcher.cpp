/*
 * Kills a real child process and checks how its end is told: one exited signal for each distinct
 * id, in the order of the watch calls, with the pid as second argument.
 */
#include "platform/x11/ProcessExitWatcher.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

class tst_ProcessExitWatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A process's end is told under every id it was watched under, each once, in order.
    void endIsToldUnderEachId_data()
    {
        QTest::addColumn<QStringList>("watchedAs");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("one application") << QStringList{"zoom"} << QStringList{"zoom"};
        QTest::newRow("a browser and its web application")
            << QStringList{"chromium", "chromium.app.meet"} << QStringList{"chromium", "chromium.app.meet"};
        QTest::newRow("the same id again") << QStringList{"zoom", "zoom"} << QStringList{"zoom"};
    }
    void endIsToldUnderEachId()
    {
        QFETCH(QStringList, watchedAs);
        QFETCH(QStringList, told);
        QProcess process;
        process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(process.waitForStarted());
        const auto pid = static_cast<qint32>(process.processId());
        ProcessExitWatcher watcher;
        QSignalSpy exited(&watcher, &ProcessExitWatcher::exited);
        // The child sleeps for 600 seconds, so it is still running while the ids are registered.
        for (const QString &id : watchedAs)
            watcher.watch(pid, id);
        process.kill();
        QVERIFY(process.waitForFinished());
        QTRY_COMPARE(exited.size(), told.size());
        // QTRY_COMPARE returns as soon as the count fits, so a surplus signal still queued would
        // go unnoticed. This pass delivers it: for "zoom" watched twice, a second signal would
        // make the size 2 against 1 below.
        QCoreApplication::processEvents();
        QCOMPARE(exited.size(), told.size());
        for (int i = 0; i < told.size(); ++i) {
            QCOMPARE(exited.at(i).at(0).toString(), told.at(i));
            QCOMPARE(exited.at(i).at(1).toInt(), pid);
        }
        QVERIFY(!watcher.isWatching(pid));
    }
};

QTEST_GUILESS_MAIN(tst_ProcessExitWatcher)
#include "tst_ProcessExitWatcher.moc"
