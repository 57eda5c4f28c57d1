#pragma once

#include "core/Cancellation.h"
#include "meetings/calendar/MeetingCalendarEvent.h"

#include <QCoroTask>
#include <QObject>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class Clock;
class MeetingEventSource;
class NextMeetingPreferences;

// The next calendar meeting with a meeting address, for the Home page's card and the tray's
// label. Active while the calendar is on, the user wants the next meeting shown and a calendar
// source can be read (asked when either setting changes); then it re-picks once a minute.
// Inactive, it publishes none. Main thread.
class NextMeeting final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NextMeeting)

public:
    static constexpr int refreshSeconds = 60;
    static constexpr double lookAheadSeconds = 43200;

    // `fullAccess`: whether the calendar can be read now. Without a zone of its own "today" is
    // the system's at each pick, so a zone changed while the application runs is followed.
    NextMeeting(NextMeetingPreferences &preferences, MeetingEventSource &source, std::function<bool()> fullAccess,
                Clock &clock, std::optional<QTimeZone> zone = std::nullopt, QObject *parent = nullptr);
    ~NextMeeting() override;

    const std::optional<MeetingCalendarEvent> &event() const { return m_event; }
    bool isActive() const { return m_active; }

    // Starts (refreshing at once) or stops the minute refresh; stopping clears the event.
    void setActive(bool active);
    // One pick from the source's events at this instant.
    QCoro::Task<void> refresh();

    // Of events with a link, not ended, starting within 12 hours and today (or already begun),
    // the earliest start; the first in the source's order on a tie.
    static std::optional<MeetingCalendarEvent> nextEvent(const QList<MeetingCalendarEvent> &events, const QDateTime &now,
                                                         const QTimeZone &zone);

Q_SIGNALS:
    void eventChanged();

private:
    void preferencesChanged();
    void scheduleTick();

    NextMeetingPreferences &m_preferences;
    MeetingEventSource &m_source;
    std::function<bool()> m_fullAccess;
    Clock &m_clock;
    std::optional<QTimeZone> m_zone;
    std::optional<MeetingCalendarEvent> m_event;
    std::optional<std::pair<bool, bool>> m_lastPair;
    bool m_active = false;
    quint64 m_activation = 0; // a refresh started under an earlier activation is not applied
    std::shared_ptr<void> m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// "now" within a minute of the start (or after it), else "in %1 min" up to 59 minutes (rounded
// up), else "in %1 h" (rounded down, at least 1).
QString nextMeetingCountdownText(const QDateTime &until, const QDateTime &now);

} // namespace qh
