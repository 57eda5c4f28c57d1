#include "ui/meetings/upcoming/UpcomingRow.h"

#include "core/Clock.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/store/MeetingStore.h"
#include "ui/meetings/ask/JoinSplitButton.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qh;
using namespace std::chrono_literals;

class tst_UpcomingRow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<DeferredMeetingProcessor> m_processor;
    std::unique_ptr<MeetingCoordinator> m_coordinator;
    std::unique_ptr<MeetingsNavigator> m_navigator;
    QList<QUrl> m_opened;

    const QDateTime m_start = QDateTime(QDate(2026, 3, 10), QTime(9, 0, 20), QTimeZone::utc());

    UpcomingRow::Services services()
    {
        UpcomingRow::Services s;
        s.navigator = m_navigator.get();
        s.coordinator = m_coordinator.get();
        s.clock = m_clock.get();
        s.zone = QTimeZone::utc();
        return s;
    }
    UpcomingMeetingEvent event(int startInMinutes, const std::optional<QString> &link = {})
    {
        UpcomingMeetingEvent e;
        e.event.identifier = QStringLiteral("evt");
        e.event.title = QStringLiteral("Sync");
        e.event.start = QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()).addSecs(startInMinutes * 60);
        e.event.end = e.event.start.addSecs(3600);
        if (link) {
            e.event.link = QUrl(*link);
            e.event.meeting = MeetingCatalog::pageMatch(*e.event.link);
        }
        return e;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<ManualClock>(m_start);
        m_store = std::make_unique<MeetingStore>(m_dir->path(), *m_clock);
        m_processor = std::make_unique<DeferredMeetingProcessor>();
        MeetingCoordinator::Dependencies deps;
        deps.store = m_store.get();
        deps.processor = m_processor.get();
        deps.openURL = [this](const QUrl &url) { m_opened << url; };
        m_coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), *m_clock);
        m_navigator = std::make_unique<MeetingsNavigator>();
        m_opened.clear();
    }
    void cleanup()
    {
        m_coordinator.reset();
        m_store.reset();
    }

    // The countdown follows the clock minute by minute, computed from the minute's start.
    void countdownReArmsEachMinute()
    {
        UpcomingRow row(event(2), true, services());
        QCOMPARE(row.countdown().value_or(QString()), QStringLiteral("in 2 min"));
        m_clock->advance(40s); // 09:01:00
        QCOMPARE(row.countdown().value_or(QString()), QStringLiteral("in 1 min"));
        m_clock->advance(60s); // 09:02:00
        QCOMPARE(row.countdown().value_or(QString()), QStringLiteral("Starting now"));
    }

    // No link: no action until five minutes before, then "Take Notes" until the end.
    void takeNotesAppearsFiveMinutesBefore()
    {
        UpcomingRow row(event(6), true, services());
        QCOMPARE(row.action(), UpcomingRow::Action::none);
        m_clock->advance(40s + 60s); // 09:02:00, four minutes before
        QCOMPARE(row.action(), UpcomingRow::Action::takeNotes);
        QVERIFY(row.actionView());
    }

    void linkShowsTheJoinButtonProminentOnlyNearTheStart()
    {
        UpcomingRow row(event(120, QStringLiteral("https://meet.google.com/abc-defg-hij")), true, services());
        QCOMPARE(row.action(), UpcomingRow::Action::join);
        auto *join = qobject_cast<JoinSplitButton *>(row.actionView());
        QVERIFY(join);
        QVERIFY(!join->isProminent());
        QVERIFY(!join->isHappeningNow());
    }

    // The row's "Join" accessibility action goes through the coordinator's join rule.
    void accessibilityJoinFollowsTheJoinRule_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("opened");
        QTest::newRow("known https") << QStringLiteral("https://meet.google.com/abc-defg-hij") << QStringLiteral("Join with Google Meet") << true;
        QTest::newRow("unknown https") << QStringLiteral("https://example.org/r") << QStringLiteral("Join Meeting") << true;
        QTest::newRow("file") << QStringLiteral("file:///usr/share/applications/xterm.desktop") << QStringLiteral("Join Meeting") << false;
        QTest::newRow("custom scheme") << QStringLiteral("msteams://teams.microsoft.com/l/meetup") << QStringLiteral("Join Meeting") << false;
    }
    void accessibilityJoinFollowsTheJoinRule()
    {
        QFETCH(QString, link);
        QFETCH(QString, action);
        QFETCH(bool, opened);
        UpcomingRow row(event(2, link), true, services());
        QVERIFY(row.accessibilityActions().contains(action));
        row.performAccessibilityAction(action);
        QTRY_COMPARE(m_opened.size(), opened ? 1 : 0);
        QVERIFY(!m_coordinator->joinRequest()); // joining from the row never arms notes
    }

    void texts()
    {
        UpcomingMeetingEvent e = event(30);
        e.myStatus = UpcomingAttendee::Status::Tentative;
        e.overlaps = true;
        QCOMPARE(UpcomingRow::responseText(e).value_or(QString()), QStringLiteral("Maybe"));
        QCOMPARE(MeetingAccentBar::shapeFor(UpcomingRow::isMuted(e), e.overlaps), MeetingAccentBar::Shape::dotted);
        e.myStatus = UpcomingAttendee::Status::Accepted;
        QCOMPARE(UpcomingRow::responseText(e).value_or(QString()), QStringLiteral("Conflict"));
        QCOMPARE(MeetingAccentBar::shapeFor(UpcomingRow::isMuted(e), e.overlaps), MeetingAccentBar::Shape::parallel);
        UpcomingAttendee me;
        me.isCurrentUser = true;
        me.name = QStringLiteral("Me");
        UpcomingAttendee room;
        room.isRoom = true;
        room.name = QStringLiteral("Room 4");
        UpcomingAttendee blank;
        blank.name = QStringLiteral("   ");
        blank.email = QStringLiteral("sam@example.org");
        e.attendees = {me, room, blank};
        QCOMPARE(UpcomingRow::attendeeNames(e), QStringList{QStringLiteral("sam")});
        e.event.title.clear();
        QCOMPARE(UpcomingRow::titleText(e), QStringLiteral("Untitled event"));
    }

    void hoverSelectsAndClickFocusesTheList()
    {
        int focused = 0;
        UpcomingRow::Services s = services();
        s.listFocus = [&] { ++focused; };
        UpcomingRow row(event(30), true, s);
        row.activate();
        QCOMPARE(m_navigator->selection(), std::optional(MeetingsNavigator::Selection::upcoming(row.key())));
        QVERIFY(row.isSelected());
        row.activate();
        QCOMPARE(focused, 2);
    }
};

QTEST_MAIN(tst_UpcomingRow)
#include "tst_UpcomingRow.moc"
