/*
 * Checks the cache, the access gate and the conversion rules of MeetingCalendar against a store
 * held in memory. FakeStore returns the list a test put in `items` whatever span is asked for, and
 * counts its reads, so the count tells a cached answer from a new one. Two times are in play: the
 * one passed to a call acts as the wall clock, while ManualClock measures the real time that has
 * passed. A test moves them together or apart. init() makes new objects for each test, so the
 * count starts at zero.
 */
#include "meetings/calendar/MeetingCalendar.h"

#include "core/Clock.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

using namespace qh;

namespace {

// Fixed in UTC, so what is derived from it does not vary with the machine's zone.
const QDateTime noon(QDate(2026, 5, 4), QTime(12, 0), QTimeZone::utc());

struct FakeStore final : CalendarStore {
    // events() does not look at this, so an empty answer under Denied comes from the calendar's
    // own check.
    CalendarAccess granted = CalendarAccess::FullAccess;
    QList<CalendarItem> items;
    int reads = 0;
    // Start of the span last asked for; the end is not recorded.
    QDateTime readFrom;
    // Empty until observeChanges() was called, and calling an empty std::function throws: a test
    // must call startObserving() before it fires this.
    std::function<void()> changed;
    CalendarAccess access() const override { return granted; }
    QList<CalendarItem> events(const QDateTime &from, const QDateTime &) override
    {
        // Only reads of the event list count; a lookup through item() leaves the number alone.
        ++reads;
        readFrom = from;
        return items;
    }
    std::optional<CalendarItem> item(const QString &identifier) override
    {
        for (const auto &i : items)
            if (i.identifier == identifier)
                return i;
        return std::nullopt;
    }
    void observeChanges(std::function<void()> handler) override { changed = std::move(handler); }
};

// A half-hour event from noon. Without people `attendees` stays unset, which differs from an empty
// list; `withList` asks for the empty list.
CalendarItem meeting(const char *id, QList<CalendarParticipant> attendees = {}, bool withList = false)
{
    CalendarItem i;
    i.identifier = QString::fromLatin1(id);
    i.start = noon;
    i.end = noon.addSecs(1800);
    if (withList || !attendees.isEmpty())
        i.attendees = attendees;
    return i;
}

// A null name leaves the name unset. Everyone gets the same address, so only names tell these
// people apart.
CalendarParticipant person(const char *name, ParticipantStatus status = ParticipantStatus::Accepted, bool me = false)
{
    CalendarParticipant p;
    if (name)
        p.name = QString::fromUtf8(name);
    p.address = QStringLiteral("mailto:someone@example.com");
    p.status = status;
    p.isCurrentUser = me;
    return p;
}

} // namespace

class tst_MeetingCalendar : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeStore> store;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<MeetingCalendar> calendar;

    QList<MeetingCalendarEvent> current(const QDateTime &at) { return QCoro::waitFor(calendar->currentEvents(at)); }

