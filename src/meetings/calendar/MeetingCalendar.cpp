/*
 * Turns calendar items from the store into current meetings, rows for an upcoming list and
 * attendee names. Each read runs as a task on one serial executor, and the public coroutines only
 * await its future. The cached list and its two timestamps are touched only inside those tasks,
 * which is what keeps them consistent without a lock. A change reported by the store queues a
 * cache reset first and then calls the listeners, so startObserving() must have run for listeners
 * to hear anything.
 */
#include "meetings/calendar/MeetingCalendar.h"

#include "core/Clock.h"
#include "core/SerialExecutor.h"
#include "meetings/calendar/CalendarLogging.h"

#include <qcoro/qcorofuture.h>

namespace qh {

namespace {

using Status = UpcomingAttendee::Status;

Status statusOf(ParticipantStatus s)
{
    switch (s) {
    case ParticipantStatus::Pending: return Status::Pending;
    case ParticipantStatus::Accepted: return Status::Accepted;
    case ParticipantStatus::Declined: return Status::Declined;
    case ParticipantStatus::Tentative: return Status::Tentative;
    case ParticipantStatus::Delegated: return Status::Accepted;
    case ParticipantStatus::Completed: return Status::Accepted;
    case ParticipantStatus::InProcess: return Status::Pending;
    case ParticipantStatus::Unknown: return Status::Unknown;
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new one is left unmapped.
    return Status::Unknown;
}

// The pointer refers into the item's own list, so it must not outlive the item. If the user is
// invited under several addresses, the first entry decides.
const CalendarParticipant *firstCurrentUser(const CalendarItem &item)
{
    if (!item.attendees)
        return nullptr;
    for (const auto &p : *item.attendees)
        if (p.isCurrentUser)
            return &p;
    return nullptr;
}

// Start and end must be set, since both are dereferenced unchecked; meetingEvent() and
// upcomingEvent() test them first.
MeetingCalendarEvent eventOf(const CalendarItem &item)
{
    MeetingCalendarEvent e;
    e.identifier = item.identifier;
    e.title = item.title.value_or(QString());
    e.start = *item.start;
    e.end = *item.end;
    if (const auto link = MeetingCalendarEvent::meetingLink(item.url, item.location, item.notes)) {
        e.link = link->first;
        e.meeting = link->second;
    }
    if (item.attendees)
        e.attendeeCount = int(item.attendees->size());
    e.seriesID = item.externalIdentifier;
    e.calendarID = item.calendarIdentifier;
    // A detached occurrence counts as recurring even when it carries no rule of its own.
    e.isRecurring = item.hasRecurrenceRules || item.isDetached;
    return e;
}

Duration seconds(double s)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

} // namespace

MeetingCalendar::MeetingCalendar(std::shared_ptr<CalendarStore> store, Clock &clock, std::optional<QTimeZone> zone)
    : m_store(std::move(store))
    , m_clock(clock)
    , m_zone(std::move(zone))
    , m_executor(std::make_unique<SerialExecutor>(QStringLiteral(".meetingCalendar")))
{
}

// The flag goes down first, so later change notifications do nothing. The executor is then shut
// down while the members its tasks reach through this still exist.
MeetingCalendar::~MeetingCalendar()
{
    *m_alive = false;
    m_executor->shutdown();
}

std::optional<QString> MeetingCalendar::email(const QString &address)
{
    if (!address.left(7).toLower().startsWith(QLatin1String("mailto:")))
        return std::nullopt;
    const QString rest = address.mid(7);
    QString decoded = QUrl::fromPercentEncoding(rest.toUtf8());
    if (decoded.isEmpty() && !rest.isEmpty())
        decoded = rest;
    decoded = decoded.toLower();
    if (!decoded.contains(u'@'))
        return std::nullopt;
    return decoded;
}

UpcomingAttendee MeetingCalendar::attendee(const CalendarParticipant &p, const std::optional<QString> &organizer)
{
    UpcomingAttendee a;
    a.name = p.name;
    a.email = email(p.address);
    a.isCurrentUser = p.isCurrentUser;
    // Compared with the address as stored, prefix included, not with the decoded email.
    a.isOrganizer = organizer && *organizer == p.address;
    a.isRoom = p.type == CalendarParticipant::Type::Room || p.type == CalendarParticipant::Type::Resource;
    a.status = statusOf(p.status);
    return a;
}

std::optional<MeetingCalendarEvent> MeetingCalendar::meetingEvent(const CalendarItem &item)
{
    if (item.allDay || item.cancelled)
        return std::nullopt;
    // A meeting the user declined is dropped here, whereas upcomingEvent() keeps it and shows the
    // status.
    if (item.attendees && !item.attendees->isEmpty())
        if (const CalendarParticipant *me = firstCurrentUser(item); me && me->status == ParticipantStatus::Declined)
            return std::nullopt;
    if (!item.start || !item.end)
        return std::nullopt;
    return eventOf(item);
}

std::optional<UpcomingMeetingEvent> MeetingCalendar::upcomingEvent(const CalendarItem &item, const QDateTime &now, const QTimeZone &zone)
{
    if (item.allDay || item.cancelled || !item.start || !item.end)
        return std::nullopt;
    // An ended meeting stays for the rest of the day it started on: at 17:00 one from 09:00 to
    // 09:30 is still listed, yesterday's is not. Ending exactly now counts as ended.
    if (!(*item.end > now) && item.start->toTimeZone(zone).date() != now.toTimeZone(zone).date())
        return std::nullopt;
    UpcomingMeetingEvent row;
    row.event = eventOf(item);
    row.event.attendeeCount = item.attendees ? int(item.attendees->size()) : 0;
    // Only the details are capped: with 80 attendees the count says 80 and the row carries 50.
    if (item.attendees)
        for (qsizetype i = 0; i < item.attendees->size() && i < 50; ++i)
            row.attendees << attendee(item.attendees->at(i), item.organizer);
    row.color = item.calendarColor;
    const CalendarParticipant *me = firstCurrentUser(item);
    // A user who is not listed as an attendee, as in an entry without invitations, counts as
    // attending.
    row.myStatus = me ? statusOf(me->status) : Status::Accepted;
    return row;
}

QCoro::Task<bool> MeetingCalendar::requestAccess()
{
    co_return m_store->access() == CalendarAccess::FullAccess;
}

void MeetingCalendar::startObserving()
{
    if (m_observing)
        return;
    m_observing = true;
    // Held weakly and checked before any member is used, because the store may still call back
    // after this object is gone.
    std::weak_ptr<bool> alive = m_alive;
    m_store->observeChanges([this, alive] {
        // Readers see the change at their next read: the executor clears the cache before it
        // runs any read asked for after this.
        if (auto a = alive.lock(); a && *a) {
            clearCache();
            // Iterates over a copy, so a listener may add another during the loop; the new one is
            // first called at the next change.
            const auto listeners = m_listeners;
            for (const auto &listener : listeners)
                listener();
        }
    });
}

void MeetingCalendar::addChangeListener(std::function<void()> listener)
{
    m_listeners << std::move(listener);
}

QFuture<void> MeetingCalendar::clearCache()
{
    // Dropping the timestamp is enough: readCurrent() looks at m_cached only while it is set.
    return m_executor->submit([this] { m_refreshedAt.reset(); });
}

QCoro::Task<void> MeetingCalendar::invalidate()
{
    co_await clearCache();
}

QFuture<QList<MeetingCalendarEvent>> MeetingCalendar::readCurrent(QDateTime now)
{
    return m_executor->submit([this, now] {
        // Checked before the cache, so losing access empties the result at once.
        if (m_store->access() != CalendarAccess::FullAccess)
            return QList<MeetingCalendarEvent>{};
        // Fresh only while both clocks agree: a wall clock set back (or an earlier instant)
        // must not keep a list that was read for a later time.
        if (m_refreshedAt) {
            // Measured between the instants asked for: a list read for 10:00:00 and requested for
            // 09:59:58 has an age of -2000 ms and is read again.
            const qint64 wallAge = m_refreshedAt->msecsTo(now);
            const Duration age = m_clock.now() - m_refreshedMonotonic;
            if (wallAge >= 0 && wallAge < qint64(cacheSeconds * 1000) && age < seconds(cacheSeconds))
                return m_cached;
        }
        QList<MeetingCalendarEvent> events;
        for (const CalendarItem &item : m_store->events(now.addSecs(-qint64(lookBehindSeconds)), now.addSecs(qint64(lookAheadSeconds))))
            if (auto e = meetingEvent(item))
                events << *e;
        m_cached = events;
        m_refreshedAt = now;
        m_refreshedMonotonic = m_clock.now();
        qCInfo(lcMeetingCalendar).noquote() << QStringLiteral("Calendar read: %1 events").arg(events.size());
        return events;
    });
}

QCoro::Task<QList<MeetingCalendarEvent>> MeetingCalendar::currentEvents(QDateTime at)
{
    co_return co_await readCurrent(at);
}

QFuture<QList<UpcomingMeetingEvent>> MeetingCalendar::readUpcoming(QDateTime now, int days)
{
    return m_executor->submit([this, now, days] {
        QList<UpcomingMeetingEvent> rows;
        if (m_store->access() != CalendarAccess::FullAccess)
            return rows;
        const QTimeZone zone = m_zone.value_or(QTimeZone::systemTimeZone());
        // 00:00 does not exist where the clocks move at midnight: the day's first moment does.
        const QDateTime dayStart = now.toTimeZone(zone).date().startOfDay(zone);
        // The earlier bound wins: the day's start keeps today's ended meetings in range, and just
        // after midnight the look-behind still reaches into yesterday.
        const QDateTime from = std::min(now.addSecs(-qint64(lookBehindSeconds)), dayStart);
        // Days are spans of 24 hours, so across a clock change the end shifts in local time.
        // Computing in double avoids int overflow, which would begin at 25 days.
        const QDateTime to = now.addMSecs(qint64(double(days) * 86400.0 * 1000.0));
        for (const CalendarItem &item : m_store->events(from, to))
            if (auto row = upcomingEvent(item, now, zone))
                rows << *row;
        return rows;
    });
}

QCoro::Task<QList<UpcomingMeetingEvent>> MeetingCalendar::upcomingEvents(QDateTime from, int days)
{
    co_return co_await readUpcoming(from, days);
}

QFuture<QStringList> MeetingCalendar::readAttendees(QString identifier)
{
    return m_executor->submit([this, identifier] {
        QStringList names;
        if (m_store->access() != CalendarAccess::FullAccess)
            return names;
        const auto item = m_store->item(identifier);
        if (!item || !item->attendees)
            return names;
        QSet<QString> seen;
        for (const CalendarParticipant &p : *item->attendees) {
            if (p.isCurrentUser || !p.name)
                continue;
            const QString name = p.name->trimmed();
            if (name.isEmpty() || name.contains(u'@'))
                continue;
            // Names are compared without case and the first spelling wins: "Ann Lee" followed by "
            // ann lee " gives only "Ann Lee".
            if (seen.contains(name.toLower()))
                continue;
            seen.insert(name.toLower());
            names << name;
            // The limit counts names kept, not attendees looked at, so skipped entries use up no
            // places.
            if (names.size() == 12)
                break;
        }
        return names;
    });
}

QCoro::Task<QStringList> MeetingCalendar::attendees(QString identifier)
{
    co_return co_await readAttendees(identifier);
}

} // namespace qh
