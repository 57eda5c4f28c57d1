/*
 * Tests rolling text, a spinning icon and skeleton blocks on a ManualClock, so animation time
 * moves when a test advances it and not with the real time. Host puts static rendering and reduce
 * motion on a root widget, and the widgets added to it take them from there. After an advance the
 * widgets catch up through the event loop, so tests wait with QTRY before reading values. Tests
 * that depend on the point in a cycle start the clock at a chosen distance from a fixed date.
 */
#include "core/Clock.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHActivityViews.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// Cycles are counted from this date: a skeleton at referencePlus(1001) shows what skeletonOpacity
// gives for 1001. Fractions are kept to the millisecond, so 1000.2 becomes 1000200 ms.
QDateTime referencePlus(double seconds)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
}

struct Host {
    QWidget root;
    Host(bool staticRendering, bool reduceMotion)
    {
        // Set before any widget is added, so each one finds its settings from the start. Changes
        // made later reach the widgets too, as the icon test checks.
        env::set(&root, qhStaticRendering, staticRendering);
        env::set(&root, qhReduceMotion, reduceMotion);
        auto *layout = new QHBoxLayout(&root);
        layout->setContentsMargins(10, 10, 10, 10);
    }
    template <typename W>
    W *add(W *w)
    {
        // The layout makes the root the parent, which then deletes the widget. Tests can use new
        // without a matching delete.
        root.layout()->addWidget(w);
        return w;
    }
    bool show()
    {
        root.resize(300, 60);
        root.show();
        return QTest::qWaitForWindowExposed(&root);
    }
};

} // namespace

