/*
 * Walks the user through the setup steps and saves the current one, so an interrupted onboarding
 * resumes there. Moves made by primaryAction(), advance() and goBack() pass through goTo(), which
 * stores the step, switches the services' tests and practice receiver to match, then signals the
 * views. appear() and disappear() bracket the time on screen and run the permission poll. finish()
 * is final: it ends the step's effects and writes the completion keys, after which goTo() and
 * appear() do nothing.
 */
#include "ui/onboarding/flow/OnboardingFlow.h"

#include "shell/AppTips.h"
#include "core/AppDefaults.h"
#include "ui/onboarding/OnboardingLogging.h"

#include <QCoreApplication>

namespace qh {

// goTo() writes this key and finish() removes it. Renaming any of these strings orphans values
// already saved under the old one.
const QString OnboardingFlow::stepKey = QStringLiteral("Quillhaven.OnboardingStep");
const QString OnboardingFlow::completedKey = QStringLiteral("Quillhaven.HasCompletedOnboarding");
const QString OnboardingFlow::completedAtKey = QStringLiteral("Quillhaven.OnboardingCompletedAt");
const QString OnboardingFlow::firstPasteNoticeKey = QStringLiteral("Quillhaven.FirstPasteNoticePending");
const QString OnboardingFlow::tourVersionKey = QStringLiteral("Quillhaven.InteractiveTourVersion");

OnboardingServices::~OnboardingServices() = default;

// One readiness flag answers for all three permissions, and the reason stays empty. A service that
// can tell them apart overrides this.
OnboardingPermissionStates OnboardingServices::permissionStates() const
{
    const bool granted = readiness().permissionsGranted;
    return {granted, granted, granted, {}};
}

namespace {

bool isPractice(OnboardingStep step)
{
    return step == OnboardingStep::Practice || step == OnboardingStep::PracticeEmail
        || step == OnboardingStep::PracticeList;
}

// Steps outside practice also map to Message, so callers test isPractice() first.
PracticeExercise exerciseOf(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::PracticeEmail: return PracticeExercise::Email;
    case OnboardingStep::PracticeList: return PracticeExercise::List;
    default: return PracticeExercise::Message;
    }
}

} // namespace

