#include "ui/onboarding/OnboardingScreens.h"

#include "input/TripleTapDetector.h"
#include "ui/onboarding/scenes/ConfettiBurst.h"
#include "ui/onboarding/scenes/OnboardingScenePanel.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QVBoxLayout>

namespace qh {

namespace {

const QSize windowSize(1350, 850);
const QSize smallWindow(1200, 720);
// The scene column of the onboarding window: its right half.
const QSize sceneColumn(675, 850);

// A practice session with results, for the practice scenes.
PracticeSession *practiceWith(QObject *owner, bool withResults)
{
    auto *session = new PracticeSession(owner);
    if (!withResults)
        return session;
    PracticeDictationResult message;
    message.text = QStringLiteral("Hi Zorur, does tomorrow work to go over the project?");
    message.stickers = {PracticeSticker::Formatted};
    session->setExercise(PracticeExercise::Message);
    session->record(message);
    PracticeDictationResult email;
    email.text = QStringLiteral("Hi Dori,\n\nCan we meet on Friday at four?\n\nBest.");
    email.stickers = {PracticeSticker::Fixed, PracticeSticker::Formatted};
    session->setExercise(PracticeExercise::Email);
    session->record(email);
    session->setExercise(PracticeExercise::Message);
    return session;
}

QWidget *scenePanel(ScreenContext &context, OnboardingStep step, std::function<void(OnboardingSceneInputs &, QWidget *)> inputs = {})
{
    auto *panel = new OnboardingScenePanel(context.clock());
    env::set<bool>(panel, onboardingScenesAnimate, false);
    OnboardingSceneInputs values;
    if (inputs)
        inputs(values, panel);
    panel->setInputs(values);
    panel->setStep(step);
    return panel;
}

} // namespace

void registerOnboardingScreens(ScreenCatalogue &catalogue)
{
    using S = OnboardingStep;
    catalogue.add(QStringLiteral("onboarding-scene-welcome"), sceneColumn,
                  [](ScreenContext &c) { return scenePanel(c, S::Welcome); });
    catalogue.add(QStringLiteral("onboarding-scene-model-downloading"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::SpeechModel, [](OnboardingSceneInputs &in, QWidget *) { in.downloadProgress = 0.42; });
    });
    catalogue.add(QStringLiteral("onboarding-scene-model-ready"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::SpeechModel, [](OnboardingSceneInputs &in, QWidget *) { in.hasSpeechModel = true; });
    });
    catalogue.add(QStringLiteral("onboarding-scene-permission"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::Permissions, [](OnboardingSceneInputs &in, QWidget *) {
            in.permissionFocus = OnboardingPermissionKind::Accessibility;
        });
    });
    catalogue.add(QStringLiteral("onboarding-scene-permission-granted"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::Permissions, [](OnboardingSceneInputs &in, QWidget *) {
            in.permissionFocus = OnboardingPermissionKind::Microphone;
            in.isPermissionGranted = true;
        });
    });
    catalogue.add(QStringLiteral("onboarding-scene-key-pressed"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::DictationKey, [](OnboardingSceneInputs &in, QWidget *owner) {
            auto *test = new DictationKeyTestModel(owner);
            test->setPressed(true);
            in.keyTest = test;
            in.keyLabel = QStringLiteral("Right Ctrl");
        });
    });
    catalogue.add(QStringLiteral("onboarding-scene-languages"), sceneColumn,
                  [](ScreenContext &c) { return scenePanel(c, S::Languages); });
    catalogue.add(QStringLiteral("onboarding-scene-practice-intro"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::PracticeIntro, [](OnboardingSceneInputs &in, QWidget *) { in.keyLabel = QStringLiteral("R Ctrl"); });
    });
    catalogue.add(QStringLiteral("onboarding-scene-practice-before"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::Practice, [](OnboardingSceneInputs &in, QWidget *owner) { in.practice = practiceWith(owner, false); });
    });
    catalogue.add(QStringLiteral("onboarding-scene-practice-listening"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::PracticeList, [](OnboardingSceneInputs &in, QWidget *owner) {
            in.practice = practiceWith(owner, false);
            in.isListening = true;
        });
    });
    catalogue.add(QStringLiteral("onboarding-scene-practice-after"), sceneColumn, [](ScreenContext &c) {
        return scenePanel(c, S::PracticeEmail, [](OnboardingSceneInputs &in, QWidget *owner) { in.practice = practiceWith(owner, true); });
    });
    catalogue.add(QStringLiteral("onboarding-scene-ready"), sceneColumn, [](ScreenContext &c) { return scenePanel(c, S::Ready); });

    catalogue.add(QStringLiteral("onboarding-confetti-still"), windowSize, [](ScreenContext &c) {
        auto *root = new QWidget;
        root->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *burst = new ConfettiBurst(200, ConfettiBurst::palette(), c.clock(), root);
        env::set<bool>(root, onboardingScenesAnimate, false);
        layout->addWidget(burst);
        return root;
    });
    Q_UNUSED(smallWindow);
}

} // namespace qh