class tst_QHActivityViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rollingTextChange_data()
    {
        QTest::addColumn<bool>("withRoll");
        QTest::addColumn<bool>("staticRendering");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("rolls");
        QTest::addColumn<bool>("slides");
        QTest::addColumn<bool>("keepsUnderReduceMotion");
        QTest::newRow("roll") << true << false << false << true << true << false;
        QTest::newRow("no roll: swaps") << false << false << false << false << false << false;
        QTest::newRow("static: swaps") << true << true << false << false << false << false;
        // Rolling without sliding: the two lines still trade opacity, but both stay at offset 0
        // and the shorter curve replaces the spring.
        QTest::newRow("reduce motion: cross-fade") << true << false << true << true << false << false;
        QTest::newRow("reduce motion, kept: rolls") << true << false << true << true << true << true;
        // Keep overrides reduce motion but not static rendering, which still swaps at once.
        QTest::newRow("static, kept: swaps") << true << true << false << false << false << true;
    }
    void rollingTextChange()
    {
        QFETCH(bool, withRoll);
        QFETCH(bool, staticRendering);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, rolls);
        QFETCH(bool, slides);
        QFETCH(bool, keepsUnderReduceMotion);
        // Declared before host, so it is destroyed after the widget that was given it.
        ManualClock clock;
        Host host(staticRendering, reduceMotion);
        auto *text = host.add(new QHRollingText(QStringLiteral("Transcribing"), QHTextStyle::body,
                                                withRoll ? std::optional(QHMotion::spring800()) : std::nullopt,
                                                nullptr, clock));
        if (keepsUnderReduceMotion)
            text->setReducedMotion(QHReducedMotion::Keep);
        QVERIFY(host.show());
        text->setText(QStringLiteral("Transcribing"));
        QVERIFY(!text->isRolling()); // the same string does not animate
        text->setText(QStringLiteral("Summarising"));
        QCOMPARE(text->text(), QStringLiteral("Summarising"));
        QCOMPARE(text->isRolling(), rolls);
        // A swap leaves the new line at rest straight away. The remaining checks need a running
        // animation, so these rows stop here.
        if (!rolls) {
            QCOMPARE(text->incomingLine().offset, 0.0);
            QCOMPARE(text->incomingLine().opacity, 1.0);
            return;
        }
        QCOMPARE(text->outgoingText(), QStringLiteral("Transcribing"));
        QCOMPARE(*text->runningAnimation(),
                 reduceMotion && !keepsUnderReduceMotion ? QHMotion::easeOut120() : QHMotion::spring800());
        // The new line starts 10 away, fully transparent, and moves towards 0, while the old one
        // moves from 0 to negative offsets.
        QCOMPARE(text->incomingLine().offset, slides ? 10.0 : 0.0);
        QCOMPARE(text->incomingLine().opacity, 0.0);
        // One step serves both the spring and the cross-fade, so the bounds below are loose. They
        // ask that both lines have moved, not how far.
        clock.advance(60ms);
        QTRY_VERIFY(text->incomingLine().opacity > 0.1);
        QVERIFY(text->outgoingLine().opacity < 0.9);
        if (slides)
            QVERIFY(text->outgoingLine().offset < 0 && text->incomingLine().offset < 10);
        else
            QCOMPARE(text->outgoingLine().offset, 0.0);
        // Far longer than either animation, so the roll has to end and drop the old line.
        clock.advance(5s);
        QTRY_VERIFY(!text->isRolling());
        QVERIFY(text->outgoingText().isEmpty());
    }

    // A change that comes while the last one still rolls: the line that was arriving leaves from
    // where it stands (it does not jump into place first), and the line before it goes on
    // leaving, so nothing vanishes or jumps.
    void rollingTextInterruptedMidRoll()
    {
        ManualClock clock;
        Host host(false, false);
        // A linear curve of one second keeps the sums simple: after 400 ms the arriving line is at
        // about opacity 0.4 and offset 6.
        auto *text = host.add(new QHRollingText(QStringLiteral("Step 1 of 4"), QHTextStyle::body,
                                                QHAnimation::linear(1.0), nullptr, clock));
        QVERIFY(host.show());
        text->setText(QStringLiteral("Step 2 of 4"));
        clock.advance(400ms);
        QTRY_VERIFY(text->incomingLine().opacity > 0.3);
        // Copies, taken before the next setText, so they keep where both lines stood at the
        // interruption.
        const QHRollingText::Line arriving = text->incomingLine();
        const QHRollingText::Line firstLeaving = text->outgoingLine();
        QVERIFY(arriving.offset > 0 && arriving.opacity < 1);
        text->setText(QStringLiteral("Step 3 of 4"));
        QCOMPARE(text->outgoingText(), QStringLiteral("Step 2 of 4"));
        QCOMPARE(text->outgoingLine().offset, arriving.offset);
        QCOMPARE(text->outgoingLine().opacity, arriving.opacity);
        QCOMPARE(text->incomingLine().offset, 10.0);
        QCOMPARE(text->incomingLine().opacity, 0.0);
        // Oldest first. outgoingText names just the latest line to leave, so the earlier one shows
        // up here alone.
        QCOMPARE(text->leavingTexts(), QStringList({QStringLiteral("Step 1 of 4"), QStringLiteral("Step 2 of 4")}));
        QVERIFY(firstLeaving.opacity < 1);
        // This brings the total to 1100 ms. The first roll began at 0 and is past its second,
        // while the one begun at 400 ms is 700 ms in, so one leaving line remains.
        clock.advance(700ms);
        // The first line has finished its own roll; the second leaves on.
        QTRY_COMPARE(text->leavingTexts(), QStringList({QStringLiteral("Step 2 of 4")}));
        QTRY_VERIFY(text->outgoingLine().offset < arriving.offset);
        QVERIFY(text->outgoingLine().opacity < arriving.opacity);
        clock.advance(5s);
        QTRY_VERIFY(!text->isRolling());
        QVERIFY(text->outgoingText().isEmpty());
        QVERIFY(text->leavingTexts().isEmpty());
    }

    void rollingTextStaysInsideItsBounds()
    {
        Host host(true, false);
        auto *text = host.add(new QHRollingText(QStringLiteral("Short"), QHTextStyle::body));
        QVERIFY(host.show());
        // The root offers 40 inside its margins, so 20 shows that the text keeps its own height
        // instead of stretching.
        QCOMPARE(text->height(), 20);
        QCOMPARE(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name), QStringLiteral("Short"));
    }

    void spinningIcon()
    {
        // One turn takes 0.8 s and 1000 s is exactly 1250 turns. The remaining 0.2 s is a quarter
        // turn, hence the 90 degrees below.
        ManualClock clock(referencePlus(1000.2));
        Host host(false, true); // reduce motion does not stop it
        auto *icon = host.add(new QHSpinningIcon(QHIconName::refreshCw, 16.0, 0.8, nullptr, clock));
        QVERIFY(host.show());
        QVERIFY(icon->isTicking());
        QVERIFY(qAbs(icon->rotation() - 90) < 1e-6);
        QCOMPARE(icon->size(), QSize(16, 16));
        // Changed while the icon is on screen: it has to stop ticking and go back to upright, not
        // freeze at 90 degrees.
        env::set(&host.root, qhStaticRendering, true);
        QVERIFY(!icon->isTicking());
        QCOMPARE(icon->rotation(), 0.0);
        QCOMPARE(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name), QStringLiteral("Loading"));
        // Without a size of its own it follows the environment's icon size.
        auto *sized = host.add(new QHSpinningIcon(QHIconName::refreshCw, std::nullopt, 1.0, nullptr, clock));
        env::set(&host.root, qhIconSize, 20.0);
        QCOMPARE(sized->sizeHint(), QSize(20, 20));
    }

    void skeletonOpacity_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("opacity");
        // Opacity climbs from 0.1 to 0.2 in one second and falls back in the next. 1000 is even,
        // so it falls at the start of a cycle.
        QTest::newRow("cycle start") << 1000.0 << 0.1;
        QTest::newRow("half a second in") << 1000.5 << 0.15;
        QTest::newRow("one second in") << 1001.0 << 0.2;
        QTest::newRow("one and a half") << 1001.5 << 0.15;
        // A quarter of the way up, a straight line would give 0.125 and the eased curve gives
        // 0.11425. The gap is about five times the tolerance of 0.002, so this row tells them
        // apart.
        QTest::newRow("eased, not linear") << 1000.25 << 0.1 + 0.1 * 0.1425;
    }
    void skeletonOpacity()
    {
        QFETCH(double, t);
        QFETCH(double, opacity);
        QVERIFY2(qAbs(QHActivityMath::skeletonOpacity(t, false) - opacity) < 2e-3,
                 qPrintable(QString::number(QHActivityMath::skeletonOpacity(t, false))));
        // Held still, the opacity is the middle of the range, whatever the time.
        QCOMPARE(QHActivityMath::skeletonOpacity(t, true), 0.15);
    }

    void skeletonView_data()
    {
        QTest::addColumn<bool>("staticRendering");
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("moving") << false << false;
        QTest::newRow("reduce motion") << false << true;
        QTest::newRow("static") << true << false;
    }
    void skeletonView()
    {
        QFETCH(bool, staticRendering);
        QFETCH(bool, reduceMotion);
        // One second into the cycle is the peak, 0.2. That differs from the still value of 0.15,
        // so a single reading tells a moving block from a still one.
        ManualClock clock(referencePlus(1001));
        Host host(staticRendering, reduceMotion);
        auto *bar = host.add(new QHSkeleton(std::nullopt, 12, std::nullopt, nullptr, clock));
        auto *block = host.add(new QHSkeleton(60.0, 40, 8.0, nullptr, clock));
        QVERIFY(host.show());
        const bool still = staticRendering || reduceMotion;
        QCOMPARE(bar->isTicking(), !still);
        QCOMPARE(bar->fillOpacity(), still ? 0.15 : 0.2);
        // Without a width it stretches; without a radius its ends are round.
        QVERIFY(bar->width() > 150);
        QCOMPARE(bar->blockRect().height(), 12.0);
        // Round ends on a height of 12 mean a radius of 6. (0.5, 0.5) is about 7.8 from the centre
        // of the end at (6, 6), so it falls outside.
        QVERIFY(!bar->blockShape().contains(QPointF(0.5, 0.5)));
        QVERIFY(bar->blockShape().contains(QPointF(6, 6)));
        QCOMPARE(block->width(), 60);
        QVERIFY(block->blockShape().contains(QPointF(2.5, 20)));
        QVERIFY(!block->blockShape().contains(QPointF(0.5, 0.5)));
        // Skeletons carry no content, so they are marked invisible to screen readers.
        QVERIFY(QAccessible::queryAccessibleInterface(bar)->state().invisible);
        const QImage image = block->grab().toImage();
        const QColor ground = host.root.palette().window().color();
        // The middle of the 60 by 40 block, well away from its rounded corners.
        const QColor fill = image.pixelColor(30, 20);
        // Solves fill = ground - alpha * (ground - 0x1A) for alpha on the red channel. With a
        // ground of 252, an alpha of 0.2 paints about 207, and (252 - 207) / 226 gives 0.199. The
        // tolerance covers rounding to whole colour steps.
        const double alpha = double(ground.red() - fill.red()) / (ground.red() - 0x1A);
        QVERIFY2(qAbs(alpha - (still ? 0.15 : 0.2)) < 0.02, qPrintable(QString::number(alpha)));
    }
};

QTEST_MAIN(tst_QHActivityViews)
#include "tst_QHActivityViews.moc"
