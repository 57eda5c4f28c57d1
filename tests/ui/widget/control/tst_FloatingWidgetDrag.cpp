/*
 * Drives the floating widget's drag from the press on the pill to the edge it ends on. Mouse
 * events on the pill's surface make the manager open a drag session, which the overlay draws; a
 * release starts a 0.3 s drop, after which the edge is stored, and a 0.2 s end, after which the
 * session is gone. Cancelling skips the drop and leaves the edge alone. The manager's time comes
 * from a manual clock, so the tests stop at exact moments inside these spans, while QTRY checks
 * let the event loop deliver what follows. Geometry, session and overlay are also tested without a
 * manager.
 */
#include "shell/DictationActivity.h"
#include "core/AppDefaults.h"
#include "motion/MotionCheck.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHSystemSymbols.h"
#include "ui/widget/control/FloatingWidgetDrag.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/WidgetInteraction.h"
#include "sentinel/Sentinel.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::widget;
using namespace std::chrono_literals;
using Edge = qh::widget::WidgetEdge;

namespace {

// Stands in for dictation: it has a phase to publish and reports no notice or feedback.
class Controller final : public DictationStatePublisher {
public:
    DictationPhase value = DictationPhase::Idle;
    DictationPhase phase() const override { return value; }
    DeliveryState deliveryState() const override { return {}; }
    std::optional<RecordingNotice> recordingNotice() const override { return std::nullopt; }
    std::optional<RecordingNotice> processingNotice() const override { return std::nullopt; }
    std::optional<NoticeTimeline> feedbackTimeline() const override { return std::nullopt; }
    // The value is set before the signal goes out, so a slot that asks for phase() sees the new
    // one.
    void publish(DictationPhase p) { value = p; Q_EMIT phasePublished(p); }
};

class Platform final : public FloatingWidgetPlatform {
public:
    bool compositor = true;
    bool hasCompositor() const override { return compositor; }
    bool isMouseButtonHeld() const override { return false; }
    // A small filled pixmap instead of a real grab: it is not null, so it can serve as the
    // overlay's background.
    QPixmap grabDisplay(QScreen *) const override { QPixmap p(4, 4); p.fill(Qt::green); return p; }
};

struct Fixture {
    // Comes before defaults, whose initialiser asks it for a path. A new directory for each
    // Fixture means no edge is stored at the start.
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.json")), QStringLiteral("test")};
    // Time stands still until a test calls advance().
    ManualClock clock;
    Controller controller;
    std::shared_ptr<Platform> platform = std::make_shared<Platform>();
    // Declared after the controller, the defaults and the clock, to which it is given plain
    // pointers: members are destroyed in reverse order, so those outlive it.
    std::unique_ptr<FloatingWidgetManager> manager;
    // The whole history of the callback, not its last value: {true, false} proves one start and
    // one end with no repeats.
    std::vector<bool> dragActive;

