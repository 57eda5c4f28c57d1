/*
 * Runs QHAnimator and QHBreathing on a ManualClock: a test moves time with advance(), then calls
 * tick() to have the animator compute its value for that moment. Expected values are therefore
 * exact and no test waits in real time. The environment flags are set on a parent window while the
 * animated view is its child, so the tests also cover inheritance and the reaction to a flag that
 * changes mid-run. QHBreathing is driven through the QHAnimator found among its children.
 */
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace qh;
using namespace std::chrono_literals;

// Lets the enum travel in a QVariant, which addColumn and QFETCH need for the policy column.
Q_DECLARE_METATYPE(QHReducedMotion)

class tst_Animator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsAlongTheClock()
    {
        ManualClock clock;
        QWidget view;
        QHAnimator animator(&view, 0, clock);
        QSignalSpy finished(&animator, &QHAnimator::finished);
        animator.animateTo(10, QHAnimation::linear(0.1), QHReducedMotion::Fade);
        QVERIFY(animator.isRunning());
        // Half of the 0.1 s has passed, so the linear run from 0 to 10 stands at 5.
        clock.advance(50ms);
        animator.tick();
        QCOMPARE(animator.value(), 5.0);
        // Now 110 ms in, past the end: the value has to stop at 10 rather than run on to 11, and
        // finished fires once.
        clock.advance(60ms);
        animator.tick();
        QCOMPARE(animator.value(), 10.0);
        QVERIFY(!animator.isRunning());
        QCOMPARE(finished.count(), 1);
    }

    // What a declarative change (animateTo) and an event-driven one (animate) run with.
    void environmentDecides_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("staticRendering");
        QTest::addColumn<QHReducedMotion>("policy");
        QTest::addColumn<bool>("imperative");
        QTest::addColumn<QString>("expected"); // jump, given, fade
        using P = QHReducedMotion;
        QTest::newRow("static declarative") << false << true << P::Keep << false << "jump";
        QTest::newRow("static imperative still animates") << false << true << P::Keep << true << "given";
        QTest::newRow("reduce fade") << true << false << P::Fade << false << "fade";
        QTest::newRow("reduce instant") << true << false << P::Instant << true << "jump";
        QTest::newRow("reduce keep") << true << false << P::Keep << true << "given";
        QTest::newRow("nothing set") << false << false << P::Instant << false << "given";
    }
    void environmentDecides()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, staticRendering);
        QFETCH(QHReducedMotion, policy);
        QFETCH(bool, imperative);
        QFETCH(QString, expected);
        ManualClock clock;
        QWidget window;
        QWidget view(&window);
        // The flags go on the window, not on the view, so each row passes only if the view
        // inherits them.
        env::set(&window, qhReduceMotion, reduceMotion);
        env::set(&window, qhStaticRendering, staticRendering);
        QHAnimator animator(&view, 0, clock);
        QSignalSpy changed(&animator, &QHAnimator::valueChanged);
        if (imperative)
            animator.animate(1, QHMotion::spring250(), policy);
        else
            animator.animateTo(1, QHMotion::spring250(), policy);
        // A jump is complete when the call returns: target reached, one valueChanged, nothing left
        // running. No tick is made in this test.
        if (expected == QLatin1String("jump")) {
            QVERIFY(!animator.isRunning());
            QCOMPARE(animator.value(), 1.0);
            QCOMPARE(changed.count(), 1);
        } else {
            QVERIFY(animator.isRunning());
            // Without a tick the value is still the start value, so the chosen animation is what
            // tells "given" (spring250) from "fade" (easeOut120).
            QCOMPARE(animator.value(), 0.0);
            QCOMPARE(*animator.runningAnimation(),
                     expected == QLatin1String("fade") ? QHMotion::easeOut120() : QHMotion::spring250());
        }
    }

    void staticRenderingStopsARunningAnimation()
    {
        ManualClock clock;
        QWidget window;
        QWidget view(&window);
        QHAnimator animator(&view, 0, clock);
        animator.animateTo(1, QHMotion::ease200(), QHReducedMotion::Keep);
        clock.advance(50ms);
        animator.tick();
        QVERIFY(animator.value() > 0 && animator.value() < 1);
        // No tick follows, so the animator itself has to react to the flag and land on its target,
        // even under the Keep policy.
        env::set(&window, qhStaticRendering, true);
        QVERIFY(!animator.isRunning());
        QCOMPARE(animator.value(), 1.0);
    }

    void retargetedSpringKeepsItsSpeed()
    {
        ManualClock clock;
        QHAnimator animator(nullptr, 0, clock);
        animator.animateTo(100, QHMotion::spring350(), QHReducedMotion::Keep);
        clock.advance(40ms);
        animator.tick();
        const double before = animator.value();
        // The spring must be well away from both ends here, where it still has speed for the new
        // run to inherit.
        QVERIFY(before > 5 && before < 95);

        // Sent back to 0, it first keeps rising a little before turning.
        animator.animateTo(0, QHMotion::spring350(), QHReducedMotion::Keep);
        // Retargeting alone must not move the value.
        QCOMPARE(animator.value(), before);
        // After 2 ms the inherited upward speed still outweighs the pull towards 0. A spring
        // restarted from rest would already be below the old value.
        clock.advance(2ms);
        animator.tick();
        QVERIFY2(animator.value() > before, qPrintable(QString::number(animator.value())));
        // Long enough for the spring to settle; the end value is then compared with 0 itself, not
        // with something close to it.
        clock.advance(2s);
        animator.tick();
        QCOMPARE(animator.value(), 0.0);
        QVERIFY(!animator.isRunning());
    }

    void breathingPulsesOnlyWhenAllowed()
    {
        ManualClock clock;
        QWidget window;
        QWidget dot(&window);
        QHBreathing breathing(&dot, 0.55, clock);
        QCOMPARE(breathing.opacity(), 1.0);

        // Not before its window is shown, and no longer once it is hidden.
        breathing.setActive(true);
        QVERIFY(!breathing.isPulsing());
        window.show();
        QVERIFY(breathing.isPulsing());
        window.hide();
        QVERIFY(!breathing.isPulsing());
        QCOMPARE(breathing.opacity(), 1.0);
        window.show();
        QVERIFY(breathing.isPulsing());
        // The animator that runs the pulse belongs to the breathing object; drive its frames.
        auto *animator = breathing.findChild<QHAnimator *>();
        QVERIFY(animator);
        // At 600 ms the pulse is at its low point of 0.55; 300 ms later it is between that and
        // full opacity again.
        clock.advance(600ms);
        animator->tick();
        QVERIFY(std::abs(breathing.opacity() - 0.55) < 1e-6);
        clock.advance(300ms);
        animator->tick();
        QVERIFY(breathing.opacity() > 0.55 && breathing.opacity() < 1);

        // Switching off mid-pulse snaps back to full opacity.
        breathing.setActive(false);
        QVERIFY(!breathing.isPulsing());
        QCOMPARE(breathing.opacity(), 1.0);

        // Asking for the pulse while motion is reduced leaves it at rest, at full opacity.
        env::set(&window, qhReduceMotion, true);
        breathing.setActive(true);
        QVERIFY(!breathing.isPulsing());
        QCOMPARE(breathing.opacity(), 1.0);

        // The earlier setActive(true) is remembered: clearing the flag starts the pulse without a
        // second call.
        env::set(&window, qhReduceMotion, false);
        QVERIFY(breathing.isPulsing());
        env::set(&window, qhStaticRendering, true);
        QVERIFY(!breathing.isPulsing());
        QCOMPARE(breathing.opacity(), 1.0);
    }

    void invisiblePulseStillRuns()
    {
        ManualClock clock;
        // The low point equals full opacity, so the pulse changes nothing visible, yet it counts
        // as running. With no view there is also no window that would have to be shown first.
        QHBreathing breathing(nullptr, 1.0, clock);
        breathing.setActive(true);
        QVERIFY(breathing.isPulsing());
        QCOMPARE(breathing.opacity(), 1.0);
    }
};

QTEST_MAIN(tst_Animator)
#include "tst_Animator.moc"
