/*
 * Checks how pointer input, hit tests and accessibility actions turn into calls on a
 * WidgetInteractionHandlers set. A Recorder supplies handlers that log each call as a line of
 * text, and most tests compare that log with the lines they expect. The gesture tests drive
 * WidgetPointerGesture directly with points and no window, while the others put a
 * WidgetInteractionView into a window and send it events, queries or actions. A table-driven test
 * takes its rows from the method of the same name ending in _data, which QTest runs first.
 */
#include "ui/widget/control/WidgetInteraction.h"

#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <utility>

using namespace qh::widget;

// QTest stores table cells by meta type, so the enum must be declared to it before it serves as a
// column. The macro has to stand at global scope.
Q_DECLARE_METATYPE(WidgetEdge)

namespace {

// Records every request as one line.
struct Recorder {
    // Tests clear this list between steps. The handlers reach it through the recorder, so they go
    // on logging to it without being set again.
    QStringList calls;
    // Each lambda holds a pointer to this recorder, so the recorder must stay in place for as long
    // as the handlers may be called.
    WidgetInteractionHandlers handlers()
    {
        WidgetInteractionHandlers h;
        h.onHover = [this](bool on) { calls << QStringLiteral("hover %1").arg(on); };
        h.onClick = [this] { calls << QStringLiteral("click"); };
        // A double is formatted without trailing zeros, so the point (3, 4) gives "began 3,4" and
        // the expected lines can use plain whole numbers.
        h.onDragBegan = [this](QPointF p) { calls << QStringLiteral("began %1,%2").arg(p.x()).arg(p.y()); };
        h.onDragMoved = [this](QPointF p) { calls << QStringLiteral("moved %1,%2").arg(p.x()).arg(p.y()); };
        h.onDrop = [this](QPointF p) { calls << QStringLiteral("drop %1,%2").arg(p.x()).arg(p.y()); };
        h.showMenu = [this](QPointF p) { calls << QStringLiteral("menu %1,%2").arg(p.x()).arg(p.y()); };
        h.onMove = [this](WidgetEdge e) { calls << QStringLiteral("move ") + rawValue(e); };
        h.onDragCancelled = [this] { calls << QStringLiteral("cancelled"); };
        return h;
    }
};

} // namespace