    explicit Fixture(bool compositor = true)
    {
        // Set before the manager is built, so the manager meets the chosen platform from its
        // start.
        platform->compositor = compositor;
        FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.defaults = &defaults;
        deps.domain = QStringLiteral("test");
        deps.clock = &clock;
        deps.platform = platform;
        manager = std::make_unique<FloatingWidgetManager>(std::move(deps));
        manager->onDragActiveChanged = [this](bool active) { dragActive.push_back(active); };
    }
    QWidget *surface() const
    {
        // The cast is unchecked: it relies on the manager's content view being a
        // WidgetPlaceholderView.
        return static_cast<WidgetPlaceholderView *>(manager->contentView())->surface();
    }
    // Press on the pill and move the pointer to a global point in steps, as a hand would.
    void pressAndMoveTo(QPoint global)
    {
        QWidget *s = surface();
        // A failing QVERIFY in a helper returns from the helper alone; the test is marked failed
        // but runs on.
        QVERIFY(QTest::qWaitForWindowExposed(manager->panel()));
        const QPoint start = s->rect().center();
        QTest::mousePress(s, Qt::LeftButton, {}, start);
        // Mapped once, before the first move, so the steps assume that the pill stays in place
        // during the drag. The eighth step is the full distance and lands on the target.
        const QPoint target = s->mapFromGlobal(global);
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(s, start + (target - start) * i / 8);
    }
    void release(QPoint global) { QTest::mouseRelease(surface(), Qt::LeftButton, {}, surface()->mapFromGlobal(global)); }
};

// A drag's overlay over a display of 640 × 400, shown or not as the session stands, alone in
// a window; the change is the session's.
motion_check::Scene overlayScene(bool shown, const std::function<void(FloatingWidgetDragSession &)> &change)
{
    // Serves as both the display's frame and the area for placing the widget, so nothing is
    // reserved at an edge.
    const QRectF frame(0, 0, 640, 400);
    auto session = std::make_shared<FloatingWidgetDragSession>(FloatingWidgetDragGeometry{frame, frame}, Edge::Bottom,
                                                               QPointF(320, 300));
    // Set before the overlay exists, so the change that the scene makes later is the first one the
    // overlay goes through.
    session->setShown(shown);
    auto *overlay = new FloatingWidgetDragOverlay(*session, QRect(0, 0, 640, 400), QPixmap(), false);
    overlay->setFixedSize(640, 400);
    motion_check::Scene scene;
    // The overlay refers to the session without owning it; the scene keeps it alive.
    scene.keep = session;
    scene.root = motion_check::window(overlay, {680, 440});
    scene.moves = overlay;
    FloatingWidgetDragSession *s = session.get();
    // The change is captured by copy, since the parameter is a reference that may be gone when the
    // scene runs. The raw session pointer holds as long as scene.keep does.
    scene.change = [s, change] { change(*s); };
    return scene;
}

// The expected motion of the overlay, one row per change: what sets it off, its curve and length,
// and what becomes of it under reduced motion. The rows hold functions that build a scene, so a
// new session is made whenever one is called.
const QList<motion_check::Row> &dragOverlayMotion()
{
    using motion_check::Row;
    // The rectangles in the last row are 80 × 80 squares centred on the pointer before and after
    // the jump: (320, 300) gives a corner at (280, 260), and (20, 200) gives (-20, 160).
    static const QList<Row> table{
        {"drag overlay", "the drag begins", QHAnimation::timingCurve(QHTimingCurve{0.42, 0, 1, 1}, 0.12),
         "the dimming, the capsules and the token, fading in", QHReducedMotion::Fade,
         [] { return overlayScene(false, [](FloatingWidgetDragSession &s) { s.setShown(true); }); }},
        {"drag overlay", "the drag ends", QHMotion::easeOut200(), "the whole overlay, fading out", QHReducedMotion::Fade,
         [] { return overlayScene(true, [](FloatingWidgetDragSession &s) { s.setShown(false); }); }},
        {"drag overlay", "the widget is dropped", QHAnimation::timingCurve(QHTimingCurve{0.2, 0.9, 0.3, 1}, 0.3),
         "the token, gliding to the edge's anchor", QHReducedMotion::Fade,
         [] { return overlayScene(true, [](FloatingWidgetDragSession &s) { s.drop(); }); }},
        // Brightness only under reduce motion: the capsule is not enlarged, and the change keeps its curve.
        {"drag overlay", "the pointer nears the left edge", QHAnimation::timingCurve(QHMotion::easeInOut, 0.15),
         "the two capsules, one brightening and growing, the other back", QHReducedMotion::Keep,
         [] { return overlayScene(true, [](FloatingWidgetDragSession &s) { s.moveTo(QPointF(20, 200)); }); },
         std::nullopt,
         // The token follows the pointer at once, from where it was to where it is.
         {QRect(280, 260, 80, 80), QRect(-20, 160, 80, 80)}},
    };
    return table;
}

} // namespace

