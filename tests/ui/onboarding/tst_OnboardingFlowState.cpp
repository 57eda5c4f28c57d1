/*
 * Runs an onboarding flow without any user interface, against a fake service layer and a settings
 * file in a temporary directory, and checks what it shows, saves and asks for at each step. A
 * fixture owns the settings, the fake, a manual clock and the flow. Tests move the flow with calls
 * such as advance(), goBack() and goTo(), then read the effects back from the fake's fields or
 * from the settings. Changes coming from the services are imitated by setting a field and emitting
 * the fake's signal by hand, in that order.
 */
#include "shell/AppTips.h"
#include "core/AppDefaults.h"
#include "ui/onboarding/flow/OnboardingFlow.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using S = OnboardingStep;

// Needed so that the readiness struct can travel through a QTest data column, which stores its
// values as QVariant.
Q_DECLARE_METATYPE(qh::OnboardingReadiness)

namespace {

// Records what the flow asks of the services and answers readiness from plain fields.
class FakeServices final : public OnboardingServices {
public:
    // Changing this announces nothing by itself: a test that alters it after the flow is built
    // must also emit readinessChanged().
    OnboardingReadiness ready;
    bool microphoneTest = false;
    // Counts starts because a restart leaves microphoneTest true, so the flag alone could not show
    // it.
    int microphoneStarts = 0;
    bool keyTest = false;
    bool refusesKeyTest = false;
    int permissionReads = 0;
    bool widgetPractice = false;
    // QPointer turns null when the session is destroyed, and practiceReceiver() checks it before
    // handing out the raw interface pointer. Both fields must therefore be set together, from the
    // same session.
    QPointer<QObject> receiverObject;
    dictation::PracticeReceiver *receiver = nullptr;
    QStringList calls;
    // Stays empty until setLaunchAtLogin() is called, which keeps "never asked" distinct from
    // "asked to turn off".
    std::optional<bool> launchAtLogin;

    OnboardingReadiness readiness() const override { return ready; }
    void refreshInputPermissions() override { ++permissionReads; }
    void refreshReadyStatus() override { calls << QStringLiteral("ready-status"); }
    void startMicrophoneTest() override
    {
        microphoneTest = true;
        ++microphoneStarts;
    }
    void stopMicrophoneTest() override { microphoneTest = false; }
    void startKeyTest() override { keyTest = !refusesKeyTest; }
    void endKeyTest() override { keyTest = false; }
    dictation::PracticeReceiver *practiceReceiver() const override { return receiverObject ? receiver : nullptr; }
    void setPracticeReceiver(PracticeSession *session) override
    {
        receiverObject = session;
        receiver = session;
    }
    void setWidgetShowsPractice(bool practice) override { widgetPractice = practice; }
    void seedDictionary() override { calls << QStringLiteral("seed"); }
    void setLaunchAtLogin(bool enabled) override { launchAtLogin = enabled; }
};

// Member order matters: the settings path comes from dir, and the flow is built on references to
// the members above it. Being declared last, it is destroyed first, while they still exist.
struct Fixture {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("Test")};
    FakeServices services;
    ManualClock clock;
    std::unique_ptr<OnboardingFlow> flow;

    // Without an initial step the flow picks up the one saved in the settings. A second call
    // replaces the flow, so references and spies from the first call no longer have a live object
    // behind them.
    OnboardingFlow &make(std::optional<S> initial = std::nullopt)
    {
        flow = std::make_unique<OnboardingFlow>(defaults, services, clock, initial);
        return *flow;
    }
};

} // namespace

class tst_OnboardingFlowState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this before every test function and before each data row. The tips are reached
    // through static functions, so their state would otherwise carry over from one run to the
    // next.
    void init() { AppTips::resetForTesting(); }
    void resumesAndSavesSteps();
    void backFollowsTheFlow();
    void gates_data();
    void gates();
    void stepEffects();
    void practiceReceiverAndTitles();
    void finishWritesKeysLast_data();
    void finishWritesKeysLast();
    void pollsPermissions();
};

void tst_OnboardingFlowState::resumesAndSavesSteps()
{
    Fixture f;
    // Steps are stored as plain integers: 10 resumes on PracticeEmail, and advancing to
    // PracticeList saves 11. Renumbering the enum would send saved progress to another step.
    f.defaults.setValue(OnboardingFlow::stepKey, 10);
    OnboardingFlow &flow = f.make();
    QCOMPARE(flow.step(), S::PracticeEmail);
    // Resuming on the e-mail exercise aims dictations at it before any step change.
    flow.appear();
    QCOMPARE(flow.practice().exercise(), PracticeExercise::Email);
    QCOMPARE(f.services.practiceReceiver(), &flow.practice());
    QVERIFY(f.services.widgetPractice);

    flow.advance();
    QCOMPARE(flow.step(), S::PracticeList);
    QCOMPARE(f.defaults.value(OnboardingFlow::stepKey).toInt(), 11);

    Fixture g;
    // A stored value that is not a number must start the flow at Welcome instead of failing.
    g.defaults.setValue(OnboardingFlow::stepKey, QStringLiteral("ready"));
    QCOMPARE(g.make().step(), S::Welcome);
}

