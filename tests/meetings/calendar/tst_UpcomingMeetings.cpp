/*
 * Checks how UpcomingMeetings sorts events into days, counts finished ones and refreshes its list.
 * The grouping and counting functions are static and are called directly with events, a time and a
 * zone. For refreshes a model runs over ScriptedSource, which holds back each answer: a test
 * starts a refresh, releases its answer by number and only then waits for the task, since a wait
 * before the release would not end. The wall time comes from a lambda, while ManualClock drives
 * the minute loop.
 */
#include "meetings/calendar/UpcomingMeetings.h"

#include "core/Clock.h"

#include <QPromise>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorofuture.h>

using namespace qh;
using Status = UpcomingAttendee::Status;

namespace {

const QTimeZone zone("Europe/Berlin");

// A time in May 2026 in Berlin.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 5, day), QTime(hour, minute), zone);
}

UpcomingMeetingEvent row(const char *id, QDateTime start, QDateTime end, Status mine = Status::Accepted)
{
    UpcomingMeetingEvent r;
    r.event.identifier = QString::fromLatin1(id);
    r.event.start = std::move(start);
    r.event.end = std::move(end);
    r.myStatus = mine;
    return r;
}

// A source whose answers the test releases one at a time, to interleave refreshes.
struct ScriptedSource final : UpcomingEventSource {
    // Answers by number of call, counted from 0. A call without one gets an empty list.
    QList<QList<UpcomingMeetingEvent>> answers;
    QList<std::shared_ptr<QPromise<void>>> gates;
    int calls = 0;
    QCoro::Task<QList<UpcomingMeetingEvent>> upcomingEvents(QDateTime, int) override
    {
        // Taken before the first suspension, so each call keeps its own number however the answers
        // are released later.
        const int index = calls++;
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        // A QCoro task runs at once up to its first suspension, so the gate is in the list when
        // the call returns. The coroutine and the list share ownership of it.
        gates << gate;
        co_await gate->future();
        co_return answers.value(index);
    }
    // The call of that number must have been made already, otherwise there is no gate to open.
    void release(int index) { gates[index]->finish(); }
};

} // namespace

