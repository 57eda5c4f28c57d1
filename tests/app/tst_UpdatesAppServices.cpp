// The update service as the application wires it: its timers run on the clock that counts the
// time the machine sleeps, so a silent-install retry (and the next automatic check) falls due
// when it says, not that much later for every suspend in between.
#include "app/AppServices.h"
#include "app/SystemWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "system/updates/UpdaterService.h"
#include "ui/design/overlays/ToastCenter.h"

#include "AiSettingsTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_UpdatesAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    ManualClock m_clock; // stops while the machine sleeps
    ManualClock m_boot;  // counts the time asleep

private Q_SLOTS:
    void retryCountsTheTimeAsleep()
    {
        QVERIFY(test::useHomeWithoutServiceAddress(m_home));
        AppDefaults defaults(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        // No update check from this process.
        AppDefaults::shared().setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.bootClock = &m_boot;
        AppServices services(defaults, false, platform);
        SystemWiring system(&services, nullptr, [] {});
        updates::UpdaterService *updater = system.updater();
        if (!updater)
            QSKIP("this build does not update itself");
        QVERIFY(updater->automaticallyDownloadsUpdates());

        int fired = 0;
        updater->captureInstallOnQuit(QStringLiteral("9.0"), [&fired] { ++fired; });
        QCOMPARE(fired, 1); // nothing holds it back in this process
        QVERIFY(updater->nextRetryAt());
        QCOMPARE(*updater->nextRetryAt(), m_boot.wallNow().addSecs(5));
        // The machine sleeps through the retry's wait: the retry is due on waking.
        m_boot.advance(std::chrono::seconds(5));
        QCoreApplication::processEvents();
        QCOMPARE(fired, 2);
    }

    // A check the user asked for ends in a toast without an undo: it stays its three seconds, on
    // the toasts' clock, and not a moment longer.
    void manualCheckToastStaysThreeSeconds()
    {
        QVERIFY(test::useHomeWithoutServiceAddress(m_home));
        AppDefaults defaults(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        AppDefaults::shared().setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.bootClock = &m_boot;
        AppServices services(defaults, false, platform);
        SystemWiring system(&services, nullptr, [] {});
        updates::UpdaterService *updater = system.updater();
        if (!updater)
            QSKIP("this build does not update itself");
        ToastCenter *toasts = services.toasts();
        QVERIFY(!toasts->current());
        updater->didFinishUpdateCycle(updates::UpdateCheckKind::userInitiated,
                                      updates::UpdateError{updates::UpdateError::ownDomain, updates::UpdateError::noUpdateFound,
                                                           QStringLiteral("x")});
        QVERIFY(toasts->current());
        QCOMPARE(toasts->current()->message, QStringLiteral("Quillhaven is up to date."));
        QVERIFY(!toasts->current()->undo);
        m_boot.advance(std::chrono::milliseconds(2999));
        QVERIFY(toasts->current());
        m_boot.advance(std::chrono::milliseconds(1));
        QVERIFY(!toasts->current());
    }
};

QTEST_MAIN(tst_UpdatesAppServices)
#include "tst_UpdatesAppServices.moc"
