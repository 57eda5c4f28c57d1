/*
 * Pins the confetti down at three levels: the random generator, the particle physics computed from
 * seed and age, and the bursts as kept by QHEffectsCenter and drawn by QHEffectsLayer. A picture
 * depends only on settings, colour count, seed, tick and origin, so expected positions can be
 * written as numbers. Time comes from a ManualClock at 60 ticks per second, which also triggers
 * the removal of old bursts.
 */
#include "ui/design/controls/QHConfettiPhysics.h"
#include "ui/design/overlays/QHEffectsCenter.h"
#include "ui/design/tokens/Environment.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace qh;
using namespace std::chrono_literals;
using Physics = QHConfettiPhysics;

namespace {

// Four colours, matching the colour count of 4 passed to Physics wherever a layer's frames are
// compared.
const QList<QColor> palette{QColor(0xFF, 0x55, 0x00), QColor(0xFF, 0xC0, 0x40), QColor(0xE0, 0x70, 0x40),
                            QColor(0xF0, 0xE0, 0x60)};

// Compares each coordinate with an absolute tolerance, as sine and cosine may differ in the last
// digits between maths libraries.
bool near(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

} // namespace

class tst_Confetti : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitMixMatchesTheReference()
    {
        // Seed 0 is valid: the first step mixes 0x9E3779B97F4A7C15.
        SplitMix64 random(0);
        QCOMPARE(random.next(), 0xE220A8397B1DCDAFULL);
        QCOMPARE(random.next(), 0x6E789E6AA1B965F4ULL);
        SplitMix64 unit(0);
        // The unit value takes the low 53 bits, all a double can hold exactly, and scales them by
        // 2^-53. The result lies in [0, 1) and never reaches 1.
        QCOMPARE(unit.nextUnit(), double(0xE220A8397B1DCDAFULL & ((1ULL << 53) - 1)) * 0x1.0p-53);
    }