class tst_UpcomingMeetings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grouping()
    {
        const QDateTime now = at(4, 9, 30);
        const QList<UpcomingMeetingEvent> events{
            row("yesterday-into-today", at(3, 23), at(4, 10)),
            row("over", at(4, 8), at(4, 9)),
            row("a", at(4, 10), at(4, 11)),
            row("b", at(4, 11), at(4, 12)),   // touches a: no overlap
            row("c", at(4, 10, 30), at(4, 11, 30)),
            row("late", at(4, 23, 30), at(5, 1)),
            row("next-day", at(5, 0, 30), at(5, 1, 30)), // overlaps late in time, but late is listed under the 4th
            row("same-start-1", at(6, 9), at(6, 10)),
            row("same-start-2", at(6, 9), at(6, 10)),
        };
        const auto days = UpcomingMeetings::groupByDay(events, now, zone);
        // The 4th, 5th and 6th.
        QCOMPARE(days.size(), 3);
        QCOMPARE(days[0].date, at(4, 0));
        QStringList ids;
        QList<bool> overlaps;
        for (const auto &e : days[0].events) {
            ids << e.event.identifier;
            overlaps << e.overlaps;
        }
        // Ordered by start, so c at 10:30 comes before b at 11:00. The meeting that ended at 09:00
        // is gone, and the one from the evening before is listed under today because it is still
        // running.
        QCOMPARE(ids, (QStringList{"yesterday-into-today", "a", "c", "b", "late"}));
        // The first ends at 10:00 just as a begins, which is no overlap. c runs from 10:30 to
        // 11:30 and so overlaps both a and b, which do not overlap each other.
        QCOMPARE(overlaps, (QList<bool>{false, true, true, true, false}));
        QCOMPARE(days[1].events.size(), 1);
        QVERIFY(!days[1].events.first().overlaps);
        // Equal starts keep the order in which the events were given.
        QCOMPARE(days[2].events.first().event.identifier, QStringLiteral("same-start-1"));
        QVERIFY(days[2].events.first().overlaps);

        // Two rows of the same id do not mark each other.
        const auto twins = UpcomingMeetings::groupByDay({row("t", at(4, 10), at(4, 11)), row("t", at(4, 10), at(4, 11))}, now, zone);
        QVERIFY(!twins[0].events[0].overlaps);
    }

    // Santiago moves its clocks from 00:00 to 01:00 on 6 September 2026: that day starts at 01:00.
    void a_day_that_starts_after_midnight()
    {
        const QTimeZone santiago("America/Santiago");
        const QDate day(2026, 9, 6);
        const QDateTime now(day, QTime(9, 0), santiago);
        const auto days = UpcomingMeetings::groupByDay({row("m", now.addSecs(3600), now.addSecs(7200))}, now, santiago);
        QCOMPARE(days.size(), 1);
        // 00:00 does not exist on that day in this zone, so the day has to be named by its first
        // real moment.
        QVERIFY(days.first().date.isValid());
        QCOMPARE(days.first().date, QDateTime(day, QTime(1, 0), santiago));
    }

    void finished_today()
    {
        const QDateTime now = at(4, 12);
        const QList<UpcomingMeetingEvent> events{
            row("done", at(4, 9), at(4, 10)), row("declined", at(4, 9), at(4, 10), Status::Declined),
            row("began-yesterday", at(3, 23), at(4, 1)), row("running", at(4, 11), at(4, 13))};
        // Only "done" counts: one was declined, one ended today but began the day before, and one
        // is still running.
        QCOMPARE(UpcomingMeetings::finishedTodayCount(events, now, zone), 1);
    }

    void values()
    {
        UpcomingAttendee a;
        a.name = QStringLiteral("  ");
        a.email = QStringLiteral("grace@example.com");
        // A blank name counts as missing, and the part of the address before the @ takes its
        // place.
        QCOMPARE(a.displayName(), QStringLiteral("grace"));
        a.email.reset();
        // With neither name nor address there is nothing to show, not even an empty text.
        QCOMPARE(a.displayName(), std::nullopt);
        a.name = QStringLiteral(" Grace ");
        QCOMPARE(a.displayName(), QStringLiteral("Grace"));

        auto r = row("evt", QDateTime::fromSecsSinceEpoch(978'307'200 + 800'000'000, QTimeZone::utc()), {});
        // The id joins the identifier and the start in seconds, counted from 978'307'200 on the
        // Unix scale, with a decimal. Half a second more turns .0 into .5, so occurrences of one
        // event that start at different times get different ids.
        QCOMPARE(r.id(), QStringLiteral("evt@800000000.0"));
        r.event.start = r.event.start.addMSecs(500);
        QCOMPARE(r.id(), QStringLiteral("evt@800000000.5"));

        UpcomingAttendee me, room, organizer;
        me.isCurrentUser = true;
        room.isRoom = true;
        organizer.isOrganizer = true;
        r.attendees = {me, room, organizer};
        // The user and the room are left out; being the organizer is no reason to be.
        QCOMPARE(r.otherAttendees(), QList<UpcomingAttendee>{organizer});
    }

    void refreshes()
    {
        ScriptedSource source;
        source.answers = {{row("first", at(4, 10), at(4, 11))}, {row("second", at(4, 10), at(4, 11))}};
        bool enabled = true;
        // Captured by reference like `enabled`, so the test changes what the model sees by
        // assigning to it.
        QDateTime now = at(4, 9);
        ManualClock clock;
        UpcomingMeetings model(source, [&] { return enabled; }, {}, [&] { return now; }, clock, zone);
        QSignalSpy loaded(&model, &UpcomingMeetings::hasLoadedChanged);

        // The older refresh finishes last: its list must not replace the newer one.
        auto older = model.refresh();
        now = at(4, 9, 1);
        auto newer = model.refresh();
        // The second call is answered while the first is still held back.
        source.release(1);
        QCoro::waitFor(newer);
        QCOMPARE(model.days().first().events.first().event.identifier, QStringLiteral("second"));
        source.release(0);
        QCoro::waitFor(older);
        QCOMPARE(model.days().first().events.first().event.identifier, QStringLiteral("second"));
        QCOMPARE(model.lastSyncedAt(), at(4, 9, 1));
        QVERIFY(model.hasLoaded());

        // Disabled: the list empties, the last sync and the count stay.
        enabled = false;
        // Nothing is released here: a disabled refresh ends without asking the source, as the
        // unchanged number of calls confirms.
        QCoro::waitFor(model.refresh());
        QVERIFY(model.days().isEmpty());
        QCOMPARE(model.lastSyncedAt(), at(4, 9, 1));
        QCOMPARE(source.calls, 2);

        // A reload of an enabled, loaded list shows it as not loaded until the refresh ends.
        enabled = true;
        // Becomes answer number 2, for the third call. An empty list still counts as loaded.
        source.answers << QList<UpcomingMeetingEvent>{};
        // Forgets earlier signals, so that the two counted at the end are those of the reload: to
        // not loaded and back.
        loaded.clear();
        auto reload = model.reload();
        // The state has changed by the time reload() returns, before any answer is there.
        QVERIFY(!model.hasLoaded());
        source.release(2);
        QCoro::waitFor(reload);
        QVERIFY(model.hasLoaded());
        QCOMPARE(loaded.size(), 2);
    }

    // Without a zone of its own the list takes the system's at each refresh: a zone changed
    // while the application runs regroups the days.
    void follows_a_changed_system_zone()
    {
        // TZ belongs to the whole process, so it is put back on every way out of the test.
        const QByteArray saved = qgetenv("TZ");
        const auto restore = qScopeGuard([&] { saved.isNull() ? qunsetenv("TZ") : qputenv("TZ", saved); });
        qputenv("TZ", "Asia/Tokyo");
        // 08:30 on the 5th in Tokyo, 16:30 on the 4th in Los Angeles.
        const QDateTime start(QDate(2026, 5, 4), QTime(23, 30), QTimeZone::utc());
        ScriptedSource source;
        // The same event for both refreshes: only the zone can change the day it is listed under.
        source.answers = {{row("m", start, start.addSecs(1800))}, {row("m", start, start.addSecs(1800))}};
        ManualClock clock;
        // 21:00 in Tokyo and 05:00 in Los Angeles, both on the 4th, so the meeting is still to
        // come in either zone.
        const QDateTime now(QDate(2026, 5, 4), QTime(12, 0), QTimeZone::utc());
        UpcomingMeetings model(
            source, [] { return true; }, {}, [&] { return now; }, clock);
        auto inTokyo = model.refresh();
        source.release(0);
        QCoro::waitFor(inTokyo);
        QCOMPARE(model.days().first().date, QDateTime(QDate(2026, 5, 5), QTime(0, 0), QTimeZone("Asia/Tokyo")));

        qputenv("TZ", "America/Los_Angeles");
        auto inLosAngeles = model.refresh();
        source.release(1);
        QCoro::waitFor(inLosAngeles);
        QCOMPARE(model.days().first().date,
                 QDateTime(QDate(2026, 5, 4), QTime(0, 0), QTimeZone("America/Los_Angeles")));
    }

    void loop_every_minute()
    {
        ScriptedSource source;
        ManualClock clock;
        UpcomingMeetings model(source, [] { return true; }, {}, [] { return at(4, 9); }, clock, zone);
        model.start();
        model.start(); // once
        // start() refreshes at once, and the second call neither refreshes again nor adds another
        // loop.
        QCOMPARE(source.calls, 1);
        source.release(0);
        // Runs the event loop until the first refresh is through, before the manual clock is moved
        // on.
        QTRY_VERIFY(model.hasLoaded());
        clock.advance(std::chrono::seconds(59));
        QCOMPARE(source.calls, 1);
        clock.advance(std::chrono::seconds(1));
        QTRY_COMPARE(source.calls, 2);
        // Stopped while the second refresh is still waiting for its answer: its end must not lead
        // to another round, though two more minutes pass.
        model.stop();
        source.release(1);
        clock.advance(std::chrono::seconds(120));
        // Gives anything still pending the chance to run; without it the count could stay at 2
        // merely because nothing was processed.
        QCoreApplication::processEvents();
        QCOMPARE(source.calls, 2);
    }
};

// The timed waits and the resumed coroutines need the event loop of a QCoreApplication, but no
// GUI.
QTEST_GUILESS_MAIN(tst_UpcomingMeetings)
#include "tst_UpcomingMeetings.moc"
