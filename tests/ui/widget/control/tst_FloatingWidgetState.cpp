/*
 * Checks the state object of the floating widget without showing a window: what a fresh one holds,
 * when its setters notify, and how the two edge types convert. Hit regions report through the
 * onHitRegionsChange closure, while the edge, the notice and the menu flag report through Qt
 * signals. For hit regions, edge and notice, the tests expect silence when the new value equals
 * the stored one.
 */
#include "ui/widget/control/FloatingWidgetState.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::widget;

class tst_FloatingWidgetState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsEmptyAndItsClosuresDoNothing()
    {
        FloatingWidgetState state(qh::WidgetEdge::left);
        QCOMPARE(state.edge(), qh::WidgetEdge::left);
        QVERIFY(!state.localNotice() && !state.meetingNotice() && !state.meetingPill());
        QVERIFY(!state.localTimeline() && !state.meetingTimeline() && !state.scratchpadShortcutLabel());
        QVERIFY(state.hitRegions().empty());
        QCOMPARE(state.dragHintsRemaining, 3);
        QVERIFY(!state.isMenuOpen() && !state.isDragging() && !state.showsScratchpadButton());
        // Every default closure can be called before anything is installed.
        state.toggleScratchpad(QRectF(0, 0, 10, 10));
        // Nothing is compared after these calls; the test passes here if each of them returns.
        state.holdLocalNotice(); state.restartLocalNotice(); state.dismissLocalNotice(); state.undoHide();
        state.openHome(); state.openMeetings(); state.showNotepad(); state.stopMeeting();
        state.performMeetingAction(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::Dismiss));
        state.holdMeetingNotice(true); state.previewNotepad(true);
        state.meetingMenuAction(FloatingWidgetState::MeetingMenuAction::stop);
        state.interaction.onDrop(QPointF(1, 1));
        QCOMPARE(state.meetingLevel(), -160.0f);
    }

    void hitRegionsNotifyOnceAfterAChange_data()
    {
        QTest::addColumn<std::vector<QRectF>>("next");
        QTest::addColumn<int>("calls");
        const QRectF a(190.5, 120, 79, 30), b(10, 20, 30, 40);
        QTest::newRow("same list") << std::vector<QRectF>{a, b} << 0;
        QTest::newRow("one rectangle differs") << std::vector<QRectF>{a, QRectF(10, 20, 30, 41)} << 1;
        // Doubles near 190.5 lie about 3e-14 apart, so a shift of 1e-9 is a real change of value.
        // A comparison with a loose tolerance would miss it and give 0 calls.
        QTest::newRow("a tiny difference") << std::vector<QRectF>{QRectF(190.5 + 1e-9, 120, 79, 30), b} << 1;
        QTest::newRow("shorter") << std::vector<QRectF>{a} << 1;
        QTest::newRow("only the order") << std::vector<QRectF>{b, a} << 1;
        QTest::newRow("empty") << std::vector<QRectF>{} << 1;
    }
    void hitRegionsNotifyOnceAfterAChange()
    {
        QFETCH(std::vector<QRectF>, next);
        QFETCH(int, calls);
        FloatingWidgetState state(qh::WidgetEdge::bottom);
        // Set before the closure is installed, so this first change is not counted and seen covers
        // the second call alone.
        state.setHitRegions({QRectF(190.5, 120, 79, 30), QRectF(10, 20, 30, 40)});
        int seen = 0;
        std::vector<QRectF> storedWhenCalled;
        state.onHitRegionsChange = [&] {
            ++seen;
            storedWhenCalled = state.hitRegions();
        };
        state.setHitRegions(next);
        QCOMPARE(seen, calls);
        QCOMPARE(state.hitRegions().size(), next.size());
        if (calls)
            QCOMPARE(storedWhenCalled.size(), next.size()); // the new list is in place when told
    }

    void publishedFieldsAnnounceOnlyChanges()
    {
        FloatingWidgetState state(qh::WidgetEdge::bottom);
        QSignalSpy edge(&state, &FloatingWidgetState::edgeChanged);
        QSignalSpy notice(&state, &FloatingWidgetState::localNoticeChanged);
        QSignalSpy menu(&state, &FloatingWidgetState::menuOpenChanged);
        // The state starts at bottom, so this call is silent; the move to right signals once and
        // its repeat does not, which gives 1.
        state.setEdge(qh::WidgetEdge::bottom);
        state.setEdge(qh::WidgetEdge::right);
        state.setEdge(qh::WidgetEdge::right);
        QCOMPARE(edge.count(), 1);
        state.setLocalNotice(WidgetNotification::hiddenForAnHour());
        // A separately built but equal notice must compare equal by value. Setting and clearing
        // then make 2 signals.
        state.setLocalNotice(WidgetNotification::hiddenForAnHour());
        state.setLocalNotice(std::nullopt);
        QCOMPARE(notice.count(), 2);
        state.setMenuOpen(true);
        QCOMPARE(menu.count(), 1);
    }

    void edgesConvertBothWays()
    {
        // The qualified names matter: both imported namespaces declare a WidgetEdge. Besides the
        // round trip, both types must give the same raw value for an edge.
        for (qh::widget::WidgetEdge e : allWidgetEdges) {
            QCOMPARE(fromModelEdge(toModelEdge(e)), e);
            QCOMPARE(widgetEdgeRawValue(toModelEdge(e)), rawValue(e));
        }
    }
};

QTEST_MAIN(tst_FloatingWidgetState)
#include "tst_FloatingWidgetState.moc"
