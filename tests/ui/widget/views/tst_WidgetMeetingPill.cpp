#include "ui/widget/views/WidgetMeetingPill.h"

#include "core/Clock.h"
#include "design/AccessibilityEvents.h"
#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>

#include <QTest>

using namespace qh;
using Phase = WidgetMeetingPillState::Phase;

class tst_WidgetMeetingPill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void intensity_data()
    {
        QTest::addColumn<double>("db");
        QTest::addColumn<double>("intensity");
        QTest::newRow("silence") << -160.0 << 0.0;
        QTest::newRow("-55") << -55.0 << 0.0;
        QTest::newRow("-40") << -40.0 << 1.0;
        QTest::newRow("-10") << -10.0 << 3.0;
        QTest::newRow("0") << 0.0 << 3.0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void intensity()
    {
        QFETCH(double, db);
        QFETCH(double, intensity);
        QCOMPARE(MeetingWave::intensity(db), intensity);
    }

    void barHeights()
    {
        for (double h : MeetingWave::barHeights(0, 0.37, false))
            QCOMPARE(h, 2.0);
        // Full loudness: the centre bar holds 18 at the pulse's lowest; the outer ones stay at most 6.75.
        for (double t = 0; t < 2; t += 0.05) {
            const auto h = MeetingWave::barHeights(3, t, false);
            QCOMPARE(h[2], 18.0);
            QVERIFY(h[0] <= 6.75 + 1e-9 && h[4] <= 6.75 + 1e-9);
        }
        const auto still = MeetingWave::barHeights(1, 0.37, true);
        QCOMPARE(still[2], 6.0);
        QCOMPARE(still[0], 2.0); // 1 × 6 × 0.25 = 1.5, raised to 2
        QCOMPARE(MeetingWave::motion(0.3), 1.35);
        QCOMPARE(MeetingWave::motion(1.9), 1.3);
    }

    void spinner()
    {
        QVERIFY(std::abs(MeetingWave::petalOpacity(0, 0) - 0.88 * 0.3) < 1e-9);
        QVERIFY(std::abs(MeetingWave::petalOpacity(3, 1.1) - MeetingWave::petalOpacity(3, 0)) < 1e-9);
    }

    // The pulse and the spinner's turn are read off the wall clock: a content built later (the
    // pill's form changed, the stop layer beside the pill's own) draws the same turn as the one
    // before it, not one restarted from its own birth.
    void spinnerTurnFollowsTheWallClock()
    {
        ManualClock clock;
        WidgetMeetingPillState finishing;
        finishing.phase = Phase::finishing;
        const auto picture = [&](WidgetMeetingPillContent &content) {
            content.setState(finishing);
            return content.grab().toImage();
        };
        WidgetMeetingPillContent earlier(nullptr, clock);
        clock.advance(std::chrono::milliseconds(550)); // half a turn
        WidgetMeetingPillContent later(nullptr, clock);
        WidgetMeetingPillContent atTheClock(nullptr, clock);
        atTheClock.setFixedTime(referenceSeconds(clock));
        WidgetMeetingPillContent halfATurnBack(nullptr, clock);
        halfATurnBack.setFixedTime(referenceSeconds(clock) - 0.55);
        const QImage drawn = picture(later);
        QCOMPARE(picture(earlier), drawn);
        QCOMPARE(drawn, picture(atTheClock));
        QVERIFY(drawn != picture(halfATurnBack));
    }

    void tooltipLabel()
    {
        WidgetMeetingPillState s;
        QCOMPARE(meetingTooltipLabel(s), QStringLiteral("Show Notepad"));
        s.title = QStringLiteral("   ");
        QCOMPARE(meetingTooltipLabel(s), QStringLiteral("   "));
        s.title = QStringLiteral("Standup");
        QCOMPARE(meetingTooltipLabel(s), QStringLiteral("Standup"));
        s.phase = Phase::paused;
        QCOMPARE(meetingTooltipLabel(s), QStringLiteral("Notes paused"));

        WidgetMeetingTooltip tooltip;
        s.phase = Phase::recording;
        s.words = 0;
        tooltip.setState(s);
        const int bare = tooltip.sizeHint().width();
        s.words = 1;
        tooltip.setState(s);
        QVERIFY(tooltip.sizeHint().width() > bare);
        s.title = QString(200, u'W');
        s.words = 0;
        tooltip.setState(s);
        QCOMPARE(tooltip.sizeHint().width(), 300 + 28); // cut at 300
        QVERIFY(tooltip.sizeHint().height() >= 32);
    }

    void stopAndLayout()
    {
        WidgetMeetingPillContent content;
        content.resize(69, 30);
        content.show();
        WidgetMeetingPillState s;
        content.setState(s);
        int stops = 0;
        content.onStop = [&] { ++stops; };
        QCOMPARE(content.stopButton()->accessibleName(), QStringLiteral("Stop Notes"));
        QTest::mouseClick(content.stopButton(), Qt::LeftButton, {}, QPoint(9, 9));
        QCOMPARE(stops, 1);
        QTest::mouseClick(content.stopButton(), Qt::LeftButton, {}, QPoint(1, 1)); // outside the circle
        QCOMPARE(stops, 1);
        QCOMPARE(content.stopButton()->geometry().topLeft(), QPoint(43, 5));

        content.setEdge(WidgetEdge::left);
        content.resize(30, 69);
        QTRY_COMPARE(content.stopButton()->geometry().topLeft(), QPoint(5, 43)); // wave above the stop button

        s.phase = Phase::finishing;
        content.setState(s);
        QVERIFY(!content.stopButton()->isVisibleTo(&content));
        QCOMPARE(content.accessibleName(), QStringLiteral("Finishing the notes"));
    }

    // The pill takes its state again at each change of the meeting's timeline: its name (none
    // while recording, "Finishing the notes" after) is told to a reader only when it changes.
    void theSameStateTellsNoNameAgain()
    {
        WidgetMeetingPillContent content;
        content.resize(69, 30);
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        test::AccessibilityEvents told;
        WidgetMeetingPillState s;
        for (const Phase phase : {Phase::recording, Phase::finishing}) {
            s.phase = phase;
            content.setState(s);
            content.setState(s);
        }
        QCOMPARE(content.accessibleName(), QStringLiteral("Finishing the notes"));
        // Once, as it turns to finishing.
        QCOMPARE(told.objects(QAccessible::NameChanged).count(&content), 1);
    }

    // The stop's white square has the kit's continuous corners: drawn large, it matches the
    // kit's rounded shape over the olive circle in every corner.
    void stopSquareHasTheKitsCorners()
    {
        WidgetMeetingPillContent content;
        content.setState(WidgetMeetingPillState{});
        QAbstractButton *stop = content.stopButton();
        constexpr int scale = 8;
        QImage drawn(stop->size() * scale, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(scale);
        drawn.fill(Qt::transparent);
        stop->render(&drawn, {}, {}, QWidget::DrawChildren);
        QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(scale);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(77, 74, 66));
            p.drawEllipse(QRectF(stop->rect()));
            const QPointF c = QRectF(stop->rect()).center();
            p.fillPath(QHShapeTokens::roundedRect(QRectF(c.x() - 3.75, c.y() - 3.75, 7.5, 7.5), 2), Qt::white);
        }
        // The square spans 5.75 … 13.25 px: look at its four 2.5-px corners.
        int worst = 0;
        const int from = int(5.75 * scale), to = int(13.25 * scale), corner = int(2.5 * scale);
        for (int y = 0; y < corner; ++y) {
            for (int x = 0; x < corner; ++x) {
                for (const QPoint pt : {QPoint(from + x, from + y), QPoint(to - 1 - x, from + y), QPoint(from + x, to - 1 - y),
                                        QPoint(to - 1 - x, to - 1 - y)})
                    worst = std::max(worst, std::abs(qRed(drawn.pixel(pt)) - qRed(expected.pixel(pt))));
            }
        }
        QVERIFY2(worst <= 8, qPrintable(QStringLiteral("corner off by %1").arg(worst)));
    }

    // The stop is a circle in a square: the corners take no click, so they must not report the
    // pointer over the stop either (its bubble would promise a press that does nothing).
    void stopHoverFollowsItsCircle()
    {
        WidgetMeetingPillContent content;
        content.resize(69, 30);
        content.setState(WidgetMeetingPillState{});
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        // The square the stop takes is still reported, for a parent whose surface it covers.
        QStringList reported;
        content.onStopHover = [&](bool inside) { reported << (inside ? "circle in" : "circle out"); };
        content.onStopCover = [&](bool over) { reported << (over ? "square in" : "square out"); };
        QAbstractButton *stop = content.stopButton();
        QTest::mouseMove(stop, QPoint(1, 1));
        QTRY_VERIFY(stop->underMouse());
        QCOMPARE(reported, QStringList{"square in"});
        QTest::mouseMove(stop, QPoint(9, 9));
        QTRY_COMPARE(reported, (QStringList{"square in", "circle in"}));
        QTest::mouseMove(stop, QPoint(17, 17));
        QTRY_COMPARE(reported, (QStringList{"square in", "circle in", "circle out"}));
        QTest::mouseMove(stop, QPoint(9, 9));
        QTRY_COMPARE(reported.size(), 4);
        // Leaving from the circle: the circle goes before the square.
        QTest::mouseMove(&content, QPoint(2, 2));
        QTRY_VERIFY(!stop->underMouse());
        QCOMPARE(reported, (QStringList{"square in", "circle in", "circle out", "circle in", "circle out", "square out"}));
    }

    void levelIsReadOnlyWhileRecording()
    {
        WidgetMeetingPillContent content;
        int reads = 0;
        content.setLevelSource([&] { ++reads; return -20.0f; });
        WidgetMeetingPillState s;
        s.phase = Phase::paused;
        content.setState(s);
        content.show();
        QTest::qWait(100);
        QCOMPARE(reads, 0);
        s.phase = Phase::recording;
        content.setState(s);
        QTRY_VERIFY_WITH_TIMEOUT(reads >= 2, 5000);
    }

    // Frames run only for what moves: the live wave, or the finishing spinner on the layer that
    // draws it. The pill's wave layer under the lifted stop control lies flat while the notes
    // are finished, as it does when paused.
    void framesRunOnlyForWhatMoves_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("drawsStop");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("animating");
        QTest::newRow("recording, wave layer") << Phase::recording << false << false << true;
        QTest::newRow("recording, stop layer") << Phase::recording << true << false << true;
        QTest::newRow("paused") << Phase::paused << true << false << false;
        QTest::newRow("finishing, spinner") << Phase::finishing << true << false << true;
        QTest::newRow("finishing, wave layer") << Phase::finishing << false << false << false;
        QTest::newRow("finishing, reduced motion") << Phase::finishing << true << true << false;
    }
    void framesRunOnlyForWhatMoves()
    {
        QFETCH(Phase, phase);
        QFETCH(bool, drawsStop);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, animating);
        WidgetMeetingPillContent content;
        env::set(&content, qhReduceMotion, reduceMotion);
        content.setLevelSource([] { return -20.0f; });
        content.show();
        WidgetMeetingPillState s;
        s.phase = phase;
        content.setState(s);
        content.setDrawsStop(drawsStop);
        QCOMPARE(content.isAnimating(), animating);
        // The same layer handed the spinner back (the notepad in front) starts it.
        content.setDrawsStop(true);
        QCOMPARE(content.isAnimating(), phase != Phase::paused && !(phase == Phase::finishing && reduceMotion));
    }

    // Reduced motion stills the pulse, not the wave: it keeps reading the loudness while the
    // meeting records.
    void reducedMotionWaveFollowsTheLoudness()
    {
        WidgetMeetingPillContent content;
        env::set(&content, qhReduceMotion, true);
        int reads = 0;
        content.setLevelSource([&] { ++reads; return -20.0f; });
        content.setState(WidgetMeetingPillState{});
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        QTRY_VERIFY_WITH_TIMEOUT(reads >= 6, 5000);
    }
};

QTEST_MAIN(tst_WidgetMeetingPill)
#include "tst_WidgetMeetingPill.moc"
