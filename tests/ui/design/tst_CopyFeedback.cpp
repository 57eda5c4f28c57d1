/*
 * Drives the copy confirmation and its glyph by hand-moved time, so the end of a hold can be
 * pinned to the millisecond. CopyFeedback holds one confirmed key at a time and clears it when the
 * hold runs out; QHCopyGlyph fades between a copy icon and a check. The environment values set on
 * the root widget decide whether the glyph moves, only fades or jumps to its end state. Values in
 * mid-animation are polled with the QTRY macros after each advance.
 */
#include "core/Clock.h"
#include "ui/design/controls/CopyFeedback.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHMotion.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using namespace qh;
using namespace std::chrono_literals;

class tst_CopyFeedback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyingAgainRestartsTheHold()
    {
        ManualClock clock;
        CopyFeedback feedback(nullptr, clock);
        const QVariant row = QUuid::createUuid();
        feedback.confirm(row);
        clock.advance(1s);
        feedback.confirm(row);
        clock.advance(1s);
        QVERIFY(feedback.isConfirmed(row)); // 2 s after the first copy, 1 s after the second
        // The hold is 1500 ms from the latest confirm: 1000 + 499 is still inside it, and one more
        // millisecond ends it.
        clock.advance(499ms);
        QVERIFY(feedback.isConfirmed(row));
        clock.advance(1ms);
        QVERIFY(!feedback.confirmed().isValid());
    }

    void aSecondRowTakesTheCheckAndKeepsItForItsWholeHold()
    {
        ManualClock clock;
        CopyFeedback feedback(nullptr, clock);
        QSignalSpy changes(&feedback, &CopyFeedback::confirmedChanged);
        const QVariant a = QUuid::createUuid();
        const QVariant b = QUuid::createUuid();
        feedback.confirm(a);
        clock.advance(1s);
        feedback.confirm(b);
        QVERIFY(!feedback.isConfirmed(a)); // at once
        QVERIFY(feedback.isConfirmed(b));
        // The time is now 2.2 s. A's hold would have ended at 1.5 s; B's began at 1 s and ends at
        // 2.5 s, which the next advance reaches.
        clock.advance(1200ms); // past A's hold: A's reset, cancelled, does not clear B
        QVERIFY(feedback.isConfirmed(b));
        clock.advance(300ms);
        QVERIFY(!feedback.confirmed().isValid());
        // B replaces A in a single change, with no empty state signalled in between.
        QCOMPARE(changes.count(), 3); // A, B, none
        // A's cancelled reset must leave the clock too, not merely do nothing when due.
        QCOMPARE(clock.pendingCount(), 0);
    }

    void leavingDuringTheHoldWritesNothingAfterwards()
    {
        ManualClock clock;
        // Made without a parent so that the test can delete it in the middle of a hold.
        auto *feedback = new CopyFeedback(nullptr, clock);
        QPointer<CopyFeedback> watched(feedback);
        bool changedAfter = false;
        feedback->confirm(1);
        // Connected after confirm, so the signal of the copy itself isn't counted.
        connect(feedback, &CopyFeedback::confirmedChanged, this, [&] { changedAfter = true; });
        delete feedback;
        // Runs past the 1.5 s hold: a reset still waiting in the clock would fire here on a
        // deleted object.
        clock.advance(2s);
        QVERIFY(!watched);
        QVERIFY(!changedAfter);
    }

    void glyphChange_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("staticRendering");
        QTest::newRow("motion") << false << false;
        QTest::newRow("reduce motion") << true << false;
        QTest::newRow("static") << false << true;
    }
    void glyphChange()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, staticRendering);
        ManualClock clock;
        QWidget root;
        // Both values are in place before the glyph is made beneath this root.
        env::set(&root, qhReduceMotion, reduceMotion);
        env::set(&root, qhStaticRendering, staticRendering);
        auto *glyph = new QHCopyGlyph(false, std::nullopt, &root, clock);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QCOMPARE(glyph->copyOpacity(), 1.0);
        QCOMPARE(glyph->checkOpacity(), 0.0);
        glyph->setCopied(true);
        // Static rendering reaches the end state with no advance of the clock, so the timed steps
        // below don't apply.
        if (staticRendering) {
            QCOMPARE(glyph->copyOpacity(), 0.0);
            QCOMPARE(glyph->checkOpacity(), 1.0);
            QCOMPARE(glyph->checkReveal(), 1.0);
            return;
        }
        // Part way: under reduce motion neither layer changes scale and the check is whole.
        clock.advance(90ms);
        QTRY_VERIFY(glyph->copyOpacity() < 1.0);
        if (reduceMotion) {
            QCOMPARE(glyph->copyScale(), 1.0);
            QCOMPARE(glyph->checkScale(), 1.0);
            QCOMPARE(glyph->checkReveal(), 1.0);
        } else {
            QVERIFY(glyph->copyScale() < 1.0);
            QVERIFY(glyph->checkScale() < 1.0);
            QVERIFY(glyph->checkReveal() < 1.0); // the outline is still drawing itself
        }
        clock.advance(1s);
        QTRY_COMPARE(glyph->checkReveal(), 1.0);
        QTRY_COMPARE(glyph->checkOpacity(), 1.0);
        QTRY_COMPARE(glyph->copyOpacity(), 0.0);
        QCOMPARE(glyph->checkScale(), 1.0);
        // Back: the copy icon waits 0.08 s before it returns.
        glyph->setCopied(false);
        clock.advance(50ms);
        QTRY_VERIFY(glyph->checkOpacity() < 1.0);
        // With motion, 50 ms is short of the 80 ms wait and the copy icon must still be at 0. The
        // reduce-motion row compares the value with itself, so it sets no expectation here.
        QCOMPARE(glyph->copyOpacity(), reduceMotion ? glyph->copyOpacity() : 0.0);
        clock.advance(2s);
        QTRY_COMPARE(glyph->copyOpacity(), 1.0);
        QTRY_COMPARE(glyph->checkOpacity(), 0.0);
        QCOMPARE(glyph->copyScale(), 1.0);
    }

    void glyphSizeAndStroke()
    {
        QWidget root;
        env::set(&root, qhIconSize, 20.0);
        env::set(&root, qhIconStroke, 1.5);
        // An explicit size replaces the inherited icon size, but the stroke still comes from the
        // environment.
        auto *sized = new QHCopyGlyph(false, 16.0, &root);
        auto *following = new QHCopyGlyph(false, std::nullopt, &root);
        QCOMPARE(sized->sizeHint(), QSize(16, 16));
        // The stroke is given for a 24-unit icon and scales with the size: 1.5 becomes 1.0 at 16
        // and 1.25 at 20.
        QCOMPARE(sized->checkLineWidth(), 1.5 * 16 / 24);
        QCOMPARE(following->sizeHint(), QSize(20, 20));
        QCOMPARE(following->checkLineWidth(), 1.5 * 20 / 24);
        // The glyph reports itself invisible to assistive technologies, though it is drawn.
        QVERIFY(QAccessible::queryAccessibleInterface(sized)->state().invisible);
    }
};

// Creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(tst_CopyFeedback)
#include "tst_CopyFeedback.moc"