void tst_OnboardingFlowState::backFollowsTheFlow()
{
    Fixture f;
    OnboardingFlow &flow = f.make(S::PracticeIntro);
    QSignalSpy steps(&flow, &OnboardingFlow::stepChanged);
    flow.goBack();
    QCOMPARE(flow.step(), S::Languages);
    QVERIFY(!flow.isMovingForward());
    flow.goTo(S::Microphone, true);
    flow.goBack();
    QCOMPARE(flow.step(), S::Permissions);
    // One signal for each move: back to Languages, the jump to Microphone, and back to
    // Permissions.
    QCOMPARE(steps.count(), 3);

    OnboardingFlow &first = f.make(S::Welcome);
    QVERIFY(!first.showsBack());
    first.goBack();
    QCOMPARE(first.step(), S::Welcome);
    QCOMPARE(first.primaryTitle(), QStringLiteral("Get Started"));
}

// Each readiness value sets just the fields a row is about, so a row also proves that other fields
// cannot stand in: with key and microphone ready but no permission, the Permissions step still
// blocks. In these rows "set up later" is offered exactly when continuing is not possible.
void tst_OnboardingFlowState::gates_data()
{
    QTest::addColumn<S>("step");
    QTest::addColumn<OnboardingReadiness>("ready");
    QTest::addColumn<bool>("canContinue");
    QTest::addColumn<bool>("setUpLater");
    OnboardingReadiness none;
    OnboardingReadiness downloading;
    downloading.isDownloadingModel = true;
    OnboardingReadiness granted;
    granted.permissionsGranted = true;
    OnboardingReadiness keyAndMic;
    keyAndMic.dictationKeyReady = true;
    keyAndMic.microphoneReady = true;
    QTest::newRow("model, none") << S::SpeechModel << none << false << true;
    QTest::newRow("model, a download running") << S::SpeechModel << downloading << true << false;
    QTest::newRow("permissions missing") << S::Permissions << keyAndMic << false << true;
    QTest::newRow("permissions granted") << S::Permissions << granted << true << false;
    QTest::newRow("key not ready") << S::DictationKey << granted << false << true;
    QTest::newRow("key ready") << S::DictationKey << keyAndMic << true << false;
    QTest::newRow("no microphone") << S::Microphone << granted << false << true;
    QTest::newRow("microphone") << S::Microphone << keyAndMic << true << false;
    QTest::newRow("languages never wait") << S::Languages << none << true << false;
    QTest::newRow("practice never waits") << S::Practice << none << true << false;
}

void tst_OnboardingFlowState::gates()
{
    QFETCH(S, step);
    QFETCH(OnboardingReadiness, ready);
    QFETCH(bool, canContinue);
    QFETCH(bool, setUpLater);
    Fixture f;
    // Set before the flow is built, so no change signal is needed. The gates are read without
    // calling appear().
    f.services.ready = ready;
    OnboardingFlow &flow = f.make(step);
    QCOMPARE(flow.canContinue(), canContinue);
    QCOMPARE(flow.showsSetUpLater(), setUpLater);
    QVERIFY(!flow.showsSkipTour());
}

void tst_OnboardingFlowState::stepEffects()
{
    Fixture f;
    OnboardingFlow &flow = f.make(S::Permissions);
    flow.appear();
    QVERIFY(!f.services.microphoneTest);

    flow.advance();
    QCOMPARE(flow.step(), S::Microphone);
    QVERIFY(f.services.microphoneTest);
    // Another device restarts the test on this step only.
    Q_EMIT f.services.microphoneChanged();
    // One start on arriving at the step, and one for the changed device.
    QCOMPARE(f.services.microphoneStarts, 2);

    flow.advance();
    QVERIFY(!f.services.microphoneTest);
    QVERIFY(f.services.keyTest);
    // The same signal on the key step must not bring the microphone test back.
    Q_EMIT f.services.microphoneChanged();
    QVERIFY(!f.services.microphoneTest);

    flow.advance();
    QVERIFY2(!f.services.keyTest, "leaving the key step ends its test");

    // A dictation running on arrival: the hotkeys refuse the test and the step shows none.
    f.services.refusesKeyTest = true;
    flow.goBack();
    QVERIFY(!f.services.keyTest);

    flow.goTo(S::Microphone, false);
    // The microphone must be released here even though the step does not change.
    flow.disappear();
    QVERIFY(!f.services.microphoneTest);
}

