/*
 * Hovers rows and cards bound to one MeetingsNavigator and reads back what the navigator has
 * selected. Meetings and upcoming events are selected within hoverChanged(true), while a folder is
 * selected only after 150 ms of uninterrupted hover on the injected clock. ManualClock moves only
 * through advance(), so the timing checks need no real waiting. Selection also flows the other
 * way: each preview follows the navigator, whoever changed it.
 */
#include "ui/meetings/kit/MeetingHoverPreview.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using Selection = MeetingsNavigator::Selection;

class tst_MeetingHoverPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void meetingRowsSelectAtOnceInTurn()
    {
        ManualClock clock;
        MeetingsNavigator navigator;
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        MeetingHoverPreview first(Selection::meeting(a), navigator, clock);
        MeetingHoverPreview second(Selection::meeting(b), navigator, clock);
        first.hoverChanged(true);
        // Read without advancing the clock, so a selection that waited for even a short delay
        // would fail here.
        QCOMPARE(navigator.selection(), Selection::meeting(a));
        QVERIFY(first.isSelected());
        first.hoverChanged(false);
        second.hoverChanged(true);
        QCOMPARE(navigator.selection(), Selection::meeting(b));
        // The first preview was told nothing directly; it lost its selected state because the
        // shared navigator moved on to the second.
        QVERIFY(!first.isSelected());
        QVERIFY(second.isSelected());
        second.hoverChanged(false);
        // Leaving keeps the selection.
        QCOMPARE(navigator.selection(), Selection::meeting(b));
        QVERIFY(!second.isHovered());
    }

    void upcomingEventsSelectAtOnce()
    {
        ManualClock clock;
        MeetingsNavigator navigator;
        MeetingHoverPreview row(Selection::upcoming("ev@1.0"), navigator, clock);
        row.hoverChanged(true);
        QCOMPARE(navigator.selection(), Selection::upcoming("ev@1.0"));
    }

    void folderWaitsForTheDelay_data()
    {
        QTest::addColumn<int>("restMs");
        QTest::addColumn<bool>("selected");
        // The two rows sit on either side of the limit: at 149 ms the pointer leaves too early, at
        // 150 ms the folder is already selected.
        QTest::newRow("passing over") << 149 << false;
        QTest::newRow("resting") << 150 << true;
    }
    void folderWaitsForTheDelay()
    {
        QFETCH(int, restMs);
        QFETCH(bool, selected);
        ManualClock clock;
        MeetingsNavigator navigator;
        const QUuid folder = QUuid::createUuid();
        MeetingHoverPreview card(Selection::folder(folder), navigator, clock);
        card.hoverChanged(true);
        QVERIFY(!navigator.selection());
        clock.advance(std::chrono::milliseconds(restMs));
        card.hoverChanged(false);
        // Running the clock well past the delay after the pointer has left shows that leaving
        // cancels the pending selection, and that a selection already made stays.
        clock.advance(std::chrono::seconds(1));
        QCOMPARE(navigator.selection() == Selection::folder(folder), selected);
    }

    void rehoverRestartsTheDelay()
    {
        ManualClock clock;
        MeetingsNavigator navigator;
        const QUuid folder = QUuid::createUuid();
        MeetingHoverPreview card(Selection::folder(folder), navigator, clock);
        card.hoverChanged(true);
        clock.advance(std::chrono::milliseconds(100));
        card.hoverChanged(true);
        clock.advance(std::chrono::milliseconds(100));
        // 200 ms have passed since the first hover but only 100 ms since the second. A delay that
        // was not restarted would have selected the folder by now.
        QVERIFY(!navigator.selection());
        // Brings the time since the second hover to 100 + 50 = 150 ms, exactly the delay.
        clock.advance(std::chrono::milliseconds(50));
        QCOMPARE(navigator.selection(), Selection::folder(folder));
    }

    void cardGoneBeforeTheDelaySelectsNothing()
    {
        ManualClock clock;
        MeetingsNavigator navigator;
        {
            // The inner scope destroys the card while its delay is pending; navigator and clock
            // outlive it, so a leftover callback would show up as a selection.
            MeetingHoverPreview card(Selection::folder(QUuid::createUuid()), navigator, clock);
            card.hoverChanged(true);
        }
        clock.advance(std::chrono::seconds(1));
        QVERIFY(!navigator.selection());
    }

    void alreadySelectedRowChangesNothing()
    {
        ManualClock clock;
        MeetingsNavigator navigator;
        const QUuid a = QUuid::createUuid();
        navigator.select(Selection::meeting(a));
        MeetingHoverPreview row(Selection::meeting(a), navigator, clock);
        QVERIFY(row.isSelected()); // right from the start
        // Created after the first select(), so it counts only what the hover causes.
        QSignalSpy changes(&navigator, &MeetingsNavigator::selectionChanged);
        row.hoverChanged(true);
        QCOMPARE(changes.count(), 0);
    }

    void selectedByOtherMeansWithoutHover()
    {
        ManualClock clock;
        MeetingsNavigator navigator;
        const QUuid a = QUuid::createUuid();
        MeetingHoverPreview row(Selection::meeting(a), navigator, clock);
        QSignalSpy selected(&row, &MeetingHoverPreview::selectedChanged);
        navigator.select(Selection::meeting(a));
        // Selecting the same meeting again must not announce the change twice, so the count below
        // is 1.
        navigator.select(Selection::meeting(a));
        QCOMPARE(selected.count(), 1);
        QVERIFY(row.isSelected());
        QVERIFY(!row.isHovered());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingHoverPreview)
#include "tst_MeetingHoverPreview.moc"
