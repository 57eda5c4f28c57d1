/*
 * Exercises a QHPopoverCenter directly, with no windows, and compares its state right after each
 * call. A root has to be presented before submenus can open; frames registered by id then feed
 * both the hit test in contains and the choice of side. Replacing or dismissing the root, or
 * closing submenus, has to drop the frames that went with them. The last test reaches the same
 * center through a QHContextMenuRegistry, which turns a click into a root menu.
 */
#include "ui/design/overlays/QHPopoverCenter.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

// Each call makes a new id, so two results count as different roots unless a test copies one. The
// default anchor spans x 100 to 150 and y 100 to 120.
QHPopoverPresentation presentation(std::function<void()> onDismiss = {}, QRectF anchor = QRectF(100, 100, 50, 20))
{
    QHPopoverPresentation p;
    p.id = QUuid::createUuid();
    p.anchor = anchor;
    p.placement = QHPopoverPlacementMode::anchored(QHPopoverAlignment::Leading);
    p.onDismiss = std::move(onDismiss);
    return p;
}

// Two calls with the same key still differ in id. The tests rely on that: the key decides whether
// an open submenu stays, and the id shows which of the two did.
QHPopoverPresentation submenu(const QString &key)
{
    QHPopoverPresentation p = presentation();
    p.placement = QHPopoverPlacementMode::submenu();
    p.key = key;
    return p;
}

} // namespace

