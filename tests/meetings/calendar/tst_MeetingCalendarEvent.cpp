/*
 * Checks the functions that find meeting links in an event's texts and those that choose the event
 * for a running meeting or a reminder. They work on plain values, with no store, clock or event
 * loop: calendarEvent() builds events relative to one fixed `now`, which is then passed to the
 * function under test. The larger sets of cases are tables, where a slot ending in _data supplies
 * the rows for the slot of the same name.
 */
#include "meetings/calendar/LinkFinder.h"
#include "meetings/calendar/MeetingCalendarEvent.h"

#include <QTest>
#include <QTimeZone>

using namespace qh;
using Service = MeetingCatalog::Service;

// Lets a test table hold lists of events; it has to stand before the column of this type is added
// and fetched.
Q_DECLARE_METATYPE(QList<qh::MeetingCalendarEvent>)

namespace {

const QDateTime now = QDateTime(QDate(2026, 5, 4), QTime(10, 0), QTimeZone::utc());

// Minutes count from `now` and are negative for the past: ("E", -35, 30) runs from 09:25 to 09:55.
// With a service but no code the event is linked to a meeting of unknown code; without a service
// the code is ignored.
MeetingCalendarEvent calendarEvent(const char *id, int startMinutes, int lengthMinutes = 30, std::optional<Service> service = std::nullopt,
                           const char *code = nullptr)
{
    MeetingCalendarEvent e;
    e.identifier = QString::fromLatin1(id);
    e.start = now.addSecs(startMinutes * 60);
    e.end = e.start.addSecs(lengthMinutes * 60);
    if (service) {
        // This address is no meeting link itself; the meeting is set by hand on the next line
        // instead of being read from it.
        e.link = QUrl(QStringLiteral("https://example.invalid/") + e.identifier);
        e.meeting = MeetingCatalog::PageMatch{*service, code ? std::optional(QString::fromLatin1(code)) : std::nullopt};
    }
    return e;
}

// Gives a failed comparison a readable text; no event may therefore be called "none".
QString idOf(const std::optional<MeetingCalendarEvent> &e)
{
    return e ? e->identifier : QStringLiteral("none");
}

} // namespace

