// The Fn key's upkeep as the service root wires it: logind's wake and the active-window change
// reach the real Fn listener and coordinator (over scripted installations and a fake lease).
#include "../input/FnCoordinatorFakes.h"
#include "../input/HotkeyFakes.h"

#include "app/HotkeyWiring.h"
#include "shell/FrontmostApplicationSource.h"
#include "core/Clock.h"
#include "dictation/recovery/RecoveryServices.h"
#include "input/FnHotkeyCoordinator.h"
#include "input/FnHotkeyEventTap.h"

#include <QTest>

using namespace qh;
using namespace qh::test;
using FnStatus = FnHotkeyMonitoringStatus;
using Kind = FnHotkeyMonitoringStatus::Kind;

namespace {

class FakeFrontmost final : public FrontmostApplicationSource {
    Q_OBJECT
public:
    std::optional<QString> frontmostApplicationId() const override { return QStringLiteral("org.gnome.TextEditor"); }
    void activate() { Q_EMIT applicationActivated(); }
};

// One installation of the Fn listener that reports what the test chose.
struct ScriptedWorker final : FnHotkeyEventTapWorkerServing {
    qint64 generation = 0;
    FnLifecycleHandler lifecycle;
    FnHotkeyEventTapWorkerEvent outcome{};
    int *starts = nullptr;
    void start() override
    {
        ++*starts;
        lifecycle(generation, outcome);
    }
    void stop() override {}
};

} // namespace

class tst_HotkeyWiring : public QObject {
    Q_OBJECT

    struct Fixture {
        ManualClock clock;
        int starts = 0;
        FnHotkeyEventTapWorkerEvent outcome = FnHotkeyEventTapWorkerEvent::InstallationFailed;
        FnHotkeyEventTap tap{[this](qint64 generation, FnEventHandler, FnLifecycleHandler lifecycle) {
                                 auto w = std::make_unique<ScriptedWorker>();
                                 w->generation = generation;
                                 w->lifecycle = std::move(lifecycle);
                                 w->outcome = outcome;
                                 w->starts = &starts;
                                 return w;
                             },
                             [] { return FnEventPermissions{true, true}; }, clock};
        FakeSystemAction action;
        ScriptedVerifier verifier;
        FnHotkeyCoordinator coordinator{tap, action, &verifier, FnSettingVerificationTiming{},
                                        [] { return FnEventPermissions{true, true}; }, clock};
        WakeNotice wake;
        WakeNotice sessionActivation;
        FakeFrontmost frontmost;

        Fixture()
        {
            action.needsVerification = false;
            connectFnUpkeep(&wake, &frontmost, &tap, &coordinator, &sessionActivation);
        }
        void advance(int ms)
        {
            clock.advance(std::chrono::milliseconds(ms));
            settle();
        }
    };

private Q_SLOTS:
    // A listener whose installation failed every time is tried again when another window
    // becomes active, instead of staying failed until the next launch.
    void activationRevivesAFailedListener()
    {
        Fixture f;
        QTest::ignoreMessage(QtCriticalMsg, "Fn event tap installation retries exhausted");
        f.coordinator.start();
        settle();
        f.advance(250);
        f.advance(1000);
        f.advance(3000);
        QCOMPARE(f.starts, 4);
        QCOMPARE(f.coordinator.status(), FnStatus::failed(FnHotkeyFailureReason::EventTapUnavailable));

        f.outcome = FnHotkeyEventTapWorkerEvent::Installed; // say, a keyboard with Fn came back
        f.frontmost.activate();
        f.advance(0);
        QCOMPARE(f.coordinator.status(), FnStatus::of(Kind::Active));
        QVERIFY(f.starts >= 5);
    }

    // A wake from sleep, and a return to this session after a user or VT switch, rebuild the
    // listener and re-check the keyboard's Fn setting.
    void wakeRebuildsAndRechecks_data()
    {
        QTest::addColumn<bool>("session");
        QTest::newRow("wake from sleep") << false;
        QTest::newRow("session active again") << true;
    }
    void wakeRebuildsAndRechecks()
    {
        QFETCH(bool, session);
        Fixture f;
        f.outcome = FnHotkeyEventTapWorkerEvent::Installed;
        f.coordinator.start();
        settle();
        QCOMPARE(f.coordinator.status(), FnStatus::of(Kind::Active));
        const int starts = f.starts;
        const int reads = f.verifier.reads;

        Q_EMIT(session ? f.sessionActivation : f.wake).didWake();
        f.advance(250);
        QCOMPARE(f.starts, starts + 1);
        QCOMPARE(f.verifier.reads, reads);
        f.advance(3000);
        QCOMPARE(f.verifier.reads, reads + 1);
        QCOMPARE(f.coordinator.status(), FnStatus::of(Kind::Active));
    }
};

QTEST_GUILESS_MAIN(tst_HotkeyWiring)
#include "tst_HotkeyWiring.moc"
