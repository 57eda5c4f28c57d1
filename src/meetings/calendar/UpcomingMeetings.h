#pragma once

#include "core/Cancellation.h"
#include "meetings/calendar/MeetingCalendarEvent.h"

#include <QObject>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qh {

class Clock;

struct UpcomingAttendee {
    enum class Status { Accepted, Declined, Tentative, Pending, Unknown };
    std::optional<QString> name;
    std::optional<QString> email; // lowercased
    bool isCurrentUser = false;
    bool isOrganizer = false;
    bool isRoom = false; // a room or a resource
    Status status = Status::Unknown;
    bool operator==(const UpcomingAttendee &) const = default;

    // The trimmed name, else the part of the address before "@".
    std::optional<QString> displayName() const;
};

// sRGB components of a calendar's colour.
struct MeetingCalendarColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const MeetingCalendarColor &) const = default;
};

struct UpcomingMeetingEvent {
    MeetingCalendarEvent event;
    QList<UpcomingAttendee> attendees; // at most 50, in calendar order
    std::optional<MeetingCalendarColor> color;
    UpcomingAttendee::Status myStatus = UpcomingAttendee::Status::Accepted;
    bool overlaps = false;
    bool operator==(const UpcomingMeetingEvent &) const = default;

    // "<identifier>@<start as seconds since 2001-01-01 UTC, shortest form, whole numbers with .0>"
    QString id() const;
    // Everyone but the user, rooms and resources.
    QList<UpcomingAttendee> otherAttendees() const;
};

struct UpcomingDay {
    QDateTime date; // the start of the day
    QList<UpcomingMeetingEvent> events;
    bool operator==(const UpcomingDay &) const = default;
};

// Where the coming days' events come from. Never fails: without calendar access the list is empty.
class UpcomingEventSource {
public:
    virtual ~UpcomingEventSource() = default;
    virtual QCoro::Task<QList<UpcomingMeetingEvent>> upcomingEvents(QDateTime from, int days) = 0;
};

// The coming week's meetings grouped by day for the meetings pages, refreshed once a minute
// while started. Main thread. A refresh that finishes after a later one has published is
// dropped, so a slow read never puts older values back.
class UpcomingMeetings : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpcomingMeetings)

public:
    // `zone` is the user's calendar's; none is the system's as it is at each refresh, so that a
    // zone changed while the application runs regroups the days at the next refresh.
    UpcomingMeetings(UpcomingEventSource &source, std::function<bool()> isEnabled,
                     std::function<QCoro::Task<void>()> invalidate, std::function<QDateTime()> now, Clock &clock,
                     std::optional<QTimeZone> zone = std::nullopt, QObject *parent = nullptr);
    ~UpcomingMeetings() override;

    const QList<UpcomingDay> &days() const { return m_days; }
    std::optional<QDateTime> lastSyncedAt() const { return m_lastSyncedAt; }
    bool hasLoaded() const { return m_hasLoaded; }
    int finishedToday() const { return m_finishedToday; }

    void start();
    void stop();
    // The once-a-minute refresh runs (between start() and stop()).
    bool isRunning() const { return m_loop != nullptr; }
    QCoro::Task<void> refresh();
    // A refresh that shows the list as not loaded first.
    QCoro::Task<void> reload();
    // A manual synchronisation: the source forgets its cache, then a refresh.
    QCoro::Task<void> synchronize();

    static QList<UpcomingDay> groupByDay(const QList<UpcomingMeetingEvent> &events, const QDateTime &now, const QTimeZone &zone);
    static int finishedTodayCount(const QList<UpcomingMeetingEvent> &events, const QDateTime &now, const QTimeZone &zone);

    static constexpr int daysAhead = 7;

Q_SIGNALS:
    void daysChanged();
    void lastSyncedAtChanged();
    void hasLoadedChanged();
    void finishedTodayChanged();

private:
    QCoro::Task<void> loop(CancellationToken token);
    void setHasLoaded(bool loaded);

    UpcomingEventSource &m_source;
    std::function<bool()> m_isEnabled;
    std::function<QCoro::Task<void>()> m_invalidate;
    std::function<QDateTime()> m_now;
    Clock &m_clock;
    std::optional<QTimeZone> m_zone;
    std::unique_ptr<CancellationSource> m_loop;
    quint64 m_started = 0;   // refreshes begun
    quint64 m_published = 0; // the latest refresh that published
    QList<UpcomingDay> m_days;
    std::optional<QDateTime> m_lastSyncedAt;
    bool m_hasLoaded = false;
    int m_finishedToday = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qh
