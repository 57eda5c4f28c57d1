#include "input/InputPermissions.h"

#include <QTest>

using namespace qh;

class tst_InputPermissions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void snapshots()
    {
        InputPermissions::resetForTesting();
        QVERIFY(!InputPermissions::lastSnapshot().has_value());
        bool accessibility = false;
        InputPermissions::setChecks({[&] { return accessibility; }, [] { return true; }, [] { return true; }, {}});
        const auto first = InputPermissions::currentSnapshot();
        QVERIFY(!first.accessibilityTrusted);
        QVERIFY(first.postEventTrusted);
        QVERIFY(!first.audioServerReachable); // a check nobody answers reports false
        QVERIFY(!first.executablePath.isEmpty());
        QCOMPARE(first, InputPermissions::currentSnapshot());
        accessibility = true;
        const auto granted = InputPermissions::currentSnapshot();
        QVERIFY(!(granted == first));
        QCOMPARE(InputPermissions::lastSnapshot(), granted);
    }

    void developmentBuilds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("development");
        QTest::newRow("build folder") << "/work/main/build/src/app/quillhaven" << true;
        QTest::newRow("named build folder") << "/home/u/q/build-release/src/app/quillhaven" << true;
        QTest::newRow("installed") << "/usr/bin/quillhaven" << false;
        QTest::newRow("builder is not a build folder") << "/opt/builder/quillhaven" << false;
    }

    void developmentBuilds()
    {
        QFETCH(QString, path);
        QFETCH(bool, development);
        QCOMPARE(InputPermissions::isDevelopmentBuildPath(path), development);
    }
};

QTEST_MAIN(tst_InputPermissions)
#include "tst_InputPermissions.moc"
