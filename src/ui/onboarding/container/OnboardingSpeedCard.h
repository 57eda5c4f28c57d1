#pragma once

#include "dictation/controller/PracticeResult.h"
#include "ui/design/overlays/OverlayTransition.h"
#include "ui/design/tokens/QHMotion.h"

#include <QList>
#include <QWidget>

#include <optional>

class QTimer;

namespace qh {

class QHAnimator;

// How fast the user speaks, after the last practice exercise: a large words-per-minute number
// that counts up, the factor over typing, and the typing speed it is compared with. One
// accessible element: assistive tools read the label and the factor once, never the steps.
class OnboardingSpeedCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int typingWordsPerMinute = 40;
    static constexpr int stepMs = 50;

    // The numbers shown while counting up to `target`: a third of it, then twelve steps of the
    // rest (multiplied first, truncating), ending on the target.
    static QList<int> countUpSequence(int target);
    static QString factorText(const PracticeSpeed &speed);

    explicit OnboardingSpeedCard(const PracticeSpeed &speed, QWidget *parent = nullptr);

    const PracticeSpeed &speed() const { return m_speed; }
    // A newer result's speed: the card counts up to it again, as when it was shown.
    void setSpeed(const PracticeSpeed &speed);
    // The animation of each step: the quick spring, or the 0.12 s ease-out under reduce motion.
    static QHAnimation stepAnimation(bool reduceMotion);
    // The number on screen now.
    int displayedValue() const;
    // How far the digits have rolled from the previous number to this one (1: settled).
    double rollProgress() const;
    bool isCounting() const;
    // Its entrance when a new result brings it: it grows from 90 % about its centre as it
    // fades in; a plain fade under reduce motion, none when rendered as a still image.
    void enter();
    // Its exit when the speed is gone: the entrance run backwards, then the card deletes itself.
    void leave();
    bool isLeaving() const { return m_leaving; }
    // How the card is drawn now: scaled and faded while it enters.
    QHTransitionState transitionState() const;
    const QHAnimator &entrance() const { return *m_entrance; }
    // Room kept above the card, part of its own height, so that it grows in with the card.
    void setLeadingGap(int gap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // How much of its room the card takes now: its entrance, or all of it under reduce motion.
    double roomShare() const;
    void step();
    void startCountUp();

    PracticeSpeed m_speed;
    QList<int> m_sequence;
    // Index into m_sequence while counting; none shows the final value.
    std::optional<int> m_shown;
    QTimer *m_timer;
    // The number the digits roll away from, and the roll.
    int m_previous = 0;
    QHAnimator *m_roll;
    // 0: about to appear, 1: in place.
    QHAnimator *m_entrance;
    int m_gap = 0;
    bool m_leaving = false;
};

} // namespace qh
