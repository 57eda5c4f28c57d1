/*
 * Feeds PreferencesHealth sequences of save checks and compares its verdict, its failure count and
 * how often canSaveChanged was emitted. One failure is tolerated, a second in a row withdraws
 * canSave, and a success restores it and resets the count.
 */
#include "shell/PreferencesHealth.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;

class tst_PreferencesHealth : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checks_data()
    {
        QTest::addColumn<QString>("sequence"); // s = saved, f = failed
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("alarms");
        QTest::newRow("one failure tolerated") << "f" << true << 1 << 0;
        // canSave never changed here, so the recovery emits nothing either.
        QTest::newRow("success resets") << "fs" << true << 0 << 0;
        QTest::newRow("two in a row raise") << "ff" << false << 2 << 1;
        QTest::newRow("third failure raises nothing more") << "fff" << false << 3 << 1;
        // Two signals: the second failure turns canSave off, the success turns it on again.
        QTest::newRow("success clears") << "ffs" << true << 0 << 2;
    }

    void checks()
    {
        QFETCH(QString, sequence);
        QFETCH(bool, canSave);
        QFETCH(int, failed);
        QFETCH(int, alarms);
        PreferencesHealth health;
        QSignalSpy spy(&health, &PreferencesHealth::canSaveChanged);
        // One check per letter, in order; anything but s counts as a failure.
        for (QChar c : sequence)
            health.recordCheck(c == QLatin1Char('s'));
        QCOMPARE(health.canSave(), canSave);
        QCOMPARE(health.failedChecks(), failed);
        QCOMPARE(spy.count(), alarms);
    }
};

QTEST_GUILESS_MAIN(tst_PreferencesHealth)
#include "tst_PreferencesHealth.moc"