OnboardingFlow::OnboardingFlow(AppDefaults &defaults, OnboardingServices &services, const Clock &clock,
                               std::optional<OnboardingStep> initial, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_services(services)
    , m_clock(clock)
{
    // An explicit initial step beats the stored one, and an unusable stored value falls back to
    // Welcome. No step effect starts here; that waits for appear() or goTo().
    m_step = initial ? *initial : onboardingStepFromStored(defaults.value(stepKey)).value_or(OnboardingStep::Welcome);
    m_permissionTimer.setInterval(permissionPollMs);
    connect(&m_permissionTimer, &QTimer::timeout, this, [this] { m_services.refreshInputPermissions(); });
    connect(&m_services, &OnboardingServices::readinessChanged, this, &OnboardingFlow::changed);
    // The effects are applied again for a changed device or permission, but only while on screen,
    // so a hidden onboarding doesn't start a microphone test.
    connect(&m_services, &OnboardingServices::microphoneChanged, this, [this] {
        if (m_shown && !m_finished)
            syncStepEffects();
    });
    connect(&m_practice, &PracticeSession::resultsChanged, this, &OnboardingFlow::changed);
}

OnboardingFlow::~OnboardingFlow()
{
    // The services may still point at m_practice, which dies with this object. The services must
    // therefore outlive the flow.
    if (m_shown && !m_finished)
        stopStepEffects();
}

bool OnboardingFlow::canContinue() const
{
    const OnboardingReadiness r = readiness();
    switch (m_step) {
    // A running download is enough, so the user can go on while the model arrives.
    case OnboardingStep::SpeechModel: return r.hasSpeechModel || r.isDownloadingModel;
    case OnboardingStep::Permissions: return r.permissionsGranted;
    case OnboardingStep::DictationKey: return r.dictationKeyReady;
    case OnboardingStep::Microphone: return r.microphoneReady;
    default: return true;
    }
}

QString OnboardingFlow::primaryTitle() const
{
    if (m_step == OnboardingStep::Welcome)
        return QCoreApplication::translate("Onboarding", "Get Started");
    if (m_step == OnboardingStep::Ready)
        return QCoreApplication::translate("Onboarding", "Start Tour");
    // The title depends on this step's own exercise: a result for the message leaves the email
    // step at "Skip for Now".
    if (isPractice(m_step) && !m_practice.hasResult(exerciseOf(m_step)))
        return QCoreApplication::translate("Onboarding", "Skip for Now");
    return QCoreApplication::translate("Onboarding", "Continue");
}

bool OnboardingFlow::showsSetUpLater() const
{
    switch (m_step) {
    case OnboardingStep::SpeechModel:
    case OnboardingStep::Permissions:
    case OnboardingStep::DictationKey:
    case OnboardingStep::Microphone: return !canContinue();
    default: return false;
    }
}

void OnboardingFlow::setOpensAtLogin(bool on)
{
    if (on == m_opensAtLogin)
        return;
    m_opensAtLogin = on;
    Q_EMIT changed();
}

void OnboardingFlow::primaryAction()
{
    if (m_step == OnboardingStep::Ready)
        finish(false);
    else
        advance();
}

void OnboardingFlow::advance()
{
    // Neighbours come from the list, not from the enum's numbers: after Permissions (2) comes
    // Microphone (6). The last step, or one not in the list, stays put.
    const auto &steps = OnboardingNavigation::steps();
    const qsizetype at = steps.indexOf(m_step);
    if (at < 0 || at + 1 >= steps.size())
        return;
    goTo(steps.at(at + 1), true);
}

void OnboardingFlow::goBack()
{
    const auto &steps = OnboardingNavigation::steps();
    const qsizetype at = steps.indexOf(m_step);
    if (at <= 0)
        return;
    goTo(steps.at(at - 1), false);
}

void OnboardingFlow::goTo(OnboardingStep step, bool forward)
{
    if (m_finished)
        return;
    // Set before the early return, so the direction is updated even when the step stays the same,
    // though no signal follows.
    m_forward = forward;
    if (step == m_step)
        return;
    m_step = step;
    // Saved as an integer because onboardingStepFromStored() accepts nothing else.
    m_defaults.setValue(stepKey, qint64(int(step)));
    qCInfo(lcOnboarding).noquote() << "event=step step=" + toRawValue(step);
    // Runs before the signals, so a view that reacts to them finds the services already switched
    // to the new step.
    syncStepEffects();
    Q_EMIT stepChanged();
    Q_EMIT changed();
}

void OnboardingFlow::appear()
{
    if (m_finished)
        return;
    m_shown = true;
    m_services.refreshReadyStatus();
    m_services.refreshInputPermissions();
    syncStepEffects();
    m_permissionTimer.start();
}

void OnboardingFlow::disappear()
{
    m_permissionTimer.stop();
    if (m_shown && !m_finished)
        stopStepEffects();
    m_shown = false;
}

// Sets each effect on or off from m_step alone, so it needs no knowledge of the step left behind
// and can be repeated for the same step.
void OnboardingFlow::syncStepEffects()
{
    if (m_step == OnboardingStep::Microphone)
        m_services.startMicrophoneTest();
    else
        m_services.stopMicrophoneTest();

    if (m_step == OnboardingStep::DictationKey)
        m_services.startKeyTest();
    else
        m_services.endKeyTest();

    if (isPractice(m_step)) {
        // The exercise is chosen before the receiver is installed, since a result is filed under
        // whichever exercise is current.
        m_practice.setExercise(exerciseOf(m_step));
        m_services.setPracticeReceiver(&m_practice);
    } else if (m_services.practiceReceiver() == &m_practice) {
        // Cleared only when it is this flow's own session; another receiver stays in place.
        m_services.setPracticeReceiver(nullptr);
    }

    m_services.setWidgetShowsPractice(isPractice(m_step));
}

void OnboardingFlow::stopStepEffects()
{
    m_services.stopMicrophoneTest();
    m_services.endKeyTest();
    if (m_services.practiceReceiver() == &m_practice)
        m_services.setPracticeReceiver(nullptr);
}

void OnboardingFlow::finish(bool skipTour)
{
    if (m_finished)
        return;
    stopStepEffects();
    m_permissionTimer.stop();
    // Set before the writes and signals below, so a nested call to finish() or goTo() returns at
    // once.
    m_finished = true;
    m_services.seedDictionary();
    // With the step gone, a later onboarding without an initial step starts at Welcome.
    m_defaults.remove(stepKey);
    m_defaults.setValue(firstPasteNoticeKey, true);
    m_defaults.setValue(completedAtKey, m_clock.wallNow());
    // Off adds no login entry but leaves one made in the settings alone.
    if (m_opensAtLogin)
        m_services.setLaunchAtLogin(true);
    if (skipTour) {
        m_defaults.setValue(tourVersionKey, qint64(1));
        AppTips::setHasFinishedTour(true);
    }
    qCInfo(lcOnboarding).noquote() << "event=completed skip_tour=" + QString::number(skipTour);
    // Last: the window swaps the onboarding for the main content on this key.
    m_defaults.setValue(completedKey, true);
    Q_EMIT changed();
}

} // namespace qh

#include "moc_OnboardingFlow.cpp"
