/*
 * Checks how MenuBarManager turns the stored Dock preference into an activation policy, when it
 * applies it, and what it passes on to the presenter. Policy plays the application behind a real
 * MainWindowPresenter, and time moves only through ManualClock::advance(), so delays are checked
 * to the millisecond without waiting. Each test case gets a settings file of its own, so no stored
 * value reaches the next. The window operations are the live ones, which lets the close test work
 * on real widgets.
 */
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

struct Policy {
    ActivationPolicy value = ActivationPolicy::Regular;
    // Counts writes, including those that set the value already held, so a test can tell a
    // repeated application from none.
    int sets = 0;
    QList<std::function<void()>> turns;
};

MainWindowPresenter::System systemOver(Policy &p)
{
    // Holds p by reference, so the Policy must outlive the presenter. The application always
    // reports itself active, and deferred work is only collected in turns, which no test here
    // runs.
    return {[&p] { return p.value; },
            [&p](ActivationPolicy v) { p.value = v; ++p.sets; },
            [] {},
            [] { return true; },
            [&p](std::function<void()> op) { p.turns.append(std::move(op)); },
            {}};
}

} // namespace

class tst_MenuBarManager : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_n = 0;
    // The counter gives a new path at each call; QTemporaryDir removes the files when the test
    // object goes.
    QString fresh() { return m_dir.filePath(QStringLiteral("m%1.conf").arg(++m_n)); }

private Q_SLOTS:
    void launchPolicyFollowsStoredValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("policy");
        QTest::newRow("nothing stored") << QVariant() << int(ActivationPolicy::Regular);
        QTest::newRow("stored false") << QVariant(false) << int(ActivationPolicy::Accessory);
    }

    void launchPolicyFollowsStoredValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, policy);
        AppDefaults defaults(fresh(), QStringLiteral("Test"));
        // An invalid QVariant leaves the key absent, which is not the same as a stored false:
        // absent gives Regular, false gives Accessory.
        if (stored.isValid())
            defaults.setValue(MenuBarManager::showInDockKey, stored);
        Policy p;
        MainWindowPresenter presenter(systemOver(p), MainWindowPresenter::WindowOps::live());
        ManualClock clock;
        // The constructor itself has to apply the policy, since the clock is never advanced before
        // the comparison.
        MenuBarManager manager(defaults, QStringLiteral("Test"), clock, &presenter);
        QCOMPARE(int(p.value), policy);
    }

    void quickTogglingAppliesLastValueOnce()
    {
        AppDefaults defaults(fresh(), QStringLiteral("Test"));
        Policy p;
        MainWindowPresenter presenter(systemOver(p), MainWindowPresenter::WindowOps::live());
        ManualClock clock;
        MenuBarManager manager(defaults, QStringLiteral("Test"), clock, &presenter);
        // Construction may already have set the policy, so later writes are counted from here.
        const int setsAtLaunch = p.sets;
        manager.setShowInDock(false);
        clock.advance(100ms);
        manager.setShowInDock(true);
        // The second change restarts the delay. Set at 0 ms and again at 100 ms, the preference is
        // still not applied at 399 ms, and is at 400 ms, 300 ms after the last change.
        clock.advance(299ms);
        QCOMPARE(p.sets, setsAtLaunch);
        clock.advance(1ms);
        // One write, although the policy was Regular all along: the false in between never reached
        // the application.
        QCOMPARE(p.sets, setsAtLaunch + 1);
        QCOMPARE(p.value, ActivationPolicy::Regular);
        QCOMPARE(defaults.storedBool(MenuBarManager::showInDockKey, QStringLiteral("Test")), true);

        QSignalSpy changed(&defaults, &AppDefaults::changed);
        manager.setShowInDock(true); // same value: nothing stored, no task
        QCOMPARE(changed.count(), 0);
        QCOMPARE(clock.pendingCount(), 0);
    }

    // Each application of the preference is marked for the performance tools: at launch and
    // once after a change.
    void policyApplicationsAreMarked()
    {
        AppDefaults defaults(fresh(), QStringLiteral("Test"));
        Policy p;
        MainWindowPresenter presenter(systemOver(p), MainWindowPresenter::WindowOps::live());
        ManualClock clock;
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.core.signposts.debug=true"));
        // Both expectations must stand before the manager is built, because the first message
        // comes from its constructor and the second after the delay.
        QTest::ignoreMessage(QtDebugMsg, "event name=\"Dock policy change\"");
        QTest::ignoreMessage(QtDebugMsg, "event name=\"Dock policy change\"");
        MenuBarManager manager(defaults, QStringLiteral("Test"), clock, &presenter);
        manager.setShowInDock(false);
        clock.advance(MenuBarManager::policyDelay);
        // Filter rules are global to the process; clearing them keeps the debug output out of the
        // tests that follow.
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(p.value, ActivationPolicy::Accessory);
    }

    void closingMainWindowReturnsToTrayOnly()
    {
        AppDefaults defaults(fresh(), QStringLiteral("Test"));
        defaults.setValue(MenuBarManager::showInDockKey, false);
        Policy p;
        MainWindowPresenter presenter(systemOver(p), MainWindowPresenter::WindowOps::live());
        ManualClock clock;
        MenuBarManager manager(defaults, QStringLiteral("Test"), clock, &presenter);
        QWidget mainWindow;
        QWidget other;
        presenter.setMainWindow(&mainWindow);
        p.value = ActivationPolicy::Regular; // the presenter brought the window forward

        // Closing a window that is not the main one must leave the policy alone, even well past
        // the 100 ms used below.
        manager.windowWillClose(&other);
        clock.advance(200ms);
        QCOMPARE(p.value, ActivationPolicy::Regular);

        mainWindow.show();
        // No direct windowWillClose() here: closing the widget itself has to lead to Accessory 100
        // ms later.
        mainWindow.close();
        clock.advance(100ms);
        QCOMPARE(p.value, ActivationPolicy::Accessory);

        // Reopened within 100 ms: stays regular.
        p.value = ActivationPolicy::Regular;
        // The window is visible again by the time the delay ends, and that keeps the policy from
        // falling back.
        manager.windowWillClose(&mainWindow);
        mainWindow.show();
        clock.advance(100ms);
        QCOMPARE(p.value, ActivationPolicy::Regular);
    }

    void historySearchRequest()
    {
        AppDefaults defaults(fresh(), QStringLiteral("Test"));
        Policy p;
        MainWindowPresenter presenter(systemOver(p), MainWindowPresenter::WindowOps::live());
        int opened = 0;
        presenter.installOpener([&] { ++opened; });
        ManualClock clock;
        MenuBarManager manager(defaults, QStringLiteral("Test"), clock, &presenter);
        manager.requestHistorySearch(QStringLiteral("invoice"));
        QCOMPARE(manager.pendingHistorySearch(), QStringLiteral("invoice"));
        QCOMPARE(manager.pendingPageRequest(), SidebarPage::Home);
        // The policy is already Regular, so the opener runs within the request and no queued turn
        // is needed.
        QCOMPARE(opened, 1);
        manager.setSettingsFocus(SettingsAnchor::Microphone);
        manager.openSettings();
        // Opening the settings plainly drops a focus set earlier, so an old anchor cannot steer a
        // later visit.
        QVERIFY(!manager.settingsFocus().has_value());
        QCOMPARE(manager.pendingSettingsRequest(), SettingsTab::General);
    }
};

QTEST_MAIN(tst_MenuBarManager)
#include "tst_MenuBarManager.moc"
