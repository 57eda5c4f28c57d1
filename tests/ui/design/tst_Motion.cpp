/*
 * Checks the numbers behind the motion tokens without a window or an event loop: the Bézier
 * solver, the springs, progress over time, the reduce-motion policy and the toast transition. Qt
 * Test runs a function that has a _data partner once per row, and the row's columns come back by
 * name. Some results are compared with known values, others are put back into the relation they
 * must satisfy, as curveX does for the solver and a difference quotient for spring velocity. The
 * tests share no state, so their order does not matter.
 */
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/overlays/OverlayTransition.h"
#include "ui/design/tokens/QHTimingCurve.h"

#include <QEasingCurve>
#include <QTest>

#include <cmath>

using namespace qh;

// addColumn and QFETCH carry values as metatypes, so both enums are declared here, at global
// scope, before the test class uses them.
Q_DECLARE_METATYPE(QHReducedMotion)
Q_DECLARE_METATYPE(QHTransitionPhase)

namespace {

// The x coordinate of a cubic Bézier whose end points are fixed at 0 and 1, which is why the first
// term is missing and the last has no factor. It lets the test invert the solver's answer
// independently.
double curveX(double t, double x1, double x2)
{
    return 3 * (1 - t) * (1 - t) * t * x1 + 3 * (1 - t) * t * t * x2 + t * t * t;
}

} // namespace

