#pragma once

#include "ui/onboarding/scenes/StepScenes.h"

#include <QWidget>

#include <optional>

namespace qh {

class QHAnimator;

// The illustration beside each onboarding step: the scene of the step on the scenes' backdrop,
// always in the light colours. A step change cross-fades to a fresh scene on a spring (a 0.12 s
// fade under reduce motion, at once under static rendering). Repaints at most 30 times a second while its
// scene moves, on the given clock. Hidden from assistive technologies.
class OnboardingScenePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double padding = 48;
    static constexpr double maximumSceneWidth = 560;

    explicit OnboardingScenePanel(const Clock &clock = SystemClock::monotonic(), QWidget *parent = nullptr);

    OnboardingStep step() const { return m_step; }
    void setStep(OnboardingStep step);
    const OnboardingSceneInputs &inputs() const { return m_inputs; }
    void setInputs(const OnboardingSceneInputs &inputs);
    // The scene's area inside a panel of `size`: padded 48, the padded scene at most 560 wide, centred.
    static QRectF sceneArea(const QSizeF &size);
    // How far the change to the current step has faded in (1 when none runs).
    double fadeProgress() const;
    // How far the permissions scene's switch stands on: it slides with a spring when the grant
    // arrives (a 0.12 s ease-out under reduce motion, at once under static rendering).
    double switchPosition() const;
    // How far the practice scene's newest stickers have come in: they spring in when a result
    // brings them (only fade under reduce motion, at once under static rendering); stickers
    // already there when the step shows stand still.
    StepScenes::StickerEntrance stickerEntrance() const;
    // How far the practice window's new text has come in: a result that arrives or changes
    // replaces the text on a spring (a fade under reduce motion, at once under static rendering).
    StepScenes::PracticeTextChange practiceText() const;
    // How far the key scene's cap has sunk: it eases down and up in 0.08 s with the key (a
    // short fade under reduce motion, at once under static rendering).
    double keyPosition() const;
    // How many microphone bars stand lit as they ease after the level (0.05 s, also under reduce
    // motion), and how far the download ring reaches as it springs after the progress.
    double litBars() const;
    double ringProgress() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    SceneFrame frame() const;
    void watchInputs();
    // Follows the shown exercise's stickers; `animate` makes new ones come in.
    void syncStickers(bool animate);
    // Follows the shown exercise's result text; `animate` makes a new one come in.
    void syncText(bool animate);

    const Clock &m_clock;
    OnboardingStep m_step = OnboardingStep::Welcome;
    std::optional<OnboardingStep> m_previous;
    double m_sceneStart = 0;
    OnboardingSceneInputs m_inputs;
    QList<QMetaObject::Connection> m_inputConnections;
    SceneTicker *m_ticker;
    QHAnimator *m_switch;
    QHAnimator *m_stickers;
    QHAnimator *m_key;
    QHAnimator *m_lit;
    QHAnimator *m_ring;
    QList<PracticeSticker> m_shownStickers;
    qsizetype m_stickersFrom = 0;
    QList<PracticeSticker> m_stickersLeaving;
    QHAnimator *m_text;
    QHAnimator *m_fade; // the change to the current step
    std::optional<QString> m_textKey; // the result's text, none without a result
    QString m_shownText;              // what the window showed at the last look
    StepScenes::PracticeTextChange m_textChange;
};

} // namespace qh