class tst_FloatingWidgetDrag : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { motion_check::addRows(dragOverlayMotion()); }
    void motion()
    {
        QFETCH(int, row);
        // An empty text means the motion is as the row says; otherwise the text becomes the
        // failure message.
        const QString fault = motion_check::check(dragOverlayMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void geometry()
    {
        const FloatingWidgetDragGeometry g{QRectF(0, 0, 1440, 900), QRectF(0, 70, 1440, 805)};
        // Measured down from the top: the area ends at 900 - 70 = 830, and the target's lower end,
        // 734 + 86 = 820, is 10 above that. Its middle, 658 + 62 = 720, is the display's.
        QCOMPARE(g.targetRect(Edge::Bottom), QRectF(658, 734, 124, 86));
        // Anchors measure y up from the bottom: 70 + 805 / 2 = 472.5 is the middle of the area, 18
        // points in from the side. The bottom anchor is at 70 + 23 = 93, and the right one at 1440
        // - 18 = 1422.
        QCOMPARE(g.anchor(Edge::Left), QPointF(18, 472.5));
        QCOMPARE(g.anchor(Edge::Bottom), QPointF(720, 93));
        QCOMPARE(g.anchor(Edge::Right), QPointF(1422, 472.5));
    }

    void nearestEdge_data()
    {
        QTest::addColumn<QRectF>("placement");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<Edge>("current");
        QTest::addColumn<Edge>("nearest");
        const QRectF p(0, 70, 1440, 805);
        // About 291 points from the left anchor (18, 472.5) and about 520 from the bottom one
        // (720, 93), so the left wins although the bottom is current.
        QTest::newRow("towards the left") << p << QPointF(300, 400) << Edge::Bottom << Edge::Left;
        QTest::newRow("stays near the bottom") << p << QPointF(720, 200) << Edge::Bottom << Edge::Bottom;
        QTest::newRow("right") << p << QPointF(1400, 500) << Edge::Left << Edge::Right;
        // Square frame: anchors left (18, 50), bottom (50, 23), right (82, 50).
        const QRectF square(0, 0, 100, 100);
        // Both anchors are 16 across and 13.5 up or down from the point, an exact tie. The current
        // edge wins it here; in the row below the current edge is not among the tied ones, so the
        // bottom does.
        QTest::newRow("tie with the current edge keeps it") << square << QPointF(34, 36.5) << Edge::Left << Edge::Left;
        // (34, 36.5) is equally far from left (18, 50) and bottom (50, 23); right is farther.
        QTest::newRow("left-bottom tie prefers bottom") << square << QPointF(34, 36.5) << Edge::Right << Edge::Bottom;
    }
    void nearestEdge()
    {
        QFETCH(QRectF, placement);
        QFETCH(QPointF, point);
        QFETCH(Edge, current);
        QFETCH(Edge, nearest);
        const FloatingWidgetDragGeometry g{placement, placement};
        QCOMPARE(g.nearestEdge(point, current), nearest);
    }

    void dragToTheLeftStoresTheEdgeAfterTheDrop()
    {
        Fixture f;
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect s = screen->geometry();
        // Under the threshold: no drag.
        QWidget *surface = f.surface();
        QVERIFY(QTest::qWaitForWindowExposed(f.manager->panel()));
        const QPoint c = surface->rect().center();
        QTest::mousePress(surface, Qt::LeftButton, {}, c);
        // This offset and the next one both add up to 6 along the axes, but this one is about 4.2
        // long in a straight line and the next is 6, so the straight distance decides whether a
        // drag starts.
        QTest::mouseMove(surface, c + QPoint(3, -3));
        QVERIFY(!f.manager->dragSession());
        QTest::mouseMove(surface, c + QPoint(0, -6));
        QVERIFY(f.manager->dragSession());
        QVERIFY(f.manager->state().isDragging());
        // Having begun a drag, the user needs no more hints about it.
        QCOMPARE(f.manager->state().dragHintsRemaining, 0);
        QCOMPARE(f.dragActive, std::vector<bool>{true});
        // To the left edge's middle and let go.
        const QPoint left(s.left() + 30, s.center().y());
        // Six even steps along a line, mapped afresh each time; the last one lands on the target.
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(surface, surface->mapFromGlobal(surface->mapToGlobal(c) + (left - surface->mapToGlobal(c)) * i / 6));
        QCOMPARE(f.manager->dragSession()->nearest(), Edge::Left);
        f.release(left);
        QCOMPARE(f.manager->dragSession()->phase(), FloatingWidgetDragSession::Phase::dropping);
        // The drag counts as over at the release, before the token has landed and before the edge
        // is stored.
        QCOMPARE(f.dragActive, (std::vector<bool>{true, false}));
        // Nothing is stored before 0.3 s; a new drag is refused meanwhile.
        f.clock.advance(299ms);
        QVERIFY(!f.defaults.storedString(FloatingWidgetManager::edgeKey, QStringLiteral("test")));
        // The session is still dropping, so this must neither replace it nor report another start:
        // the history stays at two entries.
        f.manager->beginDrag(left);
        QCOMPARE(f.dragActive.size(), std::size_t(2));
        // Completes the 300 ms: now the edge is stored and taken over, and the state no longer
        // says dragging, while the session lives on for the fade.
        f.clock.advance(1ms);
        QCOMPARE(f.defaults.storedString(FloatingWidgetManager::edgeKey, QStringLiteral("test")), QStringLiteral("left"));
        QCOMPARE(f.manager->edge(), Edge::Left);
        QVERIFY(!f.manager->state().isDragging());
        QVERIFY(f.manager->dragSession()); // until the end's 0.2 s
        // Created here so that it records just the refreshes of the drag's end; the last of them
        // must carry the reason checked below.
        QSignalSpy refreshed(f.manager.get(), &FloatingWidgetManager::visibilityRefreshed);
        f.clock.advance(200ms);
        QVERIFY(!f.manager->dragSession());
        QCOMPARE(refreshed.last().at(0).toString(), QStringLiteral("drag ended"));
        // A second drop does nothing.
        f.manager->dropDrag(left);
        QCOMPARE(f.dragActive.size(), std::size_t(2));
    }

    // The ways a drag can end without moving the widget. Each name selects a branch of the test,
    // and the same checks follow for all of them.
    void cancelledDragsKeepTheEdge_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("dictation") << QStringLiteral("dictation");
        QTest::newRow("broken grab") << QStringLiteral("grab");
        QTest::newRow("drop on the same edge") << QStringLiteral("same edge");
        // Its overlay and edges stood on a screen that may be gone.
        QTest::newRow("a screen unplugged") << QStringLiteral("screen");
    }
    void cancelledDragsKeepTheEdge()
    {
        QFETCH(QString, by);
        Fixture f;
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        const QPoint right(s.right() - 30, s.center().y());
        // The other cases go to the right edge, so that an edge stored by mistake would differ
        // from the bottom one the widget starts on.
        f.pressAndMoveTo(by == QStringLiteral("same edge") ? QPoint(s.center().x(), s.bottom() - 40) : right);
        QVERIFY(f.manager->dragSession());
        if (by == QStringLiteral("escape")) {
            f.manager->cancelDrag(); // what the hotkey manager's Escape interception calls
        } else if (by == QStringLiteral("dictation")) {
            f.controller.publish(DictationPhase::Recording);
            // The phase reaches the manager through the event loop, hence the wait; the clock
            // stands still, so the cancelling phase cannot run out meanwhile.
            QTRY_VERIFY(f.manager->dragSession()->phase() == FloatingWidgetDragSession::Phase::cancelling);
        } else if (by == QStringLiteral("screen")) {
            // Emits the application's signal by hand. The screen itself stays, so the test can go
            // on.
            Q_EMIT qGuiApp->screenRemoved(QGuiApplication::primaryScreen());
        } else if (by == QStringLiteral("grab")) {
            // The pill goes away under the pressed button, on purpose: what breaks the grab.
            const sentinel::Allowance allow("the test hides the pressed pill to break the drag's grab");
            f.surface()->hide();
        } else {
            f.release(QPoint(s.center().x(), s.bottom() - 40));
            // A drop on the current edge goes through the whole 0.3 s like another; the 200 ms
            // further down then end it.
            f.clock.advance(300ms);
        }
        QCOMPARE(f.dragActive, (std::vector<bool>{true, false}));
        f.clock.advance(200ms);
        QVERIFY(!f.manager->dragSession());
        QCOMPARE(f.manager->edge(), Edge::Bottom);
        // Even the drop on the bottom edge writes nothing, since the edge did not change.
        QVERIFY(!f.defaults.storedString(FloatingWidgetManager::edgeKey, QStringLiteral("test")));
        // Moves and drops after the end change nothing.
        f.manager->updateDrag(right);
        f.manager->dropDrag(right);
        // Longer than the drop and the end together, so a timer started by the two calls above
        // would have fired.
        f.clock.advance(1s);
        QCOMPARE(f.manager->edge(), Edge::Bottom);
    }

    // The overlay fades in, the nearest capsule changes over 0.15 s, the token glides from where
    // the pointer let go to the edge, and the overlay fades out as the drag ends.
    void overlayMotion()
    {
        Fixture f;
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        const QPoint left(s.left() + 30, s.center().y());
        f.pressAndMoveTo(left);
        const FloatingWidgetDragOverlay *overlay = f.manager->dragOverlay();
        QVERIFY(overlay);
        // The moves are done but the clock has not advanced, so the fade and the capsule's change
        // are both still at their start.
        QCOMPARE(overlay->opacity(), 0.0);
        QCOMPARE(overlay->nearness(Edge::Left), 0.0);
        // Half of the 0.12 s fade and 0.4 of the capsule's 0.15 s, so both must lie strictly
        // between their ends. The next 90 ms bring the total to 150 and finish both.
        f.clock.advance(60ms);
        QTRY_VERIFY(overlay->opacity() > 0);
        QVERIFY(overlay->opacity() < 1);
        QVERIFY(overlay->nearness(Edge::Left) > 0 && overlay->nearness(Edge::Left) < 1);
        f.clock.advance(90ms);
        QTRY_COMPARE(overlay->opacity(), 1.0);
        QTRY_COMPARE(overlay->nearness(Edge::Left), 1.0);
        QCOMPARE(overlay->nearness(Edge::Bottom), 0.0);

        f.release(left);
        const FloatingWidgetDragSession *session = f.manager->dragSession();
        // The session already names the goal in tokenPosition(), while the overlay's own
        // tokenPosition() is where the token is drawn, which starts at the cursor.
        const QPointF from = session->cursor();
        const QPointF to = session->tokenPosition();
        QVERIFY(to != from);
        QCOMPARE(overlay->tokenPosition(), from);
        // Half of the 0.3 s glide: the token has left its start and not yet arrived.
        f.clock.advance(150ms);
        QTRY_VERIFY(overlay->tokenPosition() != from);
        QVERIFY(overlay->tokenPosition() != to);
        f.clock.advance(150ms); // the drop lands and the end begins
        QTRY_COMPARE(overlay->tokenPosition(), to);
        // Half of the 0.2 s fade-out. The overlay must still exist here, as it goes with the
        // session at the end of it.
        f.clock.advance(100ms);
        QTRY_VERIFY(overlay->opacity() < 1);
        QVERIFY(overlay->opacity() > 0);
    }

    void refusedWhileDictating()
    {
        Fixture f;
        f.controller.publish(DictationPhase::Recording);
        // The panel must be visible first, since the gesture below is made on its pill.
        QTRY_VERIFY(f.manager->panel()->isVisible());
        QTest::qWait(10); // the activity's change reaches the manager
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        // The same gesture starts a drag in the other tests, so the recording phase is what
        // refuses it here.
        f.pressAndMoveTo(QPoint(s.left() + 30, s.center().y()));
        QVERIFY(!f.manager->dragSession());
        // Not even a start followed by an end is reported for a refused drag.
        QVERIFY(f.dragActive.empty());
    }

    // The token under the pointer draws the app's waveform glyph, as every "waveform" symbol
    // does, and casts a soft shadow that fades out below it rather than ending in a hard rim.
    void tokenDrawsTheWaveformGlyphOverASoftShadow()
    {
        const QRectF frame(0, 0, 640, 400);
        FloatingWidgetDragSession session(FloatingWidgetDragGeometry{frame, frame}, Edge::Bottom, QPointF(200, 150));
        // Shown before the overlay is built, so it is drawn at full strength with no fade to wait
        // for.
        session.setShown(true);
        FloatingWidgetDragOverlay overlay(session, QRect(0, 0, 640, 400), QPixmap(), false);
        overlay.setFixedSize(640, 400);
        QImage drawn(640, 400, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        overlay.render(&drawn);
        const QPoint token(200, 150);

        // Taken 90 points above the token, clear of its shadow. The overlay dims what lies under
        // it, so the shadow is compared with this sample and not with white.
        const int backdrop = qGray(drawn.pixel(200, 60));
        // 4 points past the bottom of the shadow's disc (radius 15, 2 down): still shaded.
        QVERIFY2(qGray(drawn.pixel(token + QPoint(0, 21))) < backdrop - 5,
                 qPrintable(QStringLiteral("%1 against %2").arg(qGray(drawn.pixel(token + QPoint(0, 21)))).arg(backdrop)));
        // Far enough below the token, the shadow has faded out completely, give or take one grey
        // level.
        QVERIFY(qAbs(qGray(drawn.pixel(token + QPoint(0, 50))) - backdrop) <= 1);

        const std::optional<QHIconName> glyph = QHSystemSymbols::icon(QStringLiteral("waveform"));
        QVERIFY(glyph);
        QImage expected(640, 400, QImage::Format_ARGB32_Premultiplied);
        // On a transparent ground the alpha tells which pixels belong to the glyph.
        expected.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            QRectF mark(0, 0, FloatingWidgetDragOverlay::tokenGlyphSize, FloatingWidgetDragOverlay::tokenGlyphSize);
            mark.moveCenter(token);
            QHIcon::paint(painter, mark, *glyph, Qt::white,
                          {FloatingWidgetDragOverlay::tokenGlyphSize, FloatingWidgetDragOverlay::tokenGlyphStroke, false});
        }
        int ink = 0;
        int mismatches = 0;
        for (int y = token.y() - 9; y <= token.y() + 9; ++y) {
            for (int x = token.x() - 9; x <= token.x() + 9; ++x) {
                // The glyph is white on a darker token, so a pixel that is mostly covered in the
                // expected image must be light in the drawn one. The loops cover 19 × 19 pixels
                // around the token's centre.
                const bool wanted = qAlpha(expected.pixel(x, y)) > 128;
                ink += wanted ? 1 : 0;
                mismatches += wanted != (qGray(drawn.pixel(x, y)) > 128) ? 1 : 0;
            }
        }
        // Guards the comparison: an empty glyph against a plain token would otherwise match
        // without proving anything.
        QVERIFY(ink > 20);
        QVERIFY2(mismatches <= 4, qPrintable(QStringLiteral("%1 of %2 glyph pixels differ").arg(mismatches).arg(ink)));
    }

    // The overlay only draws what the pill's drag does: a reader finds no window, name or part
    // of it while it shows.
    void overlayIsHiddenFromReaders()
    {
        Fixture f;
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        f.pressAndMoveTo(QPoint(s.left() + 30, s.center().y()));
        FloatingWidgetDragOverlay *overlay = f.manager->dragOverlay();
        QVERIFY(overlay);
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(overlay);
        QVERIFY(read);
        // An interface does exist for the widget, so it has to declare itself invisible, without a
        // name and without children.
        QVERIFY(read->state().invisible);
        QVERIFY(read->text(QAccessible::Name).isEmpty());
        QCOMPARE(read->childCount(), 0);
        // Ends the gesture, so that no button stays pressed when the fixture goes.
        f.release(QPoint(s.left() + 30, s.center().y()));
    }

    void withoutCompositorTheOverlayShowsTheDisplayAsItWas()
    {
        // With a compositor the display shows through the overlay; without one the overlay paints
        // a grabbed picture of the display, so hasBackground() is the opposite of the flag.
        for (bool compositor : {true, false}) {
            Fixture f(compositor);
            const QRect s = QGuiApplication::primaryScreen()->geometry();
            f.pressAndMoveTo(QPoint(s.left() + 30, s.center().y()));
            QVERIFY(f.manager->dragOverlay());
            QCOMPARE(f.manager->dragOverlay()->hasBackground(), !compositor);
            // The overlay spans the whole display, not just the area left free by panels.
            QCOMPARE(f.manager->dragOverlay()->geometry(), s);
            // Lying over the pill, the overlay must let mouse events pass, or the drag would lose
            // its moves and its release.
            QVERIFY(f.manager->dragOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
            f.release(QPoint(s.left() + 30, s.center().y()));
        }
    }
};

// Creates a QApplication: the tests need widgets, a screen and an event loop.
QTEST_MAIN(tst_FloatingWidgetDrag)
#include "tst_FloatingWidgetDrag.moc"