class tst_Motion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bezierParameter_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("x2");
        QTest::addColumn<double>("expected"); // NaN: only check X(t) = x
        QTest::newRow("start") << 0.0 << 0.42 << 0.58 << 0.0;
        QTest::newRow("end") << 1.0 << 0.42 << 0.58 << 1.0;
        // With x1 + x2 = 1 the middle is exact: 0.375 * (0.42 + 0.58) + 0.125 = 0.5.
        QTest::newRow("symmetric middle") << 0.5 << 0.42 << 0.58 << 0.5;
        // The slope at the start is 3e-8: Newton gives up at once and bisection finds ∛x.
        QTest::newRow("flat start") << 0.0001 << 0.0 << 0.0 << std::cbrt(0.0001);
        QTest::newRow("ease 0.3") << 0.3 << 0.25 << 0.25 << qQNaN();
        QTest::newRow("snap 0.9") << 0.9 << 0.05 << 0.4 << qQNaN();
        QTest::newRow("glide 0.2") << 0.2 << 0.32 << 0.0 << qQNaN();
        QTest::newRow("settle 0.7") << 0.7 << 0.22 << 0.36 << qQNaN();
    }
    void bezierParameter()
    {
        QFETCH(double, x);
        QFETCH(double, x1);
        QFETCH(double, x2);
        QFETCH(double, expected);
        const double t = qh::bezierParameter(x, x1, 0, x2, 1);
        // NaN compares false with everything, itself included, so the rows without a known t must
        // be told apart with isnan. They still have to pass the check on X(t) below.
        if (!std::isnan(expected))
            QVERIFY2(std::abs(t - expected) < 1e-4, qPrintable(QString::number(t)));
        QVERIFY(std::abs(curveX(t, x1, x2) - x) < 1e-6);
    }

    void easedValueOfSymmetricCurve()
    {
        QCOMPARE(QHMotion::easeInOut.valueAt(0.5), 0.5);
        // Progress outside 0 to 1 is held at the nearer end. QCOMPARE's tolerance on doubles is
        // relative, so a comparison with 0.0 accepts nothing but zero.
        QCOMPARE(QHMotion::ease.valueAt(-1), 0.0);
        QCOMPARE(QHMotion::ease.valueAt(2), 1.0);
    }

    // Qt's animations run the tokens' curves through easingCurve(): they must ease as the tokens do.
    void qtCurvesEaseAsTheTokens()
    {
        for (const QHTimingCurve &curve : {QHMotion::ease, QHMotion::easeOut, QHMotion::snap, QHMotion::glide, QHMotion::settle}) {
            const QEasingCurve qt = easingCurve(curve);
            // Both ends are sampled as well as the inside. The margin of 0.01 leaves room for two
            // solvers that approximate the same curve differently.
            for (double x : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0})
                QVERIFY2(std::abs(qt.valueForProgress(x) - curve.valueAt(x)) < 0.01,
                         qPrintable(QStringLiteral("%1,%2,%3,%4 at %5").arg(curve.x1).arg(curve.y1).arg(curve.x2).arg(curve.y2).arg(x)));
        }
    }

    void springFromResponse()
    {
        const QHSpring s = QHSpring::fromResponse(0.07905, 1);
        const double pi = 3.14159265358979323846;
        // The expected values are those of a unit mass: 2π / 0.07905 is about 79.5 rad/s, its
        // square the stiffness of about 6318, and twice it the damping of about 159. Damping / (2
        // * √stiffness) then gives back the fraction 1.
        QVERIFY(qFuzzyCompare(s.stiffness, std::pow(2 * pi / 0.07905, 2)));
        QVERIFY(qFuzzyCompare(s.damping, 4 * pi / 0.07905));
        QVERIFY(qFuzzyCompare(s.dampingRatio(), 1.0));
        QVERIFY(qFuzzyCompare(s.angularFrequency(), 2 * pi / 0.07905));
    }

    void springVelocityIsTheSlopeOfItsPosition_data()
    {
        QTest::addColumn<double>("dampingFraction");
        QTest::addColumn<double>("initialVelocity");
        // The fractions cover the three regimes, whose solutions have different forms: oscillating
        // below 1, critical at 1 and overdamped above. Each is crossed with a start at rest, one
        // towards the target (-8) and one away from it (5).
        for (double zeta : {0.5, 0.755, 1.0, 1.6}) {
            for (double v0 : {0.0, -8.0, 5.0})
                QTest::addRow("zeta %g v0 %g", zeta, v0) << zeta << v0;
        }
    }
    void springVelocityIsTheSlopeOfItsPosition()
    {
        QFETCH(double, dampingFraction);
        QFETCH(double, initialVelocity);
        QHSpring s = QHSpring::fromResponse(0.2, dampingFraction);
        s.initialVelocity = initialVelocity;
        // Displacement is the distance still to go: it starts at 1 and decays to 0, so a negative
        // velocity moves towards the target.
        QCOMPARE(s.displacement(0), 1.0);
        QVERIFY(std::abs(s.velocity(0) - initialVelocity) < 1e-9);
        // The central difference has an error of order h², while a much smaller h would lose the
        // slope to rounding. The tolerance below is relative for slopes steeper than 1 and
        // absolute for flatter ones, which may be close to zero.
        const double h = 1e-6;
        for (double t : {0.01, 0.05, 0.1, 0.3}) {
            const double slope = (s.displacement(t + h) - s.displacement(t - h)) / (2 * h);
            QVERIFY2(std::abs(slope - s.velocity(t)) < 1e-4 * std::max(1.0, std::abs(slope)),
                     qPrintable(QStringLiteral("t=%1 slope=%2 velocity=%3").arg(t).arg(slope).arg(s.velocity(t))));
        }
        // Settled: the energy is below the threshold from then on, and was not just before.
        const double settle = s.settlingTime();
        const double w0 = s.angularFrequency();
        // Displacement alone would not do, as an oscillating spring passes through zero at full
        // speed. Dividing the velocity by w0 brings it to the same unit, and damping never lets
        // the combined value rise again.
        auto energy = [&](double t) { return std::hypot(s.displacement(t), s.velocity(t) / w0); };
        QVERIFY(energy(settle) < 1e-3);
        QVERIFY(energy(settle * 1.5) < 1e-3);
        // One millisecond earlier the spring must still be moving, so a settling time that is
        // merely generous fails too.
        QVERIFY(energy(settle - 1e-3) >= 1e-3);
    }

    void criticalSpringNeverOvershootsButToastsDo()
    {
        const QHAnimation critical = QHMotion::spring150();
        const QHAnimation toast = QHMotion::toastIn();
        double criticalMax = 0;
        double toastMax = 0;
        for (double t = 0; t < 0.5; t += 0.001) {
            criticalMax = std::max(criticalMax, critical.passProgress(t));
            toastMax = std::max(toastMax, toast.passProgress(t));
        }
        QVERIFY(criticalMax <= 1.0);
        QVERIFY(toastMax > 1.01);
        // A 150 ms spring settles in about 0.12 s.
        QVERIFY(critical.passDuration() > 0.09 && critical.passDuration() < 0.15);
        // The settling threshold leaves up to 1e-3 to go, far more than QCOMPARE tolerates, so the
        // pass has to end on its target itself and not on the spring's last value.
        QCOMPARE(critical.passProgress(critical.passDuration()), 1.0);
    }

    void progressWithDelayAndRepetition()
    {
        const QHAnimation linear = QHAnimation::linear(1.0);
        QCOMPARE(linear.progress(0.25), 0.25);
        QCOMPARE(linear.progress(5), 1.0);
        // The end is inclusive: at exactly its duration the animation counts as finished.
        QVERIFY(linear.isFinished(1.0));

        const QHAnimation delayed = QHMotion::copyConfirm();
        QCOMPARE(delayed.progress(0.04), 0.0);
        QVERIFY(delayed.progress(0.1) > 0);
        QVERIFY(qFuzzyCompare(delayed.totalDuration(), 0.32));

        const QHAnimation twiceBack = QHAnimation::linear(1.0).repeated(2, true);
        // 1.25 s is 0.25 s into the second pass, which runs backwards: 1 - 0.25 = 0.75. After an
        // even number of passes it rests at its start, hence 0 at 3 s.
        QCOMPARE(twiceBack.progress(1.25), 0.75);
        QCOMPARE(twiceBack.progress(3.0), 0.0);

        const QHAnimation breathing = QHMotion::breathing();
        QVERIFY(!breathing.isFinished(1000));
        QVERIFY(std::isinf(breathing.totalDuration()));
        // One pass takes 0.6 s and the next one runs back. The samples lie 1e-9 s before each turn
        // so that rounding cannot put them in the following pass, and the tolerance absorbs that
        // shift.
        QVERIFY(std::abs(breathing.progress(0.6 - 1e-9) - 1.0) < 1e-6);
        QVERIFY(std::abs(breathing.progress(1.2 - 1e-9)) < 1e-6);
        QVERIFY(std::abs(breathing.progress(0.3) - 0.5) < 1e-6);
    }

    void reducedMotionPolicy_data()
    {
        QTest::addColumn<bool>("hasAnimation");
        QTest::addColumn<QHReducedMotion>("policy");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("staticRendering");
        QTest::addColumn<QString>("expected"); // none, given, fade
        using P = QHReducedMotion;
        QTest::newRow("plain") << true << P::Fade << false << false << "given";
        QTest::newRow("reduce fade") << true << P::Fade << true << false << "fade";
        QTest::newRow("reduce instant") << true << P::Instant << true << false << "none";
        QTest::newRow("reduce keep") << true << P::Keep << true << false << "given";
        // Keep withstands reduce motion but not static rendering, which also wins over Fade in the
        // next row. Without an animation there is nothing to replace, so even Fade yields none.
        QTest::newRow("static keep") << true << P::Keep << false << true << "none";
        QTest::newRow("static reduce fade") << true << P::Fade << true << true << "none";
        QTest::newRow("nil fade") << false << P::Fade << true << false << "none";
        QTest::newRow("nil keep") << false << P::Keep << false << false << "none";
    }
    void reducedMotionPolicy()
    {
        QFETCH(bool, hasAnimation);
        QFETCH(QHReducedMotion, policy);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, staticRendering);
        QFETCH(QString, expected);
        const std::optional<QHAnimation> given = hasAnimation ? std::optional(QHMotion::spring350()) : std::nullopt;
        const auto resolved = QHMotion::resolve(given, policy, reduceMotion, staticRendering);
        if (expected == QLatin1String("none"))
            QVERIFY(!resolved);
        else if (expected == QLatin1String("fade"))
            QCOMPARE(*resolved, QHMotion::easeOut120());
        else
            QCOMPARE(*resolved, *given);
        // Event-driven changes ignore static rendering.
        const auto imperative = QHMotion::resolveImperative(given, policy, reduceMotion);
        // The row's staticRendering is deliberately not passed. In "static keep", resolve gives
        // none above while the imperative form must still give the animation.
        QCOMPARE(imperative, QHMotion::resolve(given, policy, reduceMotion, false));
    }

    void toastTransitions_data()
    {
        QTest::addColumn<QHTransitionPhase>("phase");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("offsetY");
        QTest::addColumn<double>("opacity");
        using Ph = QHTransitionPhase;
        QTest::newRow("enters") << Ph::AboutToAppear << false << 0.9 << 16.0 << 1.0;
        QTest::newRow("in place") << Ph::Identity << false << 1.0 << 0.0 << 1.0;
        QTest::newRow("leaves") << Ph::Disappeared << false << 1.0 << -16.0 << 0.0;
        // Reduce motion takes scale and offset out and leaves a plain fade, so the entering toast
        // starts at opacity 0 here, though it starts opaque when it moves.
        QTest::newRow("reduced, enters") << Ph::AboutToAppear << true << 1.0 << 0.0 << 0.0;
        QTest::newRow("reduced, leaves") << Ph::Disappeared << true << 1.0 << 0.0 << 0.0;
    }
    void toastTransitions()
    {
        QFETCH(QHTransitionPhase, phase);
        QFETCH(bool, reduceMotion);
        const QHTransitionState state = reducedMotionTransition(QHToastTransition{}.state(phase), phase, reduceMotion);
        // QTEST looks up the expected value by column name and needs the same type, so these
        // strings must match the columns added above.
        QTEST(state.scale, "scale");
        QTEST(state.offsetY, "offsetY");
        QTEST(state.opacity, "opacity");
    }
};

// No application object is created, so tests added here must not need widgets or an event loop.
QTEST_APPLESS_MAIN(tst_Motion)
#include "tst_Motion.moc"
