#include "ui/design/tokens/Environment.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHScrollBar.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// A 200 × 200 scroll area over a column 1,000 points tall.
struct Area {
    ManualClock clock;
    QScrollArea area;
    QWidget *column = new QWidget;
    QHScrollBar *bar;

    explicit Area(int contentHeight = 1000)
    {
        area.setFrameShape(QFrame::NoFrame);
        column->resize(200, contentHeight);
        area.setWidget(column);
        area.resize(200, 200);
        bar = QHScrollBar::attach(&area, clock);
        area.show();
    }
    QPoint inBar(QPointF p) const { return bar->mapTo(&area, p.toPoint()); }
};

} // namespace

class tst_QHScrollBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void liesOverTheContentsRightEdge()
    {
        Area a;
        QVERIFY(QTest::qWaitForWindowExposed(&a.area));
        QCOMPARE(a.area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(a.area.viewport()->width(), 200); // the content keeps the full width
        QVERIFY(a.bar->isVisible());
        QCOMPARE(a.bar->geometry(), QRect(188, 0, 12, 200));
        const QRectF capsule = a.bar->capsuleRect();
        QCOMPARE(capsule.width(), QHScrollBar::restWidth);
        QCOMPARE(capsule.right(), 12.0 - QHScrollBar::edgeInset);
        QCOMPARE(capsule.top(), QHScrollBar::edgeInset);
        QCOMPARE(capsule.height(), 196.0 * 200 / 1000); // the visible share of the track
        QCOMPARE(QAccessible::queryAccessibleInterface(a.bar)->role(), QAccessible::ScrollBar);

        // Content that fits shows no bar; growing past the viewport brings it back.
        a.column->resize(200, 150);
        QTRY_VERIFY(!a.bar->isVisible());
        a.column->resize(200, 400);
        QTRY_VERIFY(a.bar->isVisible());
    }

    void widensUnderThePointer_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("animated") << false;
        QTest::newRow("reduce motion: at once") << true;
    }
    void widensUnderThePointer()
    {
        QFETCH(bool, reduceMotion);
        Area a;
        env::set(&a.area, qhReduceMotion, reduceMotion);
        QVERIFY(QTest::qWaitForWindowExposed(&a.area));
        // The pointer itself moves, and the test waits for its Enter and Leave: on a display
        // the pointer's own crossings arrive later and would undo synthetic moves.
        QTest::mouseMove(&a.area, QPoint(50, 50));
        QTRY_VERIFY(a.area.viewport()->underMouse());
        QTest::mouseMove(a.bar, QPoint(6, 100));
        QTRY_VERIFY(a.bar->underMouse());
        if (reduceMotion) // the clock has not moved
            QCOMPARE(a.bar->capsuleWidth(), QHScrollBar::hoverWidth);
        a.clock.advance(1s);
        QTRY_COMPARE(a.bar->capsuleWidth(), QHScrollBar::hoverWidth);
        QCOMPARE(a.bar->capsuleRect().right(), 12.0 - QHScrollBar::edgeInset); // grows inward
        QTest::mouseMove(&a.area, QPoint(50, 50));
        QTRY_VERIFY(!a.bar->underMouse());
        a.clock.advance(1s);
        QTRY_COMPARE(a.bar->capsuleWidth(), QHScrollBar::restWidth);
    }

    // Dragging the capsule, clicking the strip and the wheel all move the same value.
    void dragClickAndWheel()
    {
        Area a;
        QVERIFY(QTest::qWaitForWindowExposed(&a.area));
        QScrollBar *target = a.area.verticalScrollBar();
        QCOMPARE(target->maximum(), 800);

        const QPointF grip = a.bar->capsuleRect().center();
        QTest::mousePress(a.area.windowHandle(), Qt::LeftButton, {}, a.inBar(grip));
        QVERIFY(a.bar->isDragging());
        // The capsule's free travel is 196 − 39.2 points for 800 points of content.
        QTest::mouseMove(a.area.windowHandle(), a.inBar(grip + QPointF(0, 78.4)));
        QVERIFY(qAbs(target->value() - 400) <= 6);
        QTest::mouseMove(a.area.windowHandle(), a.inBar(grip + QPointF(0, 500)));
        QCOMPARE(target->value(), 800); // held at the end
        QTest::mouseRelease(a.area.windowHandle(), Qt::LeftButton, {}, a.inBar(grip + QPointF(0, 500)));
        QVERIFY(!a.bar->isDragging());
        QCOMPARE(a.bar->capsuleRect().bottom(), 200 - QHScrollBar::edgeInset);

        QTest::mouseClick(a.area.windowHandle(), Qt::LeftButton, {}, a.inBar(QPointF(6, 10)));
        QCOMPARE(target->value(), 800 - target->pageStep());

        target->setValue(0);
        QWheelEvent wheel(QPointF(50, 50), a.area.mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(a.area.viewport(), &wheel);
        QVERIFY(target->value() > 0);
        QVERIFY(a.bar->capsuleRect().top() > QHScrollBar::edgeInset);

        auto *value = QAccessible::queryAccessibleInterface(a.bar)->valueInterface();
        QVERIFY(value);
        value->setCurrentValue(300);
        QCOMPARE(target->value(), 300);
        QCOMPARE(value->maximumValue().toInt(), 800);
    }

    void listPagesUseIt()
    {
        ListPageLayout page;
        QVERIFY(page.findChild<QHScrollBar *>());
        QCOMPARE(page.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
};

QTEST_MAIN(tst_QHScrollBar)
#include "tst_QHScrollBar.moc"
