#pragma once

#include "ui/design/tokens/QHIcon.h"
#include "ui/onboarding/flow/OnboardingFlow.h"
#include "ui/onboarding/scenes/StepScenes.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace qh {

class OnboardingProgressHeader;
class OnboardingScenePanel;
class QHAnimator;
class QHButton;

// The onboarding's window content: the step column (the step's view above the footer buttons)
// on the left, the scene panel on the right, the progress header over the top edge and Back at
// the top left. It shows the flow and forwards the buttons to it; it never decides a move.
class OnboardingContainerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 577;

    // Builds the content of a step's column; none or a null answer gives the step's title and
    // subtitle alone. The flow is the container's.
    using StepContentFactory = std::function<QWidget *(OnboardingStep step, OnboardingFlow &flow)>;

    OnboardingContainerView(OnboardingFlow &flow, const Clock &clock = SystemClock::monotonic(), QWidget *parent = nullptr);

    OnboardingFlow &flow() const { return m_flow; }
    void setStepContentFactory(StepContentFactory factory);
    // The live inputs of the scene panel besides those the flow knows (practice, readiness).
    void setSceneInputsSource(std::function<OnboardingSceneInputs()> source);
    void refreshSceneInputs();

    QWidget *stepView() const { return m_stepView; }
    QHButton *primaryButton() const { return m_primary; }
    QHButton *secondaryButton() const { return m_secondary; }
    QHButton *backButton() const { return m_back; }
    OnboardingScenePanel *scenePanel() const { return m_scene; }
    OnboardingProgressHeader *header() const { return m_header; }
    // How the step that comes in is drawn now: moved sideways (24 toward where it comes from at
    // the start) and faded; {0, 1} once it is in place.
    struct StepMotion {
        double offset = 0;
        double opacity = 1;
        bool operator==(const StepMotion &) const = default;
    };
    StepMotion enteringStep() const;
    // 36 below the top up to 850 high, 84 above.
    static int backButtonTop(int windowHeight) { return windowHeight > 850 ? 84 : 36; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildStep();
    void startStepTransition(QWidget *leaving);
    void applyStepTransition();
    void endStepTransition();
    void updateButtons();
    void placeOverlays();
    QWidget *defaultStepView(OnboardingStep step);

    OnboardingFlow &m_flow;
    StepContentFactory m_factory;
    std::function<OnboardingSceneInputs()> m_sceneSource;
    QWidget *m_column;
    QWidget *m_stepView = nullptr;
    // The step's view is the container's own (no factory's), which follows readiness in place.
    bool m_stepIsOwn = false;
    QString m_stepShape;
    // The dictation key's label the step's view was built with.
    QString m_stepKey;
    QHButton *m_primary;
    QHButton *m_secondary;
    QHButton *m_back;
    OnboardingScenePanel *m_scene;
    OnboardingProgressHeader *m_header;
    std::optional<OnboardingStep> m_builtStep;
    QHAnimator *m_stepMotion;
    // The picture of the step that leaves, drawn over the column while it goes.
    QPointer<QWidget> m_leaving;
    bool m_enteringFromRight = true;
};

// The step views that need nothing but texts and the flow: the welcome, the practice intro and
// exercises (the sample to read), the ready step (what is still open, open at login), and the
// title and subtitle of the others.
namespace OnboardingStepViews {
QString title(OnboardingStep step, const OnboardingFlow &flow);
// What of a step follows readiness without a step change: its title and, on the ready step,
// the items still open. The container gives its own step view the new heading when it changes
// (the ready step's rows follow by themselves) and builds a factory's view again.
QString readinessShape(OnboardingStep step, const OnboardingFlow &flow);
// What the microphone step says is wrong with the test's microphone; none while all is well.
struct MicrophoneNotice {
    QHIconName icon;
    QString text;
};
std::optional<MicrophoneNotice> microphoneNotice(MicrophoneLevelMonitor::State state, bool bluetooth = false);
QString subtitle(OnboardingStep step, const OnboardingFlow &flow, const QString &keyLabel);
QWidget *make(OnboardingStep step, OnboardingFlow &flow, const QString &keyLabel, bool spanishSamples,
             DictationKeyTestModel *keyTest = nullptr, MicrophoneLevelMonitor *microphone = nullptr);
} // namespace OnboardingStepViews

} // namespace qh