void tst_OnboardingFlowState::practiceReceiverAndTitles()
{
    Fixture f;
    OnboardingFlow &flow = f.make(S::PracticeIntro);
    flow.appear();
    QVERIFY(!f.services.widgetPractice);
    QCOMPARE(f.services.practiceReceiver(), nullptr);

    flow.advance();
    QCOMPARE(flow.primaryTitle(), QStringLiteral("Skip for Now"));
    QCOMPARE(f.services.practiceReceiver(), &flow.practice());
    PracticeDictationResult r;
    r.text = QStringLiteral("Hi Zorur");
    // Recorded through the pointer the services hold, the way a delivered dictation would arrive,
    // not directly on the flow's session.
    f.services.practiceReceiver()->record(r);
    QCOMPARE(flow.primaryTitle(), QStringLiteral("Continue"));
    // A result counts for its own exercise only, so the e-mail step offers skipping again.
    flow.advance();
    QCOMPARE(flow.practice().exercise(), PracticeExercise::Email);
    QCOMPARE(flow.primaryTitle(), QStringLiteral("Skip for Now"));

    // Leaving practice clears only our own receiver.
    flow.goTo(S::Ready, true);
    QCOMPARE(f.services.practiceReceiver(), nullptr);
    QVERIFY(!f.services.widgetPractice);
    // Stands for a receiver that someone else installed after the flow had withdrawn its own; a
    // later step change must leave it in place.
    PracticeSession other;
    f.services.setPracticeReceiver(&other);
    flow.goTo(S::Languages, false);
    QCOMPARE(f.services.practiceReceiver(), &other);
}

void tst_OnboardingFlowState::finishWritesKeysLast_data()
{
    QTest::addColumn<bool>("skipTour");
    QTest::addColumn<bool>("opensAtLogin");
    QTest::newRow("start tour, switch untouched") << false << true;
    QTest::newRow("skip tour, switch off") << true << false;
}

void tst_OnboardingFlowState::finishWritesKeysLast()
{
    QFETCH(bool, skipTour);
    QFETCH(bool, opensAtLogin);
    Fixture f;
    AppTips::configure(false);
    OnboardingFlow &flow = f.make(S::Ready);
    flow.appear();
    QVERIFY(flow.showsSkipTour());
    QCOMPARE(flow.primaryTitle(), QStringLiteral("Start Tour"));
    flow.setOpensAtLogin(opensAtLogin);
    // Planted so that the check for a missing step key further down proves a removal, not merely
    // that nothing was saved.
    f.defaults.setValue(OnboardingFlow::stepKey, 5);

    // When the completion key lands, everything else is already written.
    bool sawTourFirst = false;
    // The slot runs during the write itself, so it sees the settings as they are at that moment.
    // The tour version must be present exactly when the tour is skipped: with skipTour false,
    // isValid() has to be false for the comparison to hold. Had the completion key been written
    // before the completion time, the flag would stay false.
    connect(&f.defaults, &AppDefaults::changed, &flow, [&](const QString &key) {
        if (key == OnboardingFlow::completedKey)
            sawTourFirst = f.defaults.value(OnboardingFlow::completedAtKey).isValid()
                && f.defaults.value(OnboardingFlow::tourVersionKey).isValid() == skipTour;
    });
    if (skipTour)
        flow.finish(true);
    else
        flow.primaryAction();

    QCOMPARE(flow.step(), S::Ready);
    QVERIFY(sawTourFirst);
    QVERIFY(f.defaults.boolValue(OnboardingFlow::completedKey));
    QVERIFY(f.defaults.boolValue(OnboardingFlow::firstPasteNoticeKey));
    // Nothing in this test advances the manual clock, so the stored time can be compared exactly.
    QCOMPARE(f.defaults.value(OnboardingFlow::completedAtKey).toDateTime(), f.clock.wallNow());
    QVERIFY(!f.defaults.value(OnboardingFlow::stepKey).isValid());
    // Comparing the whole list fixes the order and also that each call happened just once.
    QCOMPARE(f.services.calls, (QStringList{QStringLiteral("ready-status"), QStringLiteral("seed")}));
    // Off registers nothing and removes no entry the user made elsewhere.
    QCOMPARE(f.services.launchAtLogin, opensAtLogin ? std::optional(true) : std::nullopt);
    QCOMPARE(AppTips::hasFinishedTour(), skipTour);
    if (skipTour)
        QCOMPARE(f.defaults.value(OnboardingFlow::tourVersionKey).toInt(), 1);
}

void tst_OnboardingFlowState::pollsPermissions()
{
    Fixture f;
    OnboardingFlow &flow = f.make(S::Permissions);
    QSignalSpy changed(&flow, &OnboardingFlow::changed);
    flow.appear();
    const int first = f.services.permissionReads;
    QCOMPARE(first, 1);
    // Waits in real time with the event loop running, for up to ten seconds, since a repeated read
    // has to come from the flow without any further call.
    QTRY_VERIFY_WITH_TIMEOUT(f.services.permissionReads > first, 10000);

    f.services.ready.permissionsGranted = true;
    Q_EMIT f.services.readinessChanged();
    QVERIFY(!changed.isEmpty());
    QVERIFY(flow.canContinue());
    QVERIFY(!flow.showsSetUpLater());
    flow.disappear();
    const int stopped = f.services.permissionReads;
    QTest::qWait(0);
    QCOMPARE(f.services.permissionReads, stopped);
}

// Gives the tests a core application, enough for the event loop and timers, with no display
// needed.
QTEST_GUILESS_MAIN(tst_OnboardingFlowState)
#include "tst_OnboardingFlowState.moc"