    // The still picture of static rendering: seed 42 at tick 24, here around (100, 200).
    void seed42AtTick24()
    {
        const Physics physics(Physics::Settings::burst(), 4, 42);
        QCOMPARE(physics.particles.size(), 40);
        const auto frames = physics.frames(24, QPointF(100, 200));
        QCOMPARE(frames.size(), 40);
        QVERIFY(near(frames[0].corners[0], QPointF(162.306626485, 72.922993176)));
        QVERIFY(near(frames[0].corners[2], QPointF(166.031910973, 64.923926294)));
        QVERIFY(near(frames[1].corners[1], QPointF(23.663345016, 32.160308618)));
        QVERIFY(near(frames[39].corners[3], QPointF(-37.072916317, 28.497098382)));
        // Opacity falls in a straight line over 130 ticks: at tick 24 it is 1 - 24/130, about
        // 0.815.
        QVERIFY(std::abs(frames[0].opacity - (1 - 24.0 / 130)) < 1e-12);
        // Ellipses and quadrilaterals alternate; colours cycle through the palette.
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(frames[i].isCircle, i % 2 == 0);
            QCOMPARE(frames[i].colorIndex, i % 4);
        }
        // The same seed and age always give the same picture.
        QCOMPARE(Physics(Physics::Settings::burst(), 4, 42).frames(24, QPointF(100, 200)), frames);
        QVERIFY(Physics(Physics::Settings::burst(), 4, 43).frames(24, QPointF(100, 200)) != frames);
    }

    void lifetimeEdges_data()
    {
        QTest::addColumn<double>("tick");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("opacity");
        QTest::newRow("start") << 0.0 << 40 << 1.0;
        // 0.1 tick before the end, opacity is (130 - 129.9) / 130. All 40 particles are still
        // there; at 130 itself there are none.
        QTest::newRow("last moment") << 129.9 << 40 << 0.1 / 130;
        QTest::newRow("burnt out") << 130.0 << 0 << 0.0;
        QTest::newRow("before start") << -0.5 << 0 << 0.0;
        // NaN is neither below 0 nor at or above 130, so a plain range check for "outside" would
        // let it through.
        QTest::newRow("not a number") << qQNaN() << 0 << 0.0;
    }
    void lifetimeEdges()
    {
        QFETCH(double, tick);
        QFETCH(int, count);
        QFETCH(double, opacity);
        const Physics physics(Physics::Settings::burst(), 4, 7);
        const auto frames = physics.frames(tick, QPointF(10, 20));
        QCOMPARE(frames.size(), count);
        // An expired burst has no frames, so there is no first one to look at.
        if (count > 0)
            QVERIFY(std::abs(frames[0].opacity - opacity) < 1e-9);
        if (tick == 0) {
            for (const auto &f : frames)
                QCOMPARE(f.corners[0], QPointF(10, 20));
        }
    }

    void particlesStayWithinTheirReach()
    {
        const Physics physics(Physics::Settings::burst(), 4, 1234);
        const double pi = 3.14159265358979323846;
        for (const auto &p : physics.particles) {
            // 50 to 130 degrees is a fan of 40 degrees to either side of straight up.
            QVERIFY(p.direction >= 50 * pi / 180 - 1e-12 && p.direction <= 130 * pi / 180 + 1e-12);
            QVERIFY(p.velocity >= 11 && p.velocity < 33);
        }
        // Along its launch direction a particle never passes 10 × its speed; gravity adds 2.7 per tick.
        const auto frames = physics.frames(129.99, QPointF(0, 0));
        for (int i = 0; i < frames.size(); ++i) {
            const auto &p = physics.particles[i];
            // Takes the fall out of the position, 2.7 × 129.99 or about 351 down, leaving only the
            // launch movement.
            const QPointF pos = frames[i].corners[0] - QPointF(0, 2.7 * 129.99);
            // Projects onto the launch direction. Screen y grows downwards while the angle is
            // measured upwards, hence the minus sign.
            const double along = pos.x() * std::cos(p.direction) - pos.y() * std::sin(p.direction);
            QVERIFY(along < 10 * p.velocity);
        }
    }

    void noParticlesWithoutCount()
    {
        Physics::Settings none = Physics::Settings::burst();
        none.count = 0;
        QVERIFY(Physics(none, 4, 1).frames(10, QPointF()).isEmpty());
        // No palette: every particle takes colour 0.
        QCOMPARE(Physics(Physics::Settings::burst(), 0, 1).particles[3].colorIndex, 0);
    }

    void burstsLiveForTheirLifetime()
    {
        ManualClock clock;
        QHEffectsCenter center(clock);
        QSignalSpy changed(&center, &QHEffectsCenter::burstsChanged);
        center.burst(QPointF(50, 60), 9);
        clock.advance(1s);
        center.burst(QPointF(70, 80), 9);
        QCOMPARE(center.bursts().size(), 2);
        // 1000 + 1367 = 2367 ms, just past the first burst's end. The second started at 1000 ms
        // and lasts until about 3367 ms, so the next second removes it too.
        clock.advance(1367ms); // the first one's 130/60 + 0.2 s (2.3667 s)
        QCOMPARE(center.bursts().size(), 1);
        QCOMPARE(center.bursts()[0].origin, QPointF(70, 80));
        clock.advance(1s);
        QVERIFY(center.bursts().isEmpty());
        // Two bursts added and two removed, one signal for each.
        QCOMPARE(changed.count(), 4);
    }

    void removalAfterTheCentreIsGoneDoesNothing()
    {
        ManualClock clock;
        {
            QHEffectsCenter center(clock);
            center.burst(QPointF(), 1);
        }
        // Goes past the burst's lifetime after its centre is destroyed: the removal must neither
        // touch the centre nor stay queued in the clock.
        clock.advance(5s);
        QCOMPARE(clock.pendingCount(), 0);
    }

    void layerDrawsTheStillPictureUnderStaticRendering()
    {
        ManualClock clock;
        QHEffectsCenter center(clock);
        QWidget window;
        window.resize(400, 400);
        // Declared after the window and the centre, so it is destroyed before both, although the
        // window is its parent.
        QHEffectsLayer layer(&center, palette, &window);
        layer.resize(400, 400);
        QVERIFY(!layer.isAnimating());
        QVERIFY(layer.testAttribute(Qt::WA_TransparentForMouseEvents));

        center.burst(QPointF(200, 300), 99);
        QVERIFY(layer.isAnimating());
        clock.advance(500ms);
        const auto moving = layer.currentFrames();
        QCOMPARE(moving.size(), 1);
        // 500 ms at 60 ticks per second is tick 30, with the seed given to burst().
        QCOMPARE(moving[0], Physics(Physics::Settings::burst(), 4, 99).frames(30, QPointF(200, 300)));

        env::set(&window, qhStaticRendering, true);
        QVERIFY(!layer.isAnimating());
        const auto still = layer.currentFrames();
        // The still picture replaces seed 99 by 42 and the age by tick 24, but keeps the burst's
        // own origin.
        QCOMPARE(still[0], Physics(Physics::Settings::burst(), 4, 42).frames(24, QPointF(200, 300)));
        clock.advance(500ms);
        QCOMPARE(layer.currentFrames(), still);

        // The still picture paints: particle 0 (an ellipse) covers its centre.
        QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        layer.render(&image);
        const QPoint centre = still[0][0].corners[0].toPoint();
        QVERIFY(qAlpha(image.pixel(centre)) > 0);

        // Still removed after its lifetime.
        clock.advance(2s);
        // 3 s have passed in all, more than the 2.37 s lifetime: static rendering freezes the
        // picture, not the removal.
        QVERIFY(center.bursts().isEmpty());
        QVERIFY(layer.currentFrames().isEmpty());
    }
};

QTEST_MAIN(tst_Confetti)
#include "tst_Confetti.moc"
