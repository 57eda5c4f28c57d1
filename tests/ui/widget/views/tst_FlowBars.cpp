/*
 * Checks the arithmetic behind a row of animated bars by calling static FlowBars functions at
 * fixed times and comparing the results with worked numbers. Smoothing is the stateful part:
 * addReading updates a Level, which averages readings over a window, and a Dynamics, which steps
 * toward that average. Those tests prepare both structs and feed readings in time order.
 */
#include "ui/widget/views/FlowBars.h"

#include <QTest>

using namespace qh;

class tst_FlowBars : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The scales with value 0.6, signal on and motion allowed, 0.4 s into the wave.
    void waveScales()
    {
        const auto s = FlowBars::scales(0.6, true, 0.4, false);
        const double expected[] = {2.6016, 3.0164, 3.1312, 3.1453, 2.9844, 3.8797, 3.1453, 3.0051, 2.9047, 2.5120};
        for (int i = 0; i < FlowBars::barCount; ++i)
            QVERIFY2(std::abs(s[size_t(i)] - expected[i]) < 5e-5, qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(s[size_t(i)])));
    }

    void stillScalesAreTheEnvelope()
    {
        // Motion is off here, so the time 12.3 must leave no trace of a wave, and the two halves
        // mirror each other.
        const auto s = FlowBars::scales(0, true, 12.3, true);
        QCOMPARE(s[0], 0.578125);
        QCOMPARE(s[9], 0.578125);
        QVERIFY(std::abs(s[4] - 0.994792) < 1e-6);
        QCOMPARE(s[4], s[5]);
        // Without a signal even a value of 0.9 must not move the bars.
        const auto quiet = FlowBars::scales(0.9, false, 0.4, false);
        for (double v : quiet)
            QCOMPARE(v, 1.0);
        QCOMPARE(FlowBars::barColor(false).alpha(), 102);
    }

    void waveFactor_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("factor");
        QTest::newRow("before start") << -0.05 << 1.0;
        QTest::newRow("0") << 0.0 << 1.0;
        QTest::newRow("0.2") << 0.2 << 1.2;
        // Halfway between the points 0.2 and 0.4, so halfway between 1.2 and 1.5.
        QTest::newRow("mid segment") << 0.3 << 1.35;
        QTest::newRow("0.4") << 0.4 << 1.5;
        QTest::newRow("0.8") << 0.8 << 1.1;
        QTest::newRow("0.9") << 0.9 << 1.3;
        QTest::newRow("next cycle") << 2.2 << 1.2;
    }
    void waveFactor()
    {
        QFETCH(double, x);
        QFETCH(double, factor);
        QVERIFY2(std::abs(FlowBars::waveFactor(x) - factor) < 1e-5, qPrintable(QString::number(FlowBars::waveFactor(x))));
    }

    // Smoothing from 0 toward 1: 0.15, 0.27, 0.37, 0.46, 0.54 … settling at 0.94; toward 0.5 at 0.44.
    void smoothing_data()
    {
        QTest::addColumn<double>("power");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("value");
        // The expected values match steps that close 15% of the gap and cut to two decimals: 0.15
        // + 0.85 * 0.15 = 0.2775 becomes 0.27. At 0.94 a step gives 0.949, cut back to 0.94, so
        // the value rests there.
        QTest::newRow("1 step") << 1.0 / 3 << 1 << 0.15;
        QTest::newRow("2 steps") << 1.0 / 3 << 2 << 0.27;
        QTest::newRow("5 steps") << 1.0 / 3 << 5 << 0.54;
        QTest::newRow("settles toward 1") << 1.0 / 3 << 600 << 0.94;
        QTest::newRow("settles toward 0.5") << 0.5 / 3 << 600 << 0.44;
    }
    void smoothing()
    {
        QFETCH(double, power);
        QFETCH(int, frames);
        QFETCH(double, value);
        FlowBars::Level level;
        level.target = power * 3;
        level.windowStart = 0;
        FlowBars::Dynamics dynamics;
        dynamics.lastStep = 0;
        // One reading per frame, each inside the open window so the target stays put.
        for (int i = 1; i <= frames; ++i) {
            // Moving the window start along keeps the average from replacing the target. The extra
            // 1e-9 s keeps rounding from leaving a frame short of 1/60 s, which would lose its
            // step.
            level.windowStart = i / 60.0;
            FlowBars::addReading(level, dynamics, power, i / 60.0 + 1e-9);
        }
        QVERIFY2(std::abs(dynamics.value - value) < 1e-9, qPrintable(QString::number(dynamics.value)));
    }

    void levelWindows()
    {
        FlowBars::Level level;
        FlowBars::Dynamics dynamics;
        FlowBars::addReading(level, dynamics, 0.5, 10.0); // sample 1; starts the window, stamps lastStep
        QCOMPARE(level.windowStart, std::optional(10.0));
        QCOMPARE(level.count, 1);
        QCOMPARE(level.target, 0.0);
        QCOMPARE(dynamics.lastStep, std::optional(10.0));
        QCOMPARE(dynamics.value, 0.0);
        FlowBars::addReading(level, dynamics, -0.2, 10.005); // sample 0; under 1/60 s: dynamics unchanged
        QCOMPARE(level.count, 2);
        QCOMPARE(dynamics.lastStep, std::optional(10.0));
        FlowBars::addReading(level, dynamics, 0.5, 10.15); // closes the window, this reading included
        // The samples 1, 0 and 1 average to 2/3; the power 0.5 counts as 1 because 3 * 0.5 is
        // capped.
        QCOMPARE(level.target, 2.0 / 3.0);
        QCOMPARE(level.count, 0);
        QCOMPARE(level.windowStart, std::optional(10.15));

        // Five seconds later: 120 steps applied, the whole 300 steps' time consumed.
        FlowBars::Dynamics late{0, 0.0};
        FlowBars::Level held;
        held.target = 1;
        held.windowStart = 5.0;
        FlowBars::addReading(held, late, 1.0, 5.0);
        // The 5 s gap is 300 steps of 1/60 s. Consuming all of it keeps later readings from
        // replaying a long pause. Optionals compare with plain ==, without the fuzzy margin
        // QCOMPARE gives doubles.
        QCOMPARE(late.lastStep, std::optional(300 * (1.0 / 60.0)));
        QCOMPARE(late.value, 0.94);
    }

    void ease()
    {
        QCOMPARE(FlowBars::ease(0), 0.0);
        QVERIFY(std::abs(FlowBars::ease(1) - 1) < 1e-6);
        QVERIFY(std::abs(FlowBars::ease(0.5) - 0.5) < 1e-5);
        QCOMPARE(FlowBars::ease(-3), 0.0);
    }

    void barGeometry()
    {
        QCOMPARE(FlowBars::barRect(0, 1, FlowBars::frameSize, false), QRectF(4, 8, 2, 2));
        QCOMPARE(FlowBars::barRect(9, 1, FlowBars::frameSize, false), QRectF(40, 8, 2, 2));
        // The vertical layout swaps the axes: bar 2 starts at y = 4 + 2 * 4 = 12, and scale 3
        // stretches its length from 2 to 6, centred in 18, so x = 9 - 3 = 6.
        QCOMPARE(FlowBars::barRect(2, 3, QSizeF(18, 46), true), QRectF(6, 12, 6, 2));
    }

    void spinner()
    {
        QCOMPARE(FlowBars::spokeOpacity(7, 0), 0.88);
        QVERIFY(std::abs(FlowBars::spokeOpacity(0, 0) - 0.24125) < 1e-4);
        QVERIFY(std::abs(FlowBars::spokeOpacity(3, 1.1) - FlowBars::spokeOpacity(3, 0)) < 1e-9);
    }
};

QTEST_GUILESS_MAIN(tst_FlowBars)
#include "tst_FlowBars.moc"