class tst_MeetingCalendarEvent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void links()
    {
        const QUrl zoom(QStringLiteral("https://zoom.us/j/123456789"));
        // A recognised URL field wins over the notes.
        auto link = MeetingCalendarEvent::meetingLink(zoom, std::nullopt, QStringLiteral("https://meet.google.com/abc-defg-hij"));
        // The result is a pair: the link as found, then the service and code recognised in it.
        QCOMPARE(link->first, zoom);
        // An unrecognised URL field lets the notes speak.
        link = MeetingCalendarEvent::meetingLink(QUrl(QStringLiteral("https://example.com/agenda")), std::nullopt,
                                                 QStringLiteral("Agenda: https://example.com/a, call: (https://meet.google.com/abc-defg-hij)."));
        // The agenda link comes first in the notes but belongs to no service, so the search goes
        // on to the next. The bracket and full stop around that one are cut off.
        QCOMPARE(link->second, (MeetingCatalog::PageMatch{Service::Meet, QStringLiteral("abc-defg-hij")}));
        QCOMPARE(link->first, QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));
        // Plain http, and a scheme written in capitals, are never offered.
        QVERIFY(!MeetingCalendarEvent::meetingLink(std::nullopt, QStringLiteral("http://zoom.us/j/123456789"), std::nullopt));
        QVERIFY(!MeetingCalendarEvent::meetingLink(std::nullopt, QStringLiteral("HTTPS://zoom.us/j/123456789"), std::nullopt));
        // The location's link before the notes'.
        link = MeetingCalendarEvent::meetingLink(std::nullopt, QStringLiteral("Room 4 / https://zoom.us/j/123456789"),
                                                 QStringLiteral("https://meet.google.com/abc-defg-hij"));
        QCOMPARE(link->second.service, Service::Zoom);
        // Links in angle brackets, as mail clients write them.
        QCOMPARE(findLinks(QStringLiteral("Join <https://meet.google.com/abc-defg-hij>")).first().url,
                 QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));
        // A closing bracket stays when its opening one is inside the link, while the full stop
        // after it goes.
        QCOMPARE(findLinks(QStringLiteral("see https://en.wikipedia.org/wiki/Foo_(bar).")).first().text,
                 QStringLiteral("https://en.wikipedia.org/wiki/Foo_(bar)"));
    }

    // Invitations written by word processors and in other scripts put typographic quotes,
    // no-break spaces and full-width punctuation right against the link.
    void linksEndAtTheTextAroundThem_data()
    {
        // The columns are filled in this order by the << of each row, and the types must be those
        // the test fetches.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        const QString zoom = QStringLiteral("https://zoom.us/j/123456789");
        QTest::newRow("curly quotes") << QStringLiteral(u"Join “https://zoom.us/j/123456789” now") << zoom;
        QTest::newRow("no-break space") << QStringLiteral(u"https://zoom.us/j/123456789\u00A0(passcode 42)") << zoom;
        QTest::newRow("ideographic full stop") << QStringLiteral(u"会議：https://zoom.us/j/123456789。") << zoom;
        QTest::newRow("full-width brackets") << QStringLiteral(u"（https://zoom.us/j/123456789）") << zoom;
        QTest::newRow("em dash") << QStringLiteral(u"https://zoom.us/j/123456789—bring the slides") << zoom;
        QTest::newRow("ideographic space") << QStringLiteral(u"https://zoom.us/j/123456789\u3000次回") << zoom;
        // Letters of other scripts belong to the address.
        QTest::newRow("letters stay") << QStringLiteral(u"see https://example.com/café.") << QStringLiteral(u"https://example.com/café");
        // A pasted blob (a long tracking address, an encoded attachment) neither stops the search
        // nor takes the meeting link after it.
        QTest::newRow("a link of 100,000 characters before")
            << QStringLiteral("https://example.com/") + QString(100000, u'a') + QStringLiteral(" and https://zoom.us/j/123456789")
            << zoom;
    }
    void linksEndAtTheTextAroundThem()
    {
        QFETCH(QString, text);
        QFETCH(QString, link);
        const QList<FoundLink> found = findLinks(text);
        // Each :// in these rows starts one link, so the count shows that none was lost or split
        // in two.
        QCOMPARE(found.size(), text.count(QLatin1String("://")));
        // The last one, because the row with the long address holds two links and the expected one
        // comes second.
        QCOMPARE(found.last().text, link);
        // The row with the accented letter is no meeting link, so recognition is checked for the
        // Zoom rows only.
        if (link.contains(QLatin1String("zoom.us")))
            QCOMPARE(MeetingCalendarEvent::meetingLink(std::nullopt, std::nullopt, text)->second,
                     (MeetingCatalog::PageMatch{Service::Zoom, QStringLiteral("123456789")}));
    }

    void matching_data()
    {
        QTest::addColumn<QList<MeetingCalendarEvent>>("events");
        // An empty text stands for "no code"; the test turns it into an empty optional.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // A starts four minutes from now and has the code. B is Zoom without a code and D has no
        // link, and both start right now, yet A wins.
        QTest::newRow("code beats nearer starts")
            << QList<MeetingCalendarEvent>{calendarEvent("A", 4, 30, Service::Zoom, "abc"), calendarEvent("B", 0, 30, Service::Zoom), calendarEvent("D", 0)}
            << "abc" << "A";
        // X starts now but its code proves it to be another meeting; D, without a link, could
        // still be the right one.
        QTest::newRow("other codes lose to an unlinked event")
            << QList<MeetingCalendarEvent>{calendarEvent("X", 0, 30, Service::Zoom, "xyz"), calendarEvent("D", 2)} << "abc" << "D";
        QTest::newRow("other codes and nothing else") << QList<MeetingCalendarEvent>{calendarEvent("X", 0, 30, Service::Zoom, "xyz")} << "abc" << "none";
        // Y is 3 minutes away and X 20, both on Zoom. D starts now but names no service, so it
        // ranks behind them.
        QTest::newRow("no code: same service by start")
            << QList<MeetingCalendarEvent>{calendarEvent("X", -20, 30, Service::Zoom, "xyz"), calendarEvent("Y", 3, 30, Service::Zoom, "qqq"), calendarEvent("D", 0)}
            << "" << "Y";
        QTest::newRow("another service is never chosen") << QList<MeetingCalendarEvent>{calendarEvent("T", 0, 30, Service::Teams)} << "" << "none";
        // The limit is included at both ends: this one starts at 10:05, and the next ended at
        // 09:55.
        QTest::newRow("starts exactly five minutes ahead") << QList<MeetingCalendarEvent>{calendarEvent("S", 5)} << "" << "S";
        QTest::newRow("ended exactly five minutes ago") << QList<MeetingCalendarEvent>{calendarEvent("E", -35, 30)} << "" << "E";
    }
    void matching()
    {
        QFETCH(QList<MeetingCalendarEvent>, events);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        const auto found = MeetingCalendarEvent::matching(Service::Zoom, code.isEmpty() ? std::nullopt : std::optional(code), now, events);
        QCOMPARE(idOf(found), expected);
    }

    void near_bounds()
    {
        auto late = calendarEvent("L", -40, 30);
        // Half a second past the five minutes. Compared in whole seconds, this would count as 300
        // and be let in.
        late.end = now.addMSecs(-300'500);
        QCOMPARE(idOf(MeetingCalendarEvent::matching(Service::Zoom, std::nullopt, now, {late})), QStringLiteral("none"));
        // Equal distances: the first in the list.
        const auto before = calendarEvent("before", -10), after = calendarEvent("after", 10);
        QCOMPARE(idOf(MeetingCalendarEvent::closest({before, after}, now)), QStringLiteral("before"));
        QCOMPARE(idOf(MeetingCalendarEvent::closest({after, before}, now)), QStringLiteral("after"));
    }

    void reminders()
    {
        // Pairs on either side of each limit: 300 and 301 seconds ahead, 120 and 121 seconds ago.
        auto in300 = calendarEvent("in300", 5, 30, Service::Zoom);
        auto in301 = in300;
        in301.identifier = QStringLiteral("in301");
        in301.start = now.addSecs(301);
        auto ago120 = calendarEvent("ago120", -2, 30, Service::Zoom);
        auto ago121 = ago120;
        ago121.identifier = QStringLiteral("ago121");
        ago121.start = now.addSecs(-121);
        // Well inside the time window, so only its missing link can keep it out.
        const auto unlinked = calendarEvent("unlinked", 1);
        const QList<MeetingCalendarEvent> all{in300, in301, ago120, ago121, unlinked};
        QStringList due;
        for (const auto &e : MeetingCalendarEvent::dueForReminder(all, now, 300, {}))
            due << e.identifier;
        // With 300 seconds of notice, starts from 120 seconds ago to 300 ahead are due, both ends
        // included.
        QCOMPARE(due, (QStringList{"in300", "ago120"}));
        // Zero switches reminders off altogether: even ago120, which lies within the time after
        // the start, is not returned.
        QVERIFY(MeetingCalendarEvent::dueForReminder(all, now, 0, {}).isEmpty());
        // The last argument names events to pass over, so just ago120 is left.
        QCOMPARE(MeetingCalendarEvent::dueForReminder(all, now, 300, {QStringLiteral("in300")}).size(), 1);
    }

    void equality()
    {
        auto a = calendarEvent("A", 0), b = a;
        // The copy had no count; zero attendees and an unknown number must not compare equal.
        b.attendeeCount = 0;
        QVERIFY(!(a == b));
    }
};

// No application object is made, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(tst_MeetingCalendarEvent)
#include "tst_MeetingCalendarEvent.moc"
