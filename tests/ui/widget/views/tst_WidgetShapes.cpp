#include "ui/widget/views/WidgetShapes.h"

#include "ui/design/tokens/QHMotion.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace qh;
using SKind = WidgetPresentationState::Kind;

Q_DECLARE_METATYPE(const qh::WidgetMotionValue *)
Q_DECLARE_METATYPE(qh::QHTimingCurve)

class tst_WidgetShapes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outline_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("inset");
        QTest::addColumn<QRectF>("drawn");
        QTest::addColumn<double>("radius");
        QTest::newRow("idle capsule") << QRectF(0, 0, 40, 8) << 0.0 << QRectF(0, 0, 40, 8) << 4.0;
        QTest::newRow("buttoned") << QRectF(0, 0, 102.5, 30) << 0.0 << QRectF(0, 0, 102.5, 30) << 15.0;
        QTest::newRow("card cap") << QRectF(0, 0, 200, 120) << 0.0 << QRectF(0, 0, 200, 120) << 24.0;
        QTest::newRow("inset capsule") << QRectF(0, 0, 40, 8) << 1.0 << QRectF(1, 1, 38, 6) << 3.0;
        QTest::newRow("inset past the radius") << QRectF(0, 0, 200, 120) << 30.0 << QRectF(30, 30, 140, 60) << 0.0;
    }
    void outline()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, inset);
        QFETCH(QRectF, drawn);
        QFETCH(double, radius);
        QCOMPARE(WidgetMorphShape::radius(rect, inset), radius);
        const QPainterPath path = WidgetMorphShape{}.inset(inset).path(rect);
        QCOMPARE(path.boundingRect(), drawn);
    }

    // The outline between the idle pill and a card (both resting on the same bottom line): the
    // frame moves by the eased progress and its corners follow the frame, a capsule at first and
    // 24 px once it is taller and wider than 48; back into a recording pill they round again.
    void morph_data()
    {
        const QRectF pill(130, 118, 40, 8);
        const QRectF card(0, 30, 300, 96);
        const QRectF recording(98.75, 96, 102.5, 30);
        QTest::addColumn<QRectF>("from");
        QTest::addColumn<QRectF>("to");
        QTest::addColumn<double>("eased");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("radius");
        QTest::newRow("start: the pill") << pill << card << 0.0 << pill << 4.0;
        QTest::newRow("a quarter: still a capsule") << pill << card << 0.25 << QRectF(97.5, 96, 105, 30) << 15.0;
        QTest::newRow("half: corners capped") << pill << card << 0.5 << QRectF(65, 74, 170, 52) << 24.0;
        QTest::newRow("end: the card") << pill << card << 1.0 << card << 24.0;
        QTest::newRow("collapse nearly done") << card << recording << 0.9 << QRectF(88.875, 89.4, 122.25, 36.6) << 18.3;
    }
    void morph()
    {
        QFETCH(QRectF, from);
        QFETCH(QRectF, to);
        QFETCH(double, eased);
        QFETCH(QRectF, rect);
        QFETCH(double, radius);
        const auto style = [](SKind kind, bool card) { return widgetSurfaceStyle({WidgetPresentationState::of(kind), card}); };
        const WidgetOutlineMorph morph{{from, style(SKind::idle, false), 0}, {to, style(SKind::card, true), 1}};
        const WidgetOutlineFrame frame = morph.at(eased);
        QVERIFY2(std::abs(frame.rect.left() - rect.left()) < 1e-9 && std::abs(frame.rect.top() - rect.top()) < 1e-9
                     && std::abs(frame.rect.width() - rect.width()) < 1e-9 && std::abs(frame.rect.height() - rect.height()) < 1e-9,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.rect.left()).arg(frame.rect.top()).arg(frame.rect.width()).arg(frame.rect.height())));
        QCOMPARE(frame.radius(), radius);
        QVERIFY(qFuzzyCompare(frame.shadow + 1, eased + 1));
        // The paint moves with the frame: alpha from the idle pill's half to the card's whole.
        QVERIFY(std::abs(frame.style.fill.alpha() - (128 + (255 - 128) * eased)) <= 1);
    }

    void surfaces()
    {
        const auto style = [](SKind kind, bool card = false, bool rt = false, bool hc = false) {
            return widgetSurfaceStyle({WidgetPresentationState::of(kind), card, rt, hc});
        };
        QCOMPARE(style(SKind::idle).fill, QColor::fromRgbF(0, 0, 0, 0.5f));
        QCOMPARE(style(SKind::idle, false, true).fill, QColor(0, 0, 0));
        QCOMPARE(style(SKind::error).border, QColor(238, 106, 106));
        QCOMPARE(style(SKind::error).borderWidth, 1.5);
        QCOMPARE(style(SKind::error, false, false, true).borderWidth, 1.0);
        QVERIFY(style(SKind::card, true).showsShadow);
        QCOMPARE(style(SKind::card, true).fill, QColor(26, 26, 26));
        QCOMPARE(style(SKind::recordingHeld).border, QColor(48, 48, 47));

        WidgetMeetingPillState pill;
        auto meeting = WidgetPresentationState::meetingPill(pill, false);
        QCOMPARE(widgetSurfaceStyle({meeting}).border, QColor(16, 185, 129));
        pill.phase = WidgetMeetingPillState::Phase::paused;
        QCOMPARE(widgetSurfaceStyle({WidgetPresentationState::meetingPill(pill, true)}).fill, QColor(48, 48, 47)); // hover first
        pill.isNotepadInFront = true;
        const auto front = widgetSurfaceStyle({WidgetPresentationState::meetingPill(pill, true), false, false, true});
        QCOMPARE(front.border, QColor(145, 145, 145)); // meeting rows keep their border under contrast
        QCOMPARE(front.borderWidth, 2.0);

        WidgetSurfaceStyle a = style(SKind::idle);
        WidgetSurfaceStyle b = a;
        b.showsShadow = true;
        QVERIFY(a != b);
    }

    // The card's shadow is soft: it darkens beside the card as well as below it, fading away
    // from the edge, and is darkest just under the bottom (3 down).
    void shadowIsBlurred()
    {
        QImage image(200, 140, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QRectF card(40, 30, 120, 60);
        paintWidgetOutline(painter, {card, widgetSurfaceStyle({WidgetPresentationState::of(SKind::card), true}), 1});
        painter.end();
        const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
        QVERIFY(alpha(36, 60) > 0);            // beside the card
        QVERIFY(alpha(36, 60) > alpha(26, 60)); // fading away from it
        QVERIFY(alpha(100, 92) > alpha(100, 27)); // more below than above
        QVERIFY(alpha(100, 92) < 0.28 * 255);
        QCOMPARE(alpha(2, 60), 0);
    }

    void motion()
    {
        QCOMPARE(WidgetMotion::quickEase().duration.count(), 100);
        QCOMPARE(WidgetMotion::snapBack().duration.count(), 300);
        QCOMPARE(WidgetMotion::fadeOut().duration, WidgetMotion::surfaceChange().duration);
        QVERIFY(&WidgetMotion::fadeOut() != &WidgetMotion::surfaceChange());
        QVERIFY(WidgetMotion::ease().curve.valueForProgress(0.5) > 0.5);

        // The snap spring is critically damped: it starts from rest (an ease-out would start at
        // full speed), never overshoots, and has settled by the end of its duration.
        const WidgetMotionValue &spring = WidgetMotion::snapSpring();
        QVERIFY(spring.duration.count() > 220 && spring.duration.count() < 400);
        QVERIFY(spring.curve.valueForProgress(0.02) < 0.02);
        double last = 0;
        for (int i = 1; i <= 100; ++i) {
            const double value = spring.curve.valueForProgress(i / 100.0);
            QVERIFY(value >= last && value <= 1);
            last = value;
        }
        QVERIFY(spring.curve.valueForProgress(0.99) > 0.998);
        QCOMPARE(spring.curve.valueForProgress(1), 1.0);
    }

    // The widget's ease-out and ease-in values follow the platform's curves, the ones the design
    // system's ease-out tokens use, not a polynomial that only looks like them (a quadratic
    // ease-out is 0.44 a quarter of the way in where the platform's is 0.38).
    void easingFollowsThePlatformCurves_data()
    {
        QTest::addColumn<const WidgetMotionValue *>("motion");
        QTest::addColumn<QHTimingCurve>("curve");
        const QHTimingCurve easeIn{0.42, 0, 1, 1};
        QTest::newRow("fadeOut") << &WidgetMotion::fadeOut() << QHMotion::easeOut;
        QTest::newRow("quickFadeOut") << &WidgetMotion::quickFadeOut() << QHMotion::easeOut;
        QTest::newRow("shortFadeOut") << &WidgetMotion::shortFadeOut() << QHMotion::easeOut;
        QTest::newRow("surfaceChange") << &WidgetMotion::surfaceChange() << QHMotion::easeOut;
        QTest::newRow("settle") << &WidgetMotion::settle() << QHMotion::easeOut;
        QTest::newRow("quickFadeIn") << &WidgetMotion::quickFadeIn() << easeIn;
        QTest::newRow("ease") << &WidgetMotion::ease() << QHMotion::ease;
    }
    void easingFollowsThePlatformCurves()
    {
        QFETCH(const WidgetMotionValue *, motion);
        QFETCH(QHTimingCurve, curve);
        for (double x : {0.1, 0.25, 0.5, 0.75, 0.9})
            QVERIFY2(std::abs(motion->curve.valueForProgress(x) - curve.valueAt(x)) < 2e-3,
                     qPrintable(QStringLiteral("at %1: %2, not %3").arg(x).arg(motion->curve.valueForProgress(x)).arg(curve.valueAt(x))));
    }
};

QTEST_GUILESS_MAIN(tst_WidgetShapes)
#include "tst_WidgetShapes.moc"
