#pragma once

#include "meetings/calendar/CalendarStore.h"

#include <QFuture>
#include <QTimeZone>

#include <memory>

namespace qh {

class Clock;
class SerialExecutor;

// The events around an instant, for matching a call to its event and for reminders.
class MeetingEventSource {
public:
    virtual ~MeetingEventSource() = default;
    virtual QCoro::Task<QList<MeetingCalendarEvent>> currentEvents(QDateTime at) = 0;
};

// The application's one reader of the user's calendars. Its state lives on its own executor:
// every operation runs there in turn, and callers await the results. The events around now are
// kept for five minutes and forgotten when the calendars change. Reads never fail: without
// access they give empty lists.
class MeetingCalendar final : public MeetingEventSource, public UpcomingEventSource {
public:
    // `zone` is the user's calendar's; none is the system's as it is at each read, so that a
    // zone changed while the application runs is followed.
    MeetingCalendar(std::shared_ptr<CalendarStore> store, Clock &clock, std::optional<QTimeZone> zone = std::nullopt);
    ~MeetingCalendar() override;
    Q_DISABLE_COPY_MOVE(MeetingCalendar)

    // Full access means a chosen calendar source can be read; there is no prompt to show.
    QCoro::Task<bool> requestAccess();
    void startObserving();
    // Called after a change of the calendars (once observing), on the thread the store tells
    // it on (the file watcher's: the main thread), when the cache is already on its way out: a
    // read asked for then sees the change.
    void addChangeListener(std::function<void()> listener);
    QCoro::Task<void> invalidate();
    QCoro::Task<QStringList> attendees(QString identifier);
    QCoro::Task<QList<UpcomingMeetingEvent>> upcomingEvents(QDateTime from, int days) override;
    QCoro::Task<QList<MeetingCalendarEvent>> currentEvents(QDateTime at) override;

    static std::optional<MeetingCalendarEvent> meetingEvent(const CalendarItem &item);
    static std::optional<UpcomingMeetingEvent> upcomingEvent(const CalendarItem &item, const QDateTime &now, const QTimeZone &zone);
    static UpcomingAttendee attendee(const CalendarParticipant &participant, const std::optional<QString> &organizer);
    static std::optional<QString> email(const QString &participantAddress);

    static constexpr double cacheSeconds = 300;
    static constexpr double lookBehindSeconds = 10800;
    static constexpr double lookAheadSeconds = 43200;

private:
    QFuture<QList<MeetingCalendarEvent>> readCurrent(QDateTime at);
    QFuture<QList<UpcomingMeetingEvent>> readUpcoming(QDateTime from, int days);
    QFuture<QStringList> readAttendees(QString identifier);
    QFuture<void> clearCache();

    std::shared_ptr<CalendarStore> m_store;
    Clock &m_clock;
    std::optional<QTimeZone> m_zone;
    std::unique_ptr<SerialExecutor> m_executor;
    // On the executor:
    QList<MeetingCalendarEvent> m_cached;
    std::optional<QDateTime> m_refreshedAt;
    std::chrono::nanoseconds m_refreshedMonotonic{};
    bool m_observing = false;
    QList<std::function<void()>> m_listeners; // main thread
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qh
