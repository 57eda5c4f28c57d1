// The update choices and the last check across launches: both choices on until turned off, a
// stored time that is not one ignored, and each change of the framework stored under its key and
// read back by the next launch.
#include "system/updates/UpdateSettings.h"
#include "system/updates/UpdaterService.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::updates;

class TestUpdateSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QVariant>("checks");
        QTest::addColumn<QVariant>("downloads");
        QTest::addColumn<QVariant>("lastCheck");
        QTest::addColumn<bool>("checksOn");
        QTest::addColumn<bool>("downloadsOn");
        QTest::addColumn<QDateTime>("last");
        const QDateTime when(QDate(2026, 12, 1), QTime(8, 15), Qt::UTC);
        QTest::newRow("nothing stored") << QVariant() << QVariant() << QVariant() << true << true << QDateTime();
        QTest::newRow("checks off") << QVariant(false) << QVariant() << QVariant(when) << false << true << when;
        QTest::newRow("downloads off") << QVariant(true) << QVariant(false) << QVariant() << true << false << QDateTime();
        QTest::newRow("a last check that is no time") << QVariant() << QVariant() << QVariant(QStringLiteral("soon"))
                                                      << true << true << QDateTime();
    }

    void read()
    {
        QFETCH(QVariant, checks);
        QFETCH(QVariant, downloads);
        QFETCH(QVariant, lastCheck);
        QFETCH(bool, checksOn);
        QFETCH(bool, downloadsOn);
        QFETCH(QDateTime, last);
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("t.conf")), QStringLiteral("t"));
        if (checks.isValid())
            defaults.setValue(UpdateSettings::automaticallyChecksKey, checks);
        if (downloads.isValid())
            defaults.setValue(UpdateSettings::automaticallyDownloadsKey, downloads);
        if (lastCheck.isValid())
            defaults.setValue(UpdateSettings::lastCheckKey, lastCheck);

        SelfUpdateFramework::Config config;
        config.lastCheck = QDateTime::currentDateTimeUtc(); // what was there before is replaced
        UpdateSettings::read(defaults, config);
        QCOMPARE(config.automaticallyChecks, checksOn);
        QCOMPARE(config.automaticallyDownloads, downloadsOn);
        QCOMPARE(config.lastCheck.has_value(), last.isValid());
        if (last.isValid())
            QCOMPARE(*config.lastCheck, last);
    }

    // The user's changes go to the settings under their keys and come back at the next launch;
    // settings that went first are left alone.
    void keptForTheNextLaunch()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.conf"));
        ManualClock clock;
        {
            AppDefaults defaults(file, QStringLiteral("t"));
            SelfUpdateFramework::Config config;
            config.layout.root = dir.filePath(QStringLiteral("copies"));
            UpdateSettings::read(defaults, config);
            SelfUpdateFramework framework(config, clock);
            UpdateSettings::keep(framework, defaults);
            framework.setAutomaticallyChecksForUpdates(false);
            framework.setAutomaticallyDownloadsUpdates(false);
            QCOMPARE(defaults.value(UpdateSettings::automaticallyChecksKey), QVariant(false));
        }
        AppDefaults relaunched(file, QStringLiteral("t"));
        SelfUpdateFramework::Config config;
        UpdateSettings::read(relaunched, config);
        QVERIFY(!config.automaticallyChecks);
        QVERIFY(!config.automaticallyDownloads);

        auto defaults = std::make_unique<AppDefaults>(dir.filePath(QStringLiteral("gone.conf")), QStringLiteral("t"));
        SelfUpdateFramework framework(config, clock);
        UpdateSettings::keep(framework, *defaults);
        defaults.reset();
        framework.setAutomaticallyChecksForUpdates(true);
        QVERIFY(framework.automaticallyChecksForUpdates());
    }

    // The settings pane's switch goes through the update service: what it turns off stays off at
    // the next launch, and on again stays on.
    void theSettingsSwitchIsKept()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.conf"));
        ManualClock clock;
        const auto launch = [&](std::optional<bool> turn) {
            AppDefaults defaults(file, QStringLiteral("t"));
            SelfUpdateFramework::Config config;
            config.layout.root = dir.filePath(QStringLiteral("copies"));
            UpdateSettings::read(defaults, config);
            SelfUpdateFramework framework(config, clock);
            UpdateSettings::keep(framework, defaults);
            UpdaterService service(&framework, {}, clock);
            if (turn)
                service.setAutomaticUpdatesEnabled(*turn);
            return std::pair(config.automaticallyChecks, config.automaticallyDownloads);
        };
        launch(false);
        QCOMPARE(launch(true), std::pair(false, false));
        QCOMPARE(launch(std::nullopt), std::pair(true, true));
    }
};

QTEST_MAIN(TestUpdateSettings)
#include "tst_UpdateSettings.moc"
