#include "meetings/calendar/NextMeeting.h"

#include "core/Clock.h"
#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/calendar/NextMeetingPreferences.h"
#include "shell/MeetingCountdown.h"

namespace qh {

NextMeeting::NextMeeting(NextMeetingPreferences &preferences, MeetingEventSource &source,
                         std::function<bool()> fullAccess, Clock &clock, std::optional<QTimeZone> zone, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_source(source)
    , m_fullAccess(std::move(fullAccess))
    , m_clock(clock)
    , m_zone(std::move(zone))
{
    connect(&m_preferences, &NextMeetingPreferences::changed, this, &NextMeeting::preferencesChanged);
    preferencesChanged();
}

NextMeeting::~NextMeeting()
{
    *m_alive = false;
    m_timer.reset();
}

void NextMeeting::preferencesChanged()
{
    const std::pair<bool, bool> pair{m_preferences.calendarEnabled(), m_preferences.showsNextMeeting()};
    // Any other setting changing leaves the pair, and so the activation, alone.
    if (m_lastPair == pair)
        return;
    m_lastPair = pair;
    setActive(pair.first && pair.second && m_fullAccess && m_fullAccess());
}

void NextMeeting::setActive(bool active)
{
    m_timer.reset();
    m_active = active;
    ++m_activation;
    if (active) {
        [[maybe_unused]] auto detached = refresh();
        scheduleTick();
        return;
    }
    if (m_event) {
        m_event.reset();
        Q_EMIT eventChanged();
    }
}

void NextMeeting::scheduleTick()
{
    m_timer = m_clock.callAfter(std::chrono::seconds(refreshSeconds), this, [this] {
        if (!m_active)
            return;
        [[maybe_unused]] auto detached = refresh();
        scheduleTick();
    });
}

QCoro::Task<void> NextMeeting::refresh()
{
    const QDateTime now = m_clock.wallNow();
    const quint64 activation = m_activation;
    const std::shared_ptr<bool> alive = m_alive;
    auto reading = m_source.currentEvents(now);
    const QList<MeetingCalendarEvent> events = co_await std::move(reading);
    // Switched off (or on again) meanwhile: this answer belongs to the old state.
    if (!*alive || !m_active || activation != m_activation)
        co_return;
    std::optional<MeetingCalendarEvent> next = nextEvent(events, now, m_zone.value_or(QTimeZone::systemTimeZone()));
    if (next == m_event)
        co_return;
    m_event = std::move(next);
    Q_EMIT eventChanged();
}

std::optional<MeetingCalendarEvent> NextMeeting::nextEvent(const QList<MeetingCalendarEvent> &events, const QDateTime &now,
                                                           const QTimeZone &zone)
{
    const QDate today = now.toTimeZone(zone).date();
    const QDateTime horizon = now.addSecs(qint64(lookAheadSeconds));
    const MeetingCalendarEvent *best = nullptr;
    for (const MeetingCalendarEvent &e : events) {
        if (!e.link || e.end <= now || e.start > horizon)
            continue;
        if (e.start.toTimeZone(zone).date() != today && e.start > now)
            continue;
        if (!best || e.start < best->start)
            best = &e;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

QString nextMeetingCountdownText(const QDateTime &until, const QDateTime &now)
{
    return meetingCountdownText(until, now);
}

} // namespace qh

#include "moc_NextMeeting.cpp"