class tst_WidgetInteraction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // All rows start from a press at (0, 0). The threshold is 5 points in a straight line and
    // counts as reached at exactly 5.
    void gesture_data()
    {
        QTest::addColumn<QList<QPointF>>("moves");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("4.9 points is still a click") << QList<QPointF>{{4.9, 0}} << QStringList{"click"};
        // Neither axis reaches 5 here, but the distance does: the root of 9 + 16 is 5. The release
        // reports a drop at the same point and no click.
        QTest::newRow("5 points is a drag, its release a drop")
            << QList<QPointF>{{3, 4}} << QStringList{"began 3,4", "drop 3,4"};
        // (1, 1) is about 1.4 from the press and reports nothing. (0, 6) crosses the threshold and
        // reports "began" alone, without a "moved" for the same event.
        QTest::newRow("began only on the crossing event, then moved")
            << QList<QPointF>{{1, 1}, {0, 6}, {0, 9}} << QStringList{"began 0,6", "moved 0,9", "drop 0,9"};
        // The distance matters only until the drag begins: at (1, 0), one point from the press,
        // the gesture still reports a move and then a drop.
        QTest::newRow("wandering back under the threshold stays a drag")
            << QList<QPointF>{{6, 0}, {1, 0}} << QStringList{"began 6,0", "moved 1,0", "drop 1,0"};
    }
    void gesture()
    {
        QFETCH(QList<QPointF>, moves);
        QFETCH(QStringList, calls);
        Recorder recorder;
        const auto handlers = recorder.handlers();
        WidgetPointerGesture gesture;
        gesture.press(QPointF(0, 0));
        for (QPointF p : moves)
            gesture.drag(p, handlers);
        // The release comes at the last dragged point, so a row needs at least one move.
        gesture.release(moves.last(), handlers);
        QCOMPARE(recorder.calls, calls);
        QCOMPARE(gesture.phase(), WidgetPointerGesture::Phase::Idle);
    }

    // Without a press first, none of the three calls may reach a handler. That includes abandon,
    // which has no drag to cancel here.
    void idleGestureIgnoresDragsAndReleases()
    {
        Recorder recorder;
        const auto handlers = recorder.handlers();
        WidgetPointerGesture gesture;
        gesture.drag(QPointF(50, 50), handlers);
        gesture.release(QPointF(50, 50), handlers);
        gesture.abandon(handlers);
        QVERIFY(recorder.calls.isEmpty());
    }

    // The gesture must return to Idle before it calls out, so that a handler which looks at it or
    // starts a new press finds the old one finished.
    void phaseIsIdleWhenHandlersRun()
    {
        WidgetPointerGesture gesture;
        WidgetInteractionHandlers handlers;
        // Starts as a value other than Idle, so the test fails if onDrop is not called at all.
        WidgetPointerGesture::Phase seen = WidgetPointerGesture::Phase::Pressed;
        handlers.onDrop = [&](QPointF) { seen = gesture.phase(); };
        gesture.press({});
        // Ten points is past the threshold, so a drag begins here although onDragBegan was left
        // unset; the gesture has to cope with that.
        gesture.drag(QPointF(10, 0), handlers);
        gesture.release(QPointF(10, 0), handlers);
        QCOMPARE(seen, WidgetPointerGesture::Phase::Idle);
    }

    // Real mouse events on a shown view: global positions, menu gestures, lost releases.
    void mouseEvents()
    {
        QWidget window;
        window.resize(200, 100);
        window.move(300, 200);
        auto *view = new WidgetInteractionView(&window);
        view->setGeometry(20, 30, 100, 30);
        Recorder recorder;
        view->setHandlers(recorder.handlers());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read after the window is exposed, because a window manager may place it elsewhere than
        // asked. The handlers report global positions, so the expected lines are built from this
        // point.
        const QPoint global = view->mapToGlobal(QPoint(10, 10));

        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 10));
        // The log is filtered because hover lines may stand between the others.
        QCOMPARE(recorder.calls.filter(QStringLiteral("click")).size(), 1);
        recorder.calls.clear();

        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
        // The press is at x 10, so this move covers 10 points and begins the drag. The next, at 15
        // points, is reported as moved, and the release drops there.
        QTest::mouseMove(view, QPoint(20, 10));
        QTest::mouseMove(view, QPoint(25, 10));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(25, 10));
        QCOMPARE(recorder.calls.filter(QRegularExpression(QStringLiteral("^(began|moved|drop)"))),
                 (QStringList{QStringLiteral("began %1,%2").arg(global.x() + 10).arg(global.y()),
                              QStringLiteral("moved %1,%2").arg(global.x() + 15).arg(global.y()),
                              QStringLiteral("drop %1,%2").arg(global.x() + 15).arg(global.y())}));
        recorder.calls.clear();

        // Control-click opens the menu and never becomes a click.
        QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
        // Each of the two clicks must add one menu line at the pressed point. A click line would
        // also pass the filter and break the comparison.
        QTest::mouseClick(view, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(recorder.calls.filter(QRegularExpression(QStringLiteral("^(menu|click)"))),
                 (QStringList{QStringLiteral("menu %1,%2").arg(global.x()).arg(global.y()),
                              QStringLiteral("menu %1,%2").arg(global.x()).arg(global.y())}));
        QCOMPARE(view->gesture().phase(), WidgetPointerGesture::Phase::Idle);
        recorder.calls.clear();

        // A drag whose release never comes: the next move without the button cancels it.
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(view, QPoint(30, 10));
        // Built by hand because it must report no button held while the gesture is still dragging:
        // the move before it went 20 points from the press.
        QMouseEvent stray(QEvent::MouseMove, QPointF(40, 10), view->mapToGlobal(QPointF(40, 10)), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(view, &stray);
        QVERIFY(recorder.calls.contains(QStringLiteral("cancelled")));
        QCOMPARE(view->gesture().phase(), WidgetPointerGesture::Phase::Idle);
    }

    void scratchpadOverlap_data()
    {
        // Points are in the view's own coordinates, with y growing downward. An overlap of 20
        // gives up the last 20 points of the long side: x beyond 80 on the bottom edge, y beyond
        // 80 on the side edges. So (90, 20) and (20, 85) pass through, while (75, 20) and (20, 70)
        // are hit.
        QTest::addColumn<WidgetEdge>("edge");
        QTest::addColumn<double>("overlap");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("hit");
        // The view is 100 by 40 on the bottom edge, 40 by 100 on the side edges.
        QTest::newRow("bottom: 10 from the right end passes") << WidgetEdge::Bottom << 20.0 << QPointF(90, 20) << false;
        QTest::newRow("bottom: 25 from the right end is hit") << WidgetEdge::Bottom << 20.0 << QPointF(75, 20) << true;
        QTest::newRow("left: within 20 of the lower end passes") << WidgetEdge::Left << 20.0 << QPointF(20, 85) << false;
        QTest::newRow("right: above the button is hit") << WidgetEdge::Right << 20.0 << QPointF(20, 70) << true;
        QTest::newRow("no overlap: all of it is hit") << WidgetEdge::Bottom << 0.0 << QPointF(99, 20) << true;
    }
    void scratchpadOverlap()
    {
        QFETCH(WidgetEdge, edge);
        QFETCH(double, overlap);
        QFETCH(QPointF, point);
        QFETCH(bool, hit);
        QWidget window;
        window.resize(200, 200);
        // Created before the view and given the same area, so it is stacked underneath and is what
        // childAt must find where the view lets a point through.
        auto *below = new QWidget(&window); // the scratchpad button's place
        auto *view = new WidgetInteractionView(&window);
        const QRect area = isVertical(edge) ? QRect(0, 0, 40, 100) : QRect(0, 0, 100, 40);
        below->setGeometry(area);
        view->setGeometry(area);
        view->setEdge(edge);
        view->setScratchpadOverlap(overlap);
        QCOMPARE(view->isHit(point), hit);
        // Qt's own hit testing agrees, so the click reaches the widget below.
        QCOMPARE(window.childAt(point.toPoint()), hit ? static_cast<QWidget *>(view) : below);
    }

    void accessibility_data()
    {
        // The edge the view is on is left out of its own list. The other edges keep the order
        // bottom, left, right, and "Show Menu" comes last.
        QTest::addColumn<WidgetEdge>("edge");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("bottom") << WidgetEdge::Bottom << QStringList{"Move to Left Edge", "Move to Right Edge", "Show Menu"};
        QTest::newRow("left") << WidgetEdge::Left << QStringList{"Move to Bottom", "Move to Right Edge", "Show Menu"};
        QTest::newRow("right") << WidgetEdge::Right << QStringList{"Move to Bottom", "Move to Left Edge", "Show Menu"};
    }
    void accessibility()
    {
        QFETCH(WidgetEdge, edge);
        QFETCH(QStringList, actions);
        QWidget window;
        auto *view = new WidgetInteractionView(&window);
        view->setGeometry(0, 0, 100, 30);
        view->setLabel(QStringLiteral("Start recording"));
        view->setEdge(edge);
        Recorder recorder;
        view->setHandlers(recorder.handlers());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Start recording"));
        QAccessibleActionInterface *actionsIface = iface->actionInterface();
        QVERIFY(actionsIface);
        // Leaves out the first action name and compares the rest, order included. Pressing is
        // tried separately below.
        QCOMPARE(actionsIface->actionNames().mid(1), actions);

        // "Show Menu" fails before the view's window exists and calls nothing.
        QVERIFY(!view->performCustomAction(QStringLiteral("Show Menu")));
        QVERIFY(recorder.calls.isEmpty());
        actionsIface->doAction(QAccessibleActionInterface::pressAction());
        // The first action is "Move to Left Edge" for a view on the bottom and "Move to Bottom"
        // for one on either side, hence the two expected lines.
        actionsIface->doAction(actions.first());
        QCOMPARE(recorder.calls, (QStringList{QStringLiteral("click"),
                                              QStringLiteral("move ") + (edge == WidgetEdge::Bottom ? "left" : "bottom")}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(view->performCustomAction(QStringLiteral("Show Menu")));
        // The centre is taken in floating point: for 100 by 30 it is (50, 15), where the integer
        // QRect::center() would give (49, 14).
        const QPointF centre = view->mapToGlobal(QRectF(view->rect()).center());
        QCOMPARE(recorder.calls.last(), QStringLiteral("menu %1,%2").arg(centre.x()).arg(centre.y()));
    }

    // The pill sets its surface's label at each state it is shown; a reader, which keeps the name
    // it read, is told of a new label ("Start recording" to "Show Notepad") once, of the same none.
    void labelChangeIsToldOnce()
    {
        qh::test::AccessibilityEvents events;
        QWidget window;
        auto *view = new WidgetInteractionView(&window);
        view->setGeometry(0, 0, 100, 30);
        view->setLabel(QStringLiteral("Start recording"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The steps share one view, so each starts from the label the last one left. The second
        // sets the label already there and must announce nothing.
        for (const auto &[label, told] : {std::pair{QStringLiteral("Show Notepad"), 1}, std::pair{QStringLiteral("Show Notepad"), 0},
                                          std::pair{QStringLiteral("Start recording"), 1}}) {
            // Drops earlier events, so the count below covers a single setLabel call.
            events.clear();
            view->setLabel(label);
            QCOMPARE(events.objects(QAccessible::NameChanged).count(view), told);
            QCOMPARE(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name), label);
        }
    }
};

QTEST_MAIN(tst_WidgetInteraction)
#include "tst_WidgetInteraction.moc"