private Q_SLOTS:
    void init()
    {
        store = std::make_shared<FakeStore>();
        store->items = {meeting("one")};
        clock = std::make_unique<ManualClock>();
        calendar = std::make_unique<MeetingCalendar>(store, *clock, QTimeZone::utc());
    }

    // Both times move together. At 299 seconds the first list is still served; at exactly 300 it
    // has expired.
    void cache_lasts_five_minutes()
    {
        current(noon);
        clock->advance(299s);
        current(noon.addSecs(299));
        QCOMPARE(store->reads, 1);
        clock->advance(1s);
        current(noon.addSecs(300));
        QCOMPARE(store->reads, 2);
    }

    void clock_set_back_reads_again()
    {
        current(noon);
        clock->advance(10s);
        // The wall clock went back a minute: the list read for the later time is not reused.
        current(noon.addSecs(-60));
        QCOMPARE(store->reads, 2);
        // Nor is one kept past five minutes of real time while the wall clock stands still.
        clock->advance(300s);
        // The second list was read 10 seconds into the test and the manual clock now stands at
        // 310, so it is 300 seconds old although the time passed in has not moved.
        current(noon.addSecs(-60));
        QCOMPARE(store->reads, 3);
    }

    void invalidation()
    {
        calendar->startObserving();
        // Calling it twice must be harmless: the notice below still has to lead to a new read.
        calendar->startObserving();
        current(noon);
        store->changed();
        clock->advance(10s);
        // Ten seconds are far below the five minutes, so the second read is owed to the notice
        // alone.
        current(noon.addSecs(10));
        QCOMPARE(store->reads, 2);
        // The same by a direct call: one second later the list is read again.
        QCoro::waitFor(calendar->invalidate());
        current(noon.addSecs(11));
        QCOMPARE(store->reads, 3);
    }

    // Without a zone of its own "today" is the system's at each read, also after it changed.
    void upcoming_today_follows_a_changed_system_zone()
    {
        // A null value means TZ was not set at all; it is then removed again rather than set to an
        // empty text. The guard also does this when a failed check leaves the test early.
        const QByteArray saved = qgetenv("TZ");
        const auto restore = qScopeGuard([&] { saved.isNull() ? qunsetenv("TZ") : qputenv("TZ", saved); });
        qputenv("TZ", "Asia/Tokyo");
        MeetingCalendar followsSystem(store, *clock);
        // Ended at 14:45 UTC: the day before now (01:00 on the 5th) in Tokyo, today (09:00) in Los Angeles.
        CalendarItem ended = meeting("ended");
        // 23:30 to 23:45 on the 4th in Tokyo, 07:30 to 07:45 on the 4th in Los Angeles.
        ended.start = QDateTime(QDate(2026, 5, 4), QTime(14, 30), QTimeZone::utc());
        ended.end = ended.start->addSecs(900);
        store->items = {ended};
        const QDateTime now(QDate(2026, 5, 4), QTime(16, 0), QTimeZone::utc());
        QVERIFY(QCoro::waitFor(followsSystem.upcomingEvents(now, 7)).isEmpty());
        // Same calendar object, same event, same `now`: a zone remembered from construction or
        // from the first read would leave the list empty.
        qputenv("TZ", "America/Los_Angeles");
        QCOMPARE(QCoro::waitFor(followsSystem.upcomingEvents(now, 7)).size(), 1);
    }

    // Santiago moves its clocks from 00:00 to 01:00 on 6 September 2026: at 01:30 the coming days
    // are read from 3 hours back, the day's own start (01:00) being later.
    void upcoming_span_on_a_day_that_starts_after_midnight()
    {
        const QTimeZone santiago("America/Santiago");
        MeetingCalendar inSantiago(store, *clock, santiago);
        const QDateTime now(QDate(2026, 9, 6), QTime(1, 30), santiago);
        QCoro::waitFor(inSantiago.upcomingEvents(now, 7));
        // addSecs() counts elapsed time. The hour after midnight did not exist that day, so three
        // hours before 01:30 is 21:30 on the 5th, earlier than the day's start at 01:00.
        QCOMPARE(store->readFrom, now.addSecs(-10800));
    }

    void access_gate()
    {
        current(noon);
        store->granted = CalendarAccess::Denied;
        // Access is asked for before the cache is used: the list read a moment ago is withheld,
        // but not thrown away.
        QVERIFY(current(noon.addSecs(5)).isEmpty());
        QVERIFY(QCoro::waitFor(calendar->upcomingEvents(noon, 7)).isEmpty());
        QVERIFY(!QCoro::waitFor(calendar->requestAccess()));
        store->granted = CalendarAccess::FullAccess;
        QCOMPARE(current(noon.addSecs(6)).size(), 1); // the old list, still fresh
        // Still the very first read: neither of the refused calls reached the store.
        QCOMPARE(store->reads, 1);
    }

    void conversions()
    {
        // Two entries are marked as the user, the first tentative and the second declined.
        CalendarItem declined = meeting("declined", {person("Me", ParticipantStatus::Tentative, true), person("Me too", ParticipantStatus::Declined, true)});
        CalendarItem declinedFirst = meeting("declinedFirst", {person("Me", ParticipantStatus::Declined, true)});
        CalendarItem allDay = meeting("allDay");
        allDay.allDay = true;
        CalendarItem cancelled = meeting("cancelled");
        cancelled.cancelled = true;
        CalendarItem noEnd = meeting("noEnd");
        noEnd.end.reset();
        store->items = {declined, declinedFirst, allDay, cancelled, noEnd, meeting("bare")};
        QStringList ids;
        for (const auto &e : current(noon))
            ids << e.identifier;
        // Only the first entry marked as the user counts.
        QCOMPARE(ids, (QStringList{"declined", "bare"}));
        // "bare" has no attendee list, so its number is unknown here; the row for the coming days
        // gives 0 for it.
        QCOMPARE(current(noon).last().attendeeCount, std::nullopt);

        const auto rows = QCoro::waitFor(calendar->upcomingEvents(noon, 7));
        QStringList rowIds;
        for (const auto &r : rows)
            rowIds << r.event.identifier;
        // The coming days keep the meeting the user declined, which currentEvents() drops.
        // All-day, cancelled and open-ended events are missing from both.
        QCOMPARE(rowIds, (QStringList{"declined", "declinedFirst", "bare"}));
        QCOMPARE(rows[1].myStatus, UpcomingAttendee::Status::Declined);
        QCOMPARE(rows[2].event.attendeeCount, 0);
        // With no entry for the user among the attendees, the event counts as accepted.
        QCOMPARE(rows[2].myStatus, UpcomingAttendee::Status::Accepted);

        // Ended yesterday: dropped; ended earlier today: kept.
        CalendarItem earlier = meeting("earlier");
        // 10:00 to 11:00 on the same day; the other one ran from 12:00 to 12:30 the day before.
        earlier.start = noon.addSecs(-7200);
        earlier.end = noon.addSecs(-3600);
        CalendarItem yesterday = meeting("yesterday");
        yesterday.start = noon.addDays(-1);
        yesterday.end = noon.addDays(-1).addSecs(1800);
        // Called directly with the item, so neither store nor cache takes part.
        QVERIFY(MeetingCalendar::upcomingEvent(earlier, noon, QTimeZone::utc()));
        QVERIFY(!MeetingCalendar::upcomingEvent(yesterday, noon, QTimeZone::utc()));
    }

    void attendee_rules()
    {
        CalendarParticipant p = person("Room 1");
        p.address = QStringLiteral("MAILTO:Room%201@Example.com");
        p.type = CalendarParticipant::Type::Resource;
        const auto a = MeetingCalendar::attendee(p, QStringLiteral("MAILTO:Room%201@Example.com"));
        // The scheme is recognised in capitals, %20 is decoded to a space and the address is put
        // in lower case.
        QCOMPARE(a.email, QStringLiteral("room 1@example.com"));
        // The resource type makes it a room; the address equal to the organizer's makes it the
        // organizer.
        QVERIFY(a.isRoom && a.isOrganizer);
        // A mailto address without an @ is none, and an @ in a link of another scheme does not
        // make one.
        QCOMPARE(MeetingCalendar::email(QStringLiteral("mailto:nobody")), std::nullopt);
        QCOMPARE(MeetingCalendar::email(QStringLiteral("https://example.com/@x")), std::nullopt);
        p.status = ParticipantStatus::InProcess;
        // A status with no counterpart of its own is shown as pending.
        QCOMPARE(MeetingCalendar::attendee(p, std::nullopt).status, UpcomingAttendee::Status::Pending);
    }

    void attendee_names()
    {
        // Of these seven only the first "Alice" survives: two differ from it just in case or
        // spaces, one name is an address, one is the user, one is unset and one is blank.
        QList<CalendarParticipant> people{person("Alice"), person("alice "), person("ALICE"), person("bob@example.com"),
                                          person("Me", ParticipantStatus::Accepted, true), person(nullptr), person("  ")};
        // Enough people to pass the limit. The pointer from qPrintable() lasts to the end of the
        // statement, and person() copies the text before that.
        for (int i = 0; i < 15; ++i)
            people << person(qPrintable(QStringLiteral("Person %1").arg(i)));
        store->items = {meeting("team", people)};
        const auto names = QCoro::waitFor(calendar->attendees(QStringLiteral("team")));
        // Sixteen names are usable, Alice and Person 0 to 14; the list stops at twelve, with
        // Person 10.
        QCOMPARE(names.size(), 12);
        QCOMPARE(names.first(), QStringLiteral("Alice"));
        QCOMPARE(names.at(1), QStringLiteral("Person 0"));
        QVERIFY(QCoro::waitFor(calendar->attendees(QStringLiteral("missing"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingCalendar)
#include "tst_MeetingCalendar.moc"
