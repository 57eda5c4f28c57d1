/*
 * Drives the window manager through window drags and tab detaching, with the pointer, stacking
 * order and clock supplied by fakes. A pointer position is set first, then delivered to the drag
 * state, which moves the dragged window and marks or clears a merge candidate on the window
 * beneath. Rectangles are y-up, so QRectF's bottom() is the edge seen at the top of the screen.
 */
#include "ui/scratchpad/windows/ScratchpadPanel.h"

#include "ScratchpadWindowsFakes.h"

#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

// Two windows: the target at (100, 100, 500, 420) with `targetTabs` tabs (its strip is y 480–520),
// the dragged one elsewhere with `draggedTabs`.
struct TwoWindows : Windows {
    ScratchpadWindowController *target = nullptr;
    ScratchpadWindowController *dragged = nullptr;

    // The second call makes another window because the first is already visible. Each window
    // starts with one tab, so both loops count from 1.
    TwoWindows(int targetTabs, int draggedTabs)
    {
        manager->showWindows(std::nullopt);
        manager->showWindows(std::nullopt);
        target = window(0);
        dragged = window(1);
        for (int i = 1; i < targetTabs; ++i)
            target->model().openSession(std::nullopt);
        for (int i = 1; i < draggedTabs; ++i)
            dragged->model().openSession(std::nullopt);
        target->setFrame(QRectF(100, 100, 500, 420));
        dragged->setFrame(QRectF(800, 100, 500, 420));
    }
};

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Every test builds its own fixture, so no window or drag carries over.
class tst_ScratchpadWindowDrag : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mergeTarget_data()
    {
        QTest::addColumn<int>("targetTabs");
        QTest::addColumn<int>("draggedTabs");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("merges");
        QTest::newRow("3 + 2 in the strip") << 3 << 2 << QPointF(300, 500) << true;
        // A window holds at most five tabs: 3 + 2 just fits, 4 + 2 would make six.
        QTest::newRow("4 + 2 is too many") << 4 << 2 << QPointF(300, 500) << false;
        QTest::newRow("the body, not the strip") << 1 << 1 << QPointF(300, 300) << false;
        // The strip is half open: y = 480 belongs to it, y = 520 does not.
        QTest::newRow("strip's lower edge") << 1 << 1 << QPointF(300, 480) << true;
        QTest::newRow("top edge is outside") << 1 << 1 << QPointF(300, 520) << false;
        QTest::newRow("over no window") << 1 << 1 << QPointF(50, 50) << false;
    }
    void mergeTarget()
    {
        QFETCH(int, targetTabs);
        QFETCH(int, draggedTabs);
        QFETCH(QPointF, point);
        QFETCH(bool, merges);
        TwoWindows w(targetTabs, draggedTabs);
        QCOMPARE(w.manager->mergeTarget(w.dragged, point), merges ? w.target : nullptr);
        // mergeTarget only answers the question; dragMoved is what records the candidate on the
        // target's model.
        w.manager->dragMoved(w.dragged, point);
        QCOMPARE(w.target->model().mergeCandidate().has_value(), merges);
    }

    void onlyTheFrontmostOfOverlappingWindowsDecides()
    {
        TwoWindows w(1, 1);
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *front = w.window(2);
        // Its body (below its own strip at 520–560) covers the target's strip.
        front->setFrame(QRectF(100, 0, 500, 560));
        const QPointF p(300, 500);
        // The list runs from front to back. The point is in the front window's body, and that ends
        // the search although the target's strip lies beneath.
        w.system.stacking = {quint64(front->panel().winId()), quint64(w.target->panel().winId())};
        QVERIFY(!w.manager->mergeTarget(w.dragged, p));
        w.system.stacking = {quint64(w.target->panel().winId()), quint64(front->panel().winId())};
        QCOMPARE(w.manager->mergeTarget(w.dragged, p), w.target);
        // No stacking list: nothing merges.
        w.system.stacking.clear();
        QVERIFY(!w.manager->mergeTarget(w.dragged, p));
    }

    void droppingOnTheStripMovesEveryTab()
    {
        TwoWindows w(2, 2);
        const QList<ScratchpadSession *> own = w.target->model().sessions();
        const QList<ScratchpadSession *> moving = w.dragged->model().sessions();
        // The merge deletes the dragged window later, so its end is watched through a QPointer
        // rather than the fixture's raw pointer.
        QPointer<ScratchpadWindowController> dragged = w.dragged;
        w.manager->beginDrag(w.dragged, QPointF(10, 10));
        w.system.mouse = QPointF(300, 500);
        // False reports a move with the drag still going on, true the release that drops the
        // window.
        w.manager->dragState().deliver(false);
        // The dragged window follows the pointer with its grab offset.
        QCOMPARE(w.dragged->frame().topLeft(), QPointF(290, 90));
        // The grab is 10 in from the left and 10 down from the upper edge: 300 - 10 = 290, 500 +
        // 10 = 510, and 510 - 420 gives y = 90.
        QCOMPARE(w.dragged->frame().bottom(), 510.0);
        QCOMPARE(w.target->model().mergeCandidate(), std::optional<QString>(moving.last()->title()));
        w.manager->dragState().deliver(true);
        // The same session objects move over, appended in order after the target's own.
        QCOMPARE(w.target->model().sessions(), own + moving);
        QCOMPARE(w.target->model().activeSession(), moving.last());
        QVERIFY(!w.target->model().mergeCandidate());
        QCOMPARE(w.manager->windows(), QList<ScratchpadWindowController *>{w.target});
        QVERIFY(!w.manager->dragState().isActive());
        // Deletion needs the event loop to run, hence the retrying check.
        QTRY_VERIFY(!dragged);
    }

    void aDragEndsAfterTenSeconds()
    {
        TwoWindows w(1, 1);
        w.manager->beginDrag(w.dragged, QPointF(10, 10));
        w.system.mouse = QPointF(300, 500);
        w.manager->dragState().deliver(false);
        QVERIFY(w.target->model().mergeCandidate());
        w.clock.advance(std::chrono::seconds(10));
        QVERIFY(!w.manager->dragState().isActive());
        QVERIFY(!w.target->model().mergeCandidate());
        const QRectF where = w.dragged->frame();
        // The pointer is still over the strip, so a live drag would merge here; a release after
        // the time limit changes nothing.
        w.manager->dragState().deliver(true);
        QCOMPARE(w.manager->windows().size(), 2);
        QCOMPARE(w.dragged->frame(), where);
    }

    void detachingATab()
    {
        Windows w;
        w.manager->showWindows(std::nullopt);
        ScratchpadWindowController *source = w.window(0);
        // A lone tab is never detached.
        w.manager->detach(source->model().sessions().first()->id(), source);
        QCOMPARE(w.manager->windows().size(), 1);
        source->model().openSession(std::nullopt);
        ScratchpadSession *pulled = source->model().sessions().last();
        // Unclamped, the frame would start at x = 1300 and reach up to 878. The visible frame ends
        // at 1440 and 875, which gives x = 940 and y = 455.
        w.system.mouse = QPointF(1400, 860);
        w.manager->detach(pulled->id(), source);
        QCOMPARE(w.manager->windows().size(), 2);
        QCOMPARE(source->model().sessions().size(), 1);
        ScratchpadWindowController *window = w.window(1);
        QCOMPARE(window->model().sessions(), QList<ScratchpadSession *>{pulled});
        // 100 left of and 18 above the pointer, moved inside the visible frame.
        QCOMPARE(window->frame(), QRectF(940, 455, 500, 420));
        // Detaching also starts a drag, so the new window goes on following the pointer.
        QVERIFY(w.manager->dragState().isActive());
        // Unknown sessions do nothing.
        w.manager->detach(QUuid::createUuid(), source);
        QCOMPARE(w.manager->windows().size(), 2);
    }

    void detachedFrame_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QRectF>("expected");
        // 600 - 100 = 500 across; the upper edge is 600 + 18 = 618, so y = 618 - 420 = 198.
        QTest::newRow("room") << QPointF(600, 600) << QRectF(500, 198, 500, 420);
        QTest::newRow("near the left edge") << QPointF(20, 600) << QRectF(0, 198, 500, 420);
        QTest::newRow("near the top") << QPointF(600, 870) << QRectF(500, 455, 500, 420);
    }
    void detachedFrame()
    {
        QFETCH(QPointF, pointer);
        QFETCH(QRectF, expected);
        Windows w;
        w.manager->showWindows(std::nullopt);
        QCOMPARE(w.manager->detachedFrame(w.window(0), pointer), expected);
    }

    // A second screen to the right of the main one: the column where it begins is its own.
    void aWindowGoesOntoTheScreenThePointerIsOn_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<int>("screen");
        // QRectF::contains counts points on the edge, so by itself it would find x = 1440 in both
        // screens.
        QTest::newRow("first column of the second screen") << QPointF(1440, 600) << 1;
        QTest::newRow("inside the second screen") << QPointF(1700, 600) << 1;
        QTest::newRow("last column of the main screen") << QPointF(1439.5, 600) << 0;
        // Under both screens, the first one in the list is used.
        QTest::newRow("below every screen") << QPointF(1700, -5) << 0;
    }
    void aWindowGoesOntoTheScreenThePointerIsOn()
    {
        QFETCH(QPointF, pointer);
        QFETCH(int, screen);
        Windows w;
        w.system.screenList.append({QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1050)});
        w.manager->showWindows(std::nullopt);
        const QRectF visible = w.system.screenList.at(screen).visible;
        const QRectF detached = w.manager->detachedFrame(w.window(0), pointer);
        // The whole frame must fit, not just its corner: at pointer x = 1440 the offset alone
        // would give 1340, on the main screen.
        QVERIFY2(visible.contains(detached), qPrintable(QStringLiteral("%1,%2").arg(detached.x()).arg(detached.y())));
        const QRectF placed = w.manager->frame(w.window(0), ScratchpadPlacement::Origin::pointer(pointer));
        QVERIFY2(visible.contains(placed), qPrintable(QStringLiteral("%1,%2").arg(placed.x()).arg(placed.y())));
    }
};

QTEST_MAIN(tst_ScratchpadWindowDrag)
#include "tst_ScratchpadWindowDrag.moc"
