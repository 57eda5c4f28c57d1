/*
 * Runs a MeetingCalendar over an IcalCalendarStore that reads a real .ics file from a temporary
 * folder, so parsing, recurrence, time zones and caching are checked together. Before each test
 * init() writes a fresh copy of the fixture and builds first the store, then the calendar on top
 * of it; cleanup() takes them down in reverse. The store asks for its paths through a lambda over
 * `sources`, so a test can change that list at any time. Expected times are written in UTC while
 * the calendar works in New York time.
 */
#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/calendar/IcalCalendarStore.h"

#include "core/Clock.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using Service = MeetingCatalog::Service;

namespace {

// The text has to end in Z or an offset: without one fromString() takes it as local time and the
// result would vary with the machine's zone.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

QByteArray fixture()
{
    // The macro must expand to a string literal, as it is joined with the file name at compile
    // time. A file that can't be opened gives an empty array.
    QFile f(QStringLiteral(QUILLHAVEN_CALENDAR_FIXTURES "/team.ics"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if every byte was accepted. The QFile is closed on return, which flushes it, so a
// reader that opens the path afterwards sees the whole content.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// The calendar reader over the fixture calendar: a weekly series in New York time across the
// start of daylight saving, with an exception and a moved occurrence, an all-day event, a
// cancelled one and one the user declined.
class tst_IcalCalendar : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared before the store and so destroyed after it, because the store's lambda reads this
    // list through `this`.
    QStringList sources;
    // No test here advances it, so by this clock a cached list never grows old.
    ManualClock clock;
    const QTimeZone newYork{"America/New_York"};
    std::shared_ptr<IcalCalendarStore> store;
    std::unique_ptr<MeetingCalendar> calendar;

    QString file() const { return dir.filePath(QStringLiteral("calendars/team.ics")); }

private Q_SLOTS:
    void init()
    {
        // mkpath() also succeeds when the folder exists, which matters from the second test on:
        // `dir` is shared by the whole run.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("calendars")));
        QVERIFY(write(file(), fixture()));
        sources = {dir.filePath(QStringLiteral("calendars"))};
        store = std::make_shared<IcalCalendarStore>([this] { return sources; },
                                                    [] { return QStringList{QStringLiteral("Me@Example.com")}; }, newYork);
        calendar = std::make_unique<MeetingCalendar>(store, clock, newYork);
    }
    void cleanup()
    {
        // The calendar goes first, as it works on the store.
        calendar.reset();
        store.reset();
    }

    void weekly_series_across_daylight_saving()
    {
        // 05:00 UTC is midnight in New York on 1 March, still winter time. Forty days reach to 10
        // April, which takes in the six Mondays from 2 March to 6 April.
        const auto rows = QCoro::waitFor(calendar->upcomingEvents(utc("2026-03-01T05:00:00Z"), 40));
        QList<QDateTime> weekly;
        QStringList others;
        for (const auto &r : rows) {
            // The moved occurrence keeps the series' id, so it is collected here with the regular
            // ones.
            if (r.event.seriesID == QStringLiteral("weekly-sync@example.com"))
                weekly << r.event.start;
            else
                others << r.event.identifier;
        }
        // Sorted so that the comparison checks which starts are present, not the order of the
        // rows.
        std::sort(weekly.begin(), weekly.end());
        // 09:00 in New York is 14:00 UTC before the change and 13:00 after; the 16th is left
        // out and the 23rd moved to 11:00.
        QCOMPARE(weekly, (QList<QDateTime>{utc("2026-03-02T14:00:00Z"), utc("2026-03-09T13:00:00Z"), utc("2026-03-23T15:00:00Z"),
                                           utc("2026-03-30T13:00:00Z"), utc("2026-04-06T13:00:00Z")}));
        // The all-day and the cancelled events never show; the declined one does, marked so.
        QCOMPARE(others, QStringList{QStringLiteral("declined@example.com")});

        // Dereferenced without a check for end(): the comparison of the weekly starts returns from
        // the test if this one is missing.
        const auto row = *std::find_if(rows.begin(), rows.end(), [](const auto &r) { return r.event.start == utc("2026-03-09T13:00:00Z"); });
        QCOMPARE(row.myStatus, UpcomingAttendee::Status::Accepted);
        QVERIFY(row.event.isRecurring);
        QCOMPARE(row.event.attendeeCount, 4);
        QCOMPARE(row.event.meeting, (MeetingCatalog::PageMatch{Service::Meet, QStringLiteral("abc-defg-hij")}));
        QCOMPARE(row.attendees.size(), 4);
        QVERIFY(row.attendees[0].isOrganizer && !row.attendees[1].isOrganizer);
        QVERIFY(row.attendees[1].isCurrentUser);
        QCOMPARE(row.attendees[1].email, QStringLiteral("me@example.com"));
        QCOMPARE(row.attendees[2].status, UpcomingAttendee::Status::Tentative);
        QVERIFY(row.attendees[3].isRoom);
        // Of the four attendees the user and the room are left out.
        QCOMPARE(row.otherAttendees().size(), 2);
        QVERIFY(row.color);
        // The colour parts are fractions from 0 to 1, so the byte is recovered by scaling and
        // rounding: 0x1B is 27, stored as 27/255.
        QCOMPARE(qRound(row.color->red * 255), 0x1B);
        const auto declined = *std::find_if(rows.begin(), rows.end(), [](const auto &r) { return r.event.identifier == QStringLiteral("declined@example.com"); });
        QCOMPARE(declined.myStatus, UpcomingAttendee::Status::Declined);
    }

    void events_around_now_and_matching()
    {
        // 09:30 in New York, half an hour into that Monday's occurrence.
        const auto events = QCoro::waitFor(calendar->currentEvents(utc("2026-03-09T13:30:00Z")));
        QCOMPARE(events.size(), 1); // no all-day, cancelled or declined event
        QCOMPARE(events.first().title, QStringLiteral("Weekly sync"));
        QCOMPARE(events.first().start, utc("2026-03-09T13:00:00Z"));
        // The calendar id is the configured source, here the folder and not the .ics file in it.
        QCOMPARE(events.first().calendarID, sources.first());

        // Five minutes after the moved occurrence began at 15:00 UTC.
        const QDateTime moved = utc("2026-03-23T15:05:00Z");
        const auto around = QCoro::waitFor(calendar->currentEvents(moved));
        const auto match = MeetingCalendarEvent::matching(Service::Zoom, QStringLiteral("123456789"), moved, around);
        QVERIFY(match);
        QCOMPARE(match->title, QStringLiteral("Weekly sync (moved)"));
        QVERIFY(match->isRecurring);
        // The event around this time is linked to Zoom, so asking for Teams finds nothing, even
        // without a code to compare.
        QCOMPARE(MeetingCalendarEvent::matching(Service::Teams, std::nullopt, moved, around), std::nullopt);

        const auto names = QCoro::waitFor(calendar->attendees(QStringLiteral("weekly-sync@example.com")));
        // The room is among the names, although otherAttendees() leaves it out; the user is
        // missing from both.
        QCOMPARE(names, (QStringList{QStringLiteral("Ada"), QStringLiteral("Grace"), QStringLiteral("Board room")}));
    }

    void a_changed_file_invalidates_the_cache()
    {
        // Observation has to start before the file changes, or the calendar would not hear of it
        // and would go on serving the cached title.
        calendar->startObserving();
        const QDateTime now = utc("2026-03-09T13:30:00Z");
        QCOMPARE(QCoro::waitFor(calendar->currentEvents(now)).first().title, QStringLiteral("Weekly sync"));
        QByteArray changed = fixture();
        // The line break in the pattern limits the change to titles that end there, so "Weekly
        // sync (moved)" stays as it is.
        changed.replace("SUMMARY:Weekly sync\n", "SUMMARY:Weekly sync with the new team\n");
        QVERIFY(write(file(), changed));
        // Still within the five minutes of the cache: only the change notice makes it read again.
        QTRY_COMPARE_WITH_TIMEOUT(QCoro::waitFor(calendar->currentEvents(now)).first().title,
                                  QStringLiteral("Weekly sync with the new team"), 10000);
    }

    void upcoming_days()
    {
        // The fixed time is 08:00 in New York, an hour before the day's occurrence of the series.
        UpcomingMeetings upcoming(*calendar, [] { return true; }, [this]() -> QCoro::Task<void> { co_await calendar->invalidate(); },
                                  [] { return utc("2026-03-09T12:00:00Z"); }, clock, newYork);
        QCoro::waitFor(upcoming.refresh());
        QVERIFY(upcoming.hasLoaded());
        // Only today: next Monday's occurrence is left out of the series.
        QCOMPARE(upcoming.days().size(), 1);
        // The day is named by its midnight in New York, not in UTC.
        QCOMPARE(upcoming.days().first().date, QDateTime(QDate(2026, 3, 9), QTime(0, 0), newYork));
        QCOMPARE(upcoming.days().first().events.size(), 2); // the series and the declined meeting
        QVERIFY(upcoming.days().first().events.first().overlaps == false);
    }

    void access()
    {
        sources.clear();
        // With no source configured there is nothing to grant: the request fails and the state is
        // "not determined" rather than "denied".
        QVERIFY(!QCoro::waitFor(calendar->requestAccess()));
        QCOMPARE(store->access(), CalendarAccess::NotDetermined);
        // A configured path that does not exist counts as denied, and reading then gives an empty
        // list instead of an error.
        sources = {dir.filePath(QStringLiteral("missing.ics"))};
        QCOMPARE(store->access(), CalendarAccess::Denied);
        QVERIFY(QCoro::waitFor(calendar->currentEvents(utc("2026-03-09T13:30:00Z"))).isEmpty());
        // A source may be a single file as well as a folder. The empty answer given for this same
        // time under denied access must not be reused.
        sources = {file()};
        QVERIFY(QCoro::waitFor(calendar->requestAccess()));
        QCOMPARE(QCoro::waitFor(calendar->currentEvents(utc("2026-03-09T13:30:00Z"))).size(), 1);
    }
};

// Provides a QCoreApplication without a GUI; the waits and the file change notice need its event
// loop.
QTEST_GUILESS_MAIN(tst_IcalCalendar)
#include "tst_IcalCalendar.moc"
