/*
 * Paints the scene of the current onboarding step and eases its moving values after the inputs.
 * setStep() and setInputs() store the new state and set or aim the animators, and the model
 * signals wired in watchInputs() do the same between those calls. An animator's change asks for a
 * repaint, and paintEvent() hands the current values to StepScenes::paint(). Motion that follows
 * the clock alone needs the ticker, which has to be refreshed after a change that may start or end
 * it.
 */
#include "ui/onboarding/scenes/OnboardingScenePanel.h"

#include "input/TripleTapDetector.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHFrameTimeline.h"

#include <QPainter>

#include <algorithm>

namespace qh {

OnboardingScenePanel::OnboardingScenePanel(const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_ticker(new SceneTicker(this, clock, [this] {
        // The ticker's constructor calls refresh() before the animators below exist. The panel is
        // not yet visible then, so the ticker stops at its visibility test and does not run this
        // condition.
        return fadeProgress() < 1 || StepScenes::isAnimated(m_step, m_inputs, frame());
    }))
    , m_switch(new QHAnimator(this, 0, clock))
    , m_stickers(new QHAnimator(this, 1, clock))
    , m_key(new QHAnimator(this, 0, clock))
    , m_lit(new QHAnimator(this, 0, clock))
    , m_ring(new QHAnimator(this, 0, clock))
    , m_text(new QHAnimator(this, 1, clock))
    , m_fade(new QHAnimator(this, 1, clock))
{
    // The value sent with the signal is dropped: paintEvent() reads the animators again, so
    // several changes before one paint cost a single repaint.
    connect(m_fade, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_text, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_key, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_lit, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_ring, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_switch, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_stickers, &QHAnimator::valueChanged, this, [this](double progress) {
        // Those going out are gone once the spring first reaches its end, not back as it settles.
        if (progress >= 1)
            m_stickersLeaving.clear();
        update();
    });
    installHiddenSceneAccessibility();
    // Promises Qt that paintEvent() covers the whole widget, which its first fillRect does.
    // Without that fill, old pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_sceneStart = referenceSeconds(m_clock);
}

void OnboardingScenePanel::setStep(OnboardingStep step)
{
    // Setting the same step again must not restart its pulses or the fade.
    if (step == m_step)
        return;
    const double now = referenceSeconds(m_clock);
    // Taken before m_step is overwritten. A change during a running fade drops the scene that was
    // still leaving: going from A to B to C quickly fades B into C.
    m_previous = m_step;
    m_step = step;
    m_sceneStart = now; // a fresh scene: its pulses start over
    // The old scene gives way to the new on a critically damped spring (a 0.12 s ease-out fade
    // under reduce motion, at once under static rendering).
    m_fade->setValue(0);
    m_fade->animateTo(1, QHAnimation::spring(0.18445, 1), QHReducedMotion::Fade);
    // A fresh scene shows the switch as it stands; only a grant seen on screen slides it.
    m_switch->setValue(m_inputs.isPermissionGranted ? 1 : 0);
    // Both read m_step, so they come after it is set. With false they show the new step's stickers
    // and text as settled.
    syncStickers(false);
    syncText(false);
    // Key, bars and ring jump to where their inputs stand, so the new scene does not open with
    // leftover motion.
    m_key->setValue(m_inputs.keyTest && m_inputs.keyTest->isPressed() ? 1 : 0);
    m_lit->setValue(m_inputs.microphone ? m_inputs.microphone->bars()->lit() : 0);
    m_ring->setValue(m_inputs.downloadProgress.value_or(0));
    update();
    m_ticker->refresh();
}

void OnboardingScenePanel::setInputs(const OnboardingSceneInputs &inputs)
{
    // What the comparisons below need is saved first, since the assignment to m_inputs overwrites
    // it.
    const bool wasGranted = m_inputs.isPermissionGranted;
    const bool sameKeyTest = m_inputs.keyTest == inputs.keyTest;
    const bool sameMicrophone = m_inputs.microphone == inputs.microphone;
    const std::optional<double> progress = m_inputs.downloadProgress;
    m_inputs = inputs;
    // A different model is not a key press: the cap jumps to the new model's state. Easing is left
    // to isPressedChanged. The microphone bars below follow the same rule.
    if (!sameKeyTest)
        m_key->setValue(m_inputs.keyTest && m_inputs.keyTest->isPressed() ? 1 : 0);
    if (!sameMicrophone)
        m_lit->setValue(m_inputs.microphone ? m_inputs.microphone->bars()->lit() : 0);
    // Aimed only when the progress differs, so that an update of some other input leaves a running
    // spring alone. No progress counts as 0.
    if (inputs.downloadProgress != progress)
        m_ring->animateTo(inputs.downloadProgress.value_or(0), QHAnimation::spring(0.13175, 1), QHReducedMotion::Fade);
    if (inputs.isPermissionGranted != wasGranted) {
        m_switch->animateTo(inputs.isPermissionGranted ? 1 : 0, QHAnimation::spring(0.184, 0.8), QHReducedMotion::Fade);
    }
    // Comes after the assignment, as it connects to the models now held in m_inputs.
    watchInputs();
    syncStickers(true);
    syncText(true);
    update();
    m_ticker->refresh();
}

// Compares the result's stickers with those last shown and splits them into staying, entering and
// leaving. A step without an exercise, or an exercise without a result, gives an empty list.
void OnboardingScenePanel::syncStickers(bool animate)
{
    const std::optional<PracticeExercise> exercise = StepScenes::practiceExercise(m_step);
    std::optional<PracticeDictationResult> result;
    if (exercise && m_inputs.practice)
        result = m_inputs.practice->result(*exercise);
    const QList<PracticeSticker> stickers = result ? result->stickers : QList<PracticeSticker>{};
    // An unchanged list returns early, so a repeated signal does not restart a spring under way.
    if (animate && stickers == m_shownStickers)
        return;
    // Stickers are told apart by position: one whose place stays takes its new word in place;
    // those past the old end come in, those past the new end go out.
    const qsizetype kept = std::min(stickers.size(), m_shownStickers.size());
    // From two stickers to three, kept is 2: nothing leaves and the one at index 2 enters. From
    // three to one, kept is 1 and the last two leave.
    m_stickersLeaving = animate ? m_shownStickers.mid(kept) : QList<PracticeSticker>{};
    m_shownStickers = stickers;
    // With nothing entering or leaving, as when only a word changed, the stickers are settled at
    // once. The start index is then the list's size, so none counts as new.
    if (!animate || (kept >= stickers.size() && m_stickersLeaving.isEmpty())) {
        m_stickersFrom = stickers.size();
        m_stickersLeaving.clear();
        m_stickers->setValue(1);
        return;
    }
    m_stickersFrom = kept;
    // Back to 0 first, or the spring would set out from the 1 where the last entrance ended.
    m_stickers->setValue(0);
    m_stickers->animateTo(1, QHAnimation::spring(0.158, 0.65), QHReducedMotion::Fade);
}

// Tells a new result from a new placeholder by the optional key: no result is an empty optional,
// while a result with empty text still counts as a result.
void OnboardingScenePanel::syncText(bool animate)
{
    const std::optional<PracticeExercise> exercise = StepScenes::practiceExercise(m_step);
    std::optional<QString> key;
    if (exercise && m_inputs.practice)
        if (const auto result = m_inputs.practice->result(*exercise))
            key = result->text;
    const QString shown = exercise ? StepScenes::practiceShownText(m_inputs.practice, *exercise, m_inputs.isListening) : QString();
    // Keyed on the result's text: a placeholder that follows the listening changes at once.
    if (animate && key != m_textKey) {
        // The text on show until now is what the new one replaces, and fromResult tells whether it
        // was a result or a placeholder. Both are read before the members are overwritten below.
        m_textChange.from = m_shownText;
        m_textChange.fromResult = m_textKey.has_value();
        m_text->setValue(0);
        m_text->animateTo(1, QHMotion::spring250(), QHReducedMotion::Fade);
    } else if (!animate) {
        m_text->setValue(1);
    }
    // Updated even when nothing animates, so that the next change starts from the text really
    // shown.
    m_textKey = key;
    m_shownText = shown;
}

// The stored change holds where the text came from; its progress is filled in here from the
// animator at each call.
StepScenes::PracticeTextChange OnboardingScenePanel::practiceText() const
{
    StepScenes::PracticeTextChange change = m_textChange;
    change.progress = m_text->value();
    return change;
}

double OnboardingScenePanel::keyPosition() const
{
    return m_key->value();
}

double OnboardingScenePanel::litBars() const
{
    return m_lit->value();
}

double OnboardingScenePanel::ringProgress() const
{
    return m_ring->value();
}

StepScenes::StickerEntrance OnboardingScenePanel::stickerEntrance() const
{
    return {m_stickersFrom, m_stickers->value(), m_stickersLeaving};
}

// Rebuilds the connections to the current models. It runs on every setInputs(), so the old ones go
// first; otherwise one signal would run its handler several times.
void OnboardingScenePanel::watchInputs()
{
    for (const auto &c : std::as_const(m_inputConnections))
        disconnect(c);
    m_inputConnections.clear();
    const auto repaint = [this] {
        update();
        m_ticker->refresh();
    };
    if (m_inputs.keyTest)
        m_inputConnections << connect(m_inputs.keyTest, &DictationKeyTestModel::isPressedChanged, this, [this, repaint] {
            // Read again when the signal arrives, with a null test, rather than kept from the time
            // of connecting.
            const bool pressed = m_inputs.keyTest && m_inputs.keyTest->isPressed();
            m_key->animateTo(pressed ? 1 : 0, QHAnimation::timingCurve(QHMotion::easeOut, 0.08), QHReducedMotion::Fade);
            repaint();
        });
    if (m_inputs.microphone) {
        m_inputConnections << connect(m_inputs.microphone, &MicrophoneLevelMonitor::stateChanged, this, repaint);
        m_inputConnections << connect(m_inputs.microphone->bars(), &MicrophoneTestBars::litChanged, this, [this, repaint] {
            if (m_inputs.microphone)
                m_lit->animateTo(m_inputs.microphone->bars()->lit(), QHAnimation::timingCurve(QHMotion::easeOut, 0.05),
                                 QHReducedMotion::Keep);
            repaint();
        });
    }
    if (m_inputs.practice)
        m_inputConnections << connect(m_inputs.practice, &PracticeSession::resultsChanged, this, [this, repaint] {
            // A result can change stickers and text together. Each sync compares with what it last
            // showed and animates only its own part.
            syncStickers(true);
            syncText(true);
            repaint();
        });
}

// A panel 800 wide gives 560 - 96 = 464, starting at 400 - 232 = 168. One 400 wide gives 304,
// starting at 48. Below 96 either way the size stays at 0 instead of turning negative.
QRectF OnboardingScenePanel::sceneArea(const QSizeF &size)
{
    // The 560 bounds the scene with its padding, so a wide panel draws it 464 wide.
    const double width = std::max(0.0, std::min(maximumSceneWidth, size.width()) - 2 * padding);
    return QRectF(size.width() / 2 - width / 2, padding, width, std::max(0.0, size.height() - 2 * padding));
}

// Uses the same clock and unit as m_sceneStart, so the two can be subtracted. The environment is
// read on each call, so a changed setting counts from the next frame.
SceneFrame OnboardingScenePanel::frame() const
{
    SceneFrame f;
    f.t = referenceSeconds(m_clock);
    f.animates = env::value(this, onboardingScenesAnimate);
    f.reduceMotion = env::value(this, qhReduceMotion);
    return f;
}

double OnboardingScenePanel::switchPosition() const
{
    return m_switch->value();
}

double OnboardingScenePanel::fadeProgress() const
{
    // m_previous stays set after a fade, so it is the animator's 1 that marks the end. The clamp
    // keeps the result usable as an opacity.
    return m_previous ? std::clamp(m_fade->value(), 0.0, 1.0) : 1.0;
}

bool OnboardingScenePanel::event(QEvent *event)
{
    // Queued, so that the ticker looks at the visibility after the event has been handled. A
    // hidden panel thereby stops its timer and a shown one starts it again if needed.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(m_ticker, &SceneTicker::refresh, Qt::QueuedConnection);
    return QWidget::event(event);
}

void OnboardingScenePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), ScenePalette::backdrop);
    const QRectF area = sceneArea(size());
    // Taken once, so that both scenes of a cross-fade are drawn at the same time.
    const SceneFrame f = frame();
    const double progress = fadeProgress();
    if (progress < 1 && m_previous) {
        // The old scene leaves as the new one arrives.
        p.setOpacity(1 - progress);
        // At a progress of 0.25 the old scene is drawn at 0.75 and the new one over it at 0.25.
        // Only the switch position is passed here; the other values belong to the current step.
        StepScenes::paint(p, area, *m_previous, m_inputs, f, m_sceneStart, {m_switch->value()});
        p.setOpacity(progress);
    }
    StepScenes::paint(p, area, m_step, m_inputs, f, m_sceneStart,
                      {m_switch->value(), stickerEntrance(), practiceText(), m_key->value(), m_lit->value(), m_ring->value()});
    p.setOpacity(1);
    // Starts or stops the timer without asking for a repaint, so calling it from a paint makes no
    // loop.
    m_ticker->refresh();
}

} // namespace qh

#include "moc_OnboardingScenePanel.cpp"
