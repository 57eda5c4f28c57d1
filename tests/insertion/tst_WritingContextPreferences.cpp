#include "insertion/context/WritingContextPreferences.h"

#include "core/AppDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using P = WritingContextPreferences;

class tst_WritingContextPreferences : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultsAndWrongTypes()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
        defaults.setValue(P::SharesWithAIKey, QStringLiteral("no"));
        P prefs(defaults);
        QVERIFY(prefs.readsNearbyText() && prefs.sharesNearbyTextWithAI() && prefs.readsScreenText());
        QVERIFY(prefs.excludedApplicationIds().isEmpty());
        QVERIFY(!defaults.contains(P::ReadsNearbyTextKey)); // nothing written at creation
    }

    void exclusionsAreStored()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
        P prefs(defaults);
        QSignalSpy changed(&prefs, &P::excludedApplicationIdsChanged);
        prefs.exclude(QStringLiteral("a"));
        prefs.exclude(QStringLiteral("a"));
        QCOMPARE(changed.count(), 1);
        prefs.setExcludedApplicationIds({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(prefs.policy(true).excludedApplicationIds, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
        prefs.removeExclusion(QStringLiteral("b"));
        QCOMPARE(defaults.stringListValue(P::ExcludedAppsKey), QStringList{QStringLiteral("a")});
    }

    void policy_data()
    {
        QTest::addColumn<bool>("enhancement");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("shares");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<QString>("expected"); // reads/shares/screen
        QTest::newRow("enhancement off") << false << true << true << true << "1/0/0";
        QTest::newRow("reading off") << true << false << true << true << "0/0/0";
        QTest::newRow("all on") << true << true << true << true << "1/1/1";
        QTest::newRow("screen off") << true << true << true << false << "1/1/0";
    }
    void policy()
    {
        QFETCH(bool, enhancement);
        QFETCH(bool, reads);
        QFETCH(bool, shares);
        QFETCH(bool, screen);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
        P prefs(defaults);
        prefs.setReadsNearbyText(reads);
        prefs.setSharesNearbyTextWithAI(shares);
        prefs.setReadsScreenText(screen);
        const auto p = prefs.policy(enhancement);
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(int(p.readsNearbyText)).arg(int(p.sharesNearbyTextWithAI)).arg(int(p.readsScreenText)),
                 expected);
        QCOMPARE(defaults.value(P::ReadsNearbyTextKey), QVariant(reads));
    }
};

QTEST_GUILESS_MAIN(tst_WritingContextPreferences)
#include "tst_WritingContextPreferences.moc"
