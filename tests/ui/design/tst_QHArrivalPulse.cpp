/*
 * Checks how newly added list entries are told from known ones, and the highlight that marks a row
 * as new. ListArrivals compares successive id lists, while QHArrivalPulse lights its parent row
 * and fades with the time of a clock the test moves by hand.
 */
#include "core/Clock.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHArrivalPulse.h"
#include "ui/design/tokens/QHColor.h"

#include <QTest>
#include <QUuid>

#include <chrono>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// Both ends are included; a from above to gives an empty list.
QList<int> range(int from, int to)
{
    QList<int> ids;
    for (int i = from; i <= to; ++i)
        ids.append(i);
    return ids;
}

} // namespace

class tst_QHArrivalPulse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrivals()
    {
        ListArrivals<int> list;
        QVERIFY(!list.known);
        list.update(range(1, 10));
        // The first update sets the baseline and marks nothing, or a freshly loaded list would
        // light up whole.
        QVERIFY(list.arrived.isEmpty());
        list.update(range(1, 11));
        QCOMPARE(list.arrived, QSet<int>{11});
        // Reordering marks nothing; adding marks only the new ones.
        QList<int> reordered = range(1, 11);
        std::reverse(reordered.begin(), reordered.end());
        list.update(reordered);
        QVERIFY(list.arrived.isEmpty());
        list.update(range(1, 13));
        QCOMPARE(list.arrived, (QSet<int>{12, 13}));
        // Removed, then back: arrived again.
        list.update(range(2, 13));
        QVERIFY(list.arrived.isEmpty());
        list.update(range(1, 13));
        QCOMPARE(list.arrived, QSet<int>{1});
        QVERIFY(list.contains(1));

        ListArrivals<QUuid> uuids;
        const QUuid a = QUuid::createUuid();
        // An empty list counts as a baseline too, so the id added next is an arrival.
        uuids.update({});
        uuids.update({a});
        QVERIFY(uuids.contains(a));
        QVERIFY(!(uuids == ListArrivals<QUuid>{}));
    }

    void pulseShowsAtOnceAndFades()
    {
        // Declared before root, so the clock outlives the pulse, which is destroyed with root's
        // children.
        ManualClock clock;
        QWidget root;
        env::set(&root, qhReduceMotion, true);
        auto *row = new QWidget(&root);
        row->setGeometry(10, 10, 200, 36);
        auto *pulse = new QHArrivalPulse(row, 8, clock);
        root.resize(240, 60);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QCOMPARE(pulse->glow(), 0.0);

        pulse->setActive(true);
        QCOMPARE(pulse->glow(), 1.0);
        QImage frame = row->grab().toImage();
        QCOMPARE(frame.pixelColor(100, 18), QHColor::mutedHover.resolve(QHAppearance::light));
        clock.advance(750ms);
        // QTRY runs the event loop, giving the pulse a chance to notice the moved clock. The glow
        // is partial at 750 ms and gone at 750 + 800 = 1550 ms.
        QTRY_VERIFY(pulse->glow() < 1.0);
        QVERIFY(pulse->glow() > 0.0);
        clock.advance(800ms);
        QTRY_COMPARE(pulse->glow(), 0.0);

        // Still active through further list changes: no second pulse.
        pulse->setActive(true);
        QCOMPARE(pulse->glow(), 0.0);
        // Shown again while active: it pulses again.
        row->hide();
        row->show();
        QCOMPARE(pulse->glow(), 1.0);
        clock.advance(2s);
        QTRY_COMPARE(pulse->glow(), 0.0);
        // Once inactive, showing the row again starts no pulse.
        pulse->setActive(false);
        row->hide();
        row->show();
        QCOMPARE(pulse->glow(), 0.0);
    }
};

QTEST_MAIN(tst_QHArrivalPulse)
#include "tst_QHArrivalPulse.moc"