class tst_PopoverCenter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replacingCallsTheOldRootsOnDismissFirst()
    {
        QHPopoverCenter center;
        QStringList log;
        QHPopoverPresentation a = presentation([&] { log << QStringLiteral("a"); });
        const QUuid aId = a.id;
        center.present(a);
        center.openSubmenu(submenu("s"), 1);
        // Covers (5, 5), so the contains check below fails if this frame outlives the second
        // present.
        center.registerFrame(QRectF(0, 0, 10, 10), aId);

        // The same id again: no onDismiss, but its submenus and frames go.
        center.present(a);
        QVERIFY(log.isEmpty());
        QVERIFY(center.submenus().isEmpty());
        QVERIFY(!center.contains(QPointF(5, 5)));

        QHPopoverPresentation b = presentation();
        const QUuid bId = b.id;
        bool currentWasStillA = false;
        center.dismiss(bId); // not shown: nothing
        QCOMPARE(center.current()->id, aId);
        // The copy keeps a's id, so presenting it counts as the same root and swaps in the new
        // callback.
        QHPopoverPresentation a2 = a;
        a2.onDismiss = [&] { currentWasStillA = center.current() && center.current()->id == aId; };
        center.present(a2);
        // Replacing runs the old root's onDismiss while that root is still current, and installs b
        // afterwards. Dismissing works the other way round: it clears first, as the next test
        // checks.
        center.present(b);
        QVERIFY(currentWasStillA);
        QCOMPARE(center.current()->id, bId);
    }

    void dismissClearsBeforeOnDismissRuns()
    {
        QHPopoverCenter center;
        QHPopoverPresentation next = presentation();
        int calls = 0;
        QHPopoverPresentation a = presentation([&] {
            ++calls;
            // A failing QVERIFY returns from this lambda alone. next would then not be presented,
            // and the checks after dismiss would fail too.
            QVERIFY(!center.current());
            center.present(next); // an onDismiss that presents something else keeps it shown
        });
        center.present(a);
        center.openSubmenu(submenu("s"), 1);
        // No id means whatever is shown, whereas an id that is not shown leaves the root alone.
        center.dismiss(std::nullopt);
        // Presenting from inside the callback must not run it again: the old root is already gone
        // by then, so there is nothing left to replace.
        QCOMPARE(calls, 1);
        QVERIFY(center.current());
        QCOMPARE(center.current()->id, next.id);
        QVERIFY(center.submenus().isEmpty());
    }

    void submenusByKeyAndLevel()
    {
        QHPopoverCenter center;
        QHPopoverPresentation orphan = submenu("x");
        center.openSubmenu(orphan, 1); // no root: ignored
        QVERIFY(center.submenus().isEmpty());

        center.present(presentation());
        center.openSubmenu(submenu("x"), 0); // below level 1: ignored
        QVERIFY(center.submenus().isEmpty());

        QHPopoverPresentation first = submenu("a");
        center.openSubmenu(first, 1);
        // Spans x 200 to 300 and y 90 to 140, so (250, 100) hits it for as long as the first
        // submenu stays open.
        center.registerFrame(QRectF(200, 90, 100, 50), first.id);
        const auto side = center.submenu(1)->side;
        center.openSubmenu(submenu("a"), 1); // same key: the first stays with its frame and side
        QCOMPARE(center.submenu(1)->id, first.id);
        QCOMPARE(center.submenu(1)->side, side);
        QVERIFY(center.contains(QPointF(250, 100)));

        QHPopoverPresentation deeper = submenu("d");
        center.openSubmenu(deeper, 2);
        // Spans x 400 to 500, apart from level 1's frame. After the replacement (250, 100) tests
        // for the old level 1 frame and (450, 100) for the level 2 frame.
        center.registerFrame(QRectF(400, 90, 100, 50), deeper.id);
        center.openSubmenu(submenu("b"), 1); // another key replaces level 1 and drops level 2
        QCOMPARE(center.submenus().size(), 1);
        QCOMPARE(center.submenu(1)->key, QString("b"));
        QVERIFY(!center.contains(QPointF(250, 100)));
        QVERIFY(!center.contains(QPointF(450, 100)));
        // Null answers both a level deeper than what is open and level 0, which belongs to the
        // root.
        QCOMPARE(center.submenu(2), nullptr);
        QCOMPARE(center.submenu(0), nullptr);
    }

    void closeSubmenusKeepsLowerLevels()
    {
        QHPopoverCenter center;
        center.present(presentation());
        QList<QUuid> ids;
        for (int level = 1; level <= 3; ++level) {
            QHPopoverPresentation s = submenu(QString::number(level));
            ids << s.id;
            center.openSubmenu(s, level);
            center.registerFrame(QRectF(level * 100, 0, 50, 50), s.id);
        }
        // Written through the returned reference. Closing down to level 1 has to take 3 out of the
        // set and leave 1.
        center.hoveredLevels() = {1, 3};
        // Created after the three submenus opened, so their signals are not counted.
        QSignalSpy changed(&center, &QHPopoverCenter::submenusChanged);
        // The argument is the deepest level that stays. Levels 2 and 3 go together and publish one
        // change, not two.
        center.closeSubmenus(1);
        QCOMPARE(center.submenus().size(), 1);
        QCOMPARE(center.hoveredLevels(), QSet<int>{1});
        QVERIFY(center.frames().contains(ids[0]));
        QVERIFY(!center.frames().contains(ids[1]));
        QVERIFY(!center.frames().contains(ids[2]));
        center.closeSubmenus(1); // nothing deeper: no change published
        QCOMPARE(changed.count(), 1);
    }

    void registerFrameSettlesTheSide_data()
    {
        QTest::addColumn<double>("bottomBelowAnchorTop");
        QTest::addColumn<bool>("above");
        QTest::newRow("0.4 below the top: above") << 0.4 << true;
        // 0.5 and the sums made from it are exact in binary, so rounding cannot push this row off
        // the boundary, which itself counts as above.
        QTest::newRow("exactly on the tolerance") << 0.5 << true;
        QTest::newRow("0.6 below the top: below") << 0.6 << false;
    }
    void registerFrameSettlesTheSide()
    {
        QFETCH(double, bottomBelowAnchorTop);
        QFETCH(bool, above);
        QHPopoverCenter center;
        QHPopoverPresentation p = presentation({}, QRectF(100, 300, 80, 20));
        center.present(p);
        // The side stays unset until a frame arrives, because it is worked out from where that
        // frame landed.
        QVERIFY(!center.current()->side);
        // The top is chosen so that the bottom lands the given distance below the anchor's top at
        // 300. For 0.4 the top is 150.4 and the bottom 300.4, still above; for 0.6 the bottom is
        // 300.6, which counts as below.
        center.registerFrame(QRectF(100, 300 + bottomBelowAnchorTop - 150, 160, 150), p.id);
        QCOMPARE(center.current()->side, above ? QHPopoverSide::Above : QHPopoverSide::Below);

        // A frame for an id that is not shown is stored but yields no side.
        const QUuid stranger = QUuid::createUuid();
        center.registerFrame(QRectF(0, 0, 10, 10), stranger);
        QCOMPARE(center.frames().value(stranger), QRectF(0, 0, 10, 10));
        QVERIFY(!center.anchorRect(stranger));
    }

    void anchorAndOutsideInteractionFollowOnlyTheRoot()
    {
        QHPopoverCenter center;
        QHPopoverPresentation p = presentation();
        center.present(p);
        QSignalSpy changed(&center, &QHPopoverCenter::currentChanged);
        center.updateAnchor(p.anchor, p.id); // unchanged: nothing published
        // The flag is already false, so this changes nothing, and the next call names an id that
        // is not the root. Neither may publish.
        center.setAllowsOutsideInteraction(false, p.id);
        center.updateAnchor(QRectF(1, 2, 3, 4), QUuid::createUuid());
        QCOMPARE(changed.count(), 0);
        center.updateAnchor(QRectF(1, 2, 3, 4), p.id);
        center.setAllowsOutsideInteraction(true, p.id);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(center.anchorRect(p.id), QRectF(1, 2, 3, 4));
        QVERIFY(center.current()->allowsOutsideInteraction);
    }

    void containsUsesHalfOpenFramesAndEmptiesOnChange()
    {
        QHPopoverCenter center;
        QHPopoverPresentation p = presentation();
        center.present(p);
        // Spans x 10 to 110 and y 10 to 60. The top left corner is inside, while x = 110 and y =
        // 60 are already outside, so frames that touch never both claim a point.
        center.registerFrame(QRectF(10, 10, 100, 50), p.id);
        QVERIFY(center.contains(QPointF(10, 10)));
        QVERIFY(!center.contains(QPointF(110, 30)));
        QVERIFY(!center.contains(QPointF(50, 60)));
        center.present(presentation());
        QVERIFY(!center.contains(QPointF(50, 30)));
        // Without a frame for the new root, the check after dismiss would pass whether or not
        // dismiss clears frames.
        center.registerFrame(QRectF(10, 10, 100, 50), center.current()->id);
        center.dismiss();
        QVERIFY(!center.contains(QPointF(50, 30)));
    }

    void contextMenusPresentAsPointMenus()
    {
        QHPopoverCenter center;
        QHContextMenuRegistry registry;
        registry.setPopovers(&center);
        registry.setHostFrame(QRectF(20, 30, 400, 300));
        int dismissed = 0;
        auto entry = std::make_shared<QHContextMenuRegistry::Entry>();
        entry->frame = QRectF(20, 30, 200, 40);
        entry->items = [] { return QList<QHMenuItem>{QHMenuItem{QHMenuItem::Divider{"d"}}}; };
        entry->onDismiss = [&] { ++dismissed; };
        registry.addEntry(QUuid::createUuid(), entry);

        QVERIFY(registry.showMenuAt(QPointF(60, 50)));
        QVERIFY(center.current());
        // The checks through this reference come before the second showMenuAt, which replaces the
        // presentation it was taken from.
        const QHPopoverPresentation &menu = *center.current();
        // The click is made relative to the host frame's origin: (60 - 20, 50 - 30) gives (40,
        // 20). The size is zero because the menu hangs from a point.
        QCOMPARE(menu.anchor, QRectF(40, 20, 0, 0));
        QCOMPARE(menu.placement, QHPopoverPlacementMode::point());
        QVERIFY(menu.menu);
        QCOMPARE(menu.menu->level, 0);
        QCOMPARE(menu.menu->items.size(), 1);
        QVERIFY(!menu.allowsOutsideInteraction);
        QVERIFY(registry.showMenuAt(QPointF(70, 50))); // the second replaces the first
        QCOMPARE(dismissed, 1);
        center.dismiss();
        QCOMPARE(dismissed, 2);
    }
};

QTEST_GUILESS_MAIN(tst_PopoverCenter)
#include "tst_PopoverCenter.moc"
