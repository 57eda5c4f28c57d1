#include "meetings/calendar/UpcomingMeetings.h"

#include "core/Clock.h"
#include "core/StoredJson.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qh {

std::optional<QString> UpcomingAttendee::displayName() const
{
    if (name) {
        const QString trimmed = name->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (email) {
        const QStringList pieces = email->split(u'@', Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            return pieces.first();
    }
    return std::nullopt;
}

QString UpcomingMeetingEvent::id() const
{
    const double seconds = json::toReferenceSeconds(event.start);
    char buffer[64];
    // The shortest digits that read back as the same number, written out in full; exponents
    // only from 1e16 on.
    const auto result = std::abs(seconds) < 1e16 ? std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed)
                                                  : std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QLatin1String(".0");
    return event.identifier + u'@' + text;
}

QList<UpcomingAttendee> UpcomingMeetingEvent::otherAttendees() const
{
    QList<UpcomingAttendee> out;
    for (const auto &a : attendees)
        if (!a.isCurrentUser && !a.isRoom)
            out << a;
    return out;
}

UpcomingMeetings::UpcomingMeetings(UpcomingEventSource &source, std::function<bool()> isEnabled,
                                   std::function<QCoro::Task<void>()> invalidate, std::function<QDateTime()> now,
                                   Clock &clock, std::optional<QTimeZone> zone, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_isEnabled(std::move(isEnabled))
    , m_invalidate(std::move(invalidate))
    , m_now(std::move(now))
    , m_clock(clock)
    , m_zone(std::move(zone))
{
}

UpcomingMeetings::~UpcomingMeetings()
{
    *m_alive = false;
    stop();
}

void UpcomingMeetings::start()
{
    if (m_loop)
        return;
    m_loop = std::make_unique<CancellationSource>();
    [[maybe_unused]] auto detached = loop(m_loop->token());
}

void UpcomingMeetings::stop()
{
    if (!m_loop)
        return;
    m_loop->cancel();
    m_loop.reset();
}

QCoro::Task<void> UpcomingMeetings::loop(CancellationToken token)
{
    const std::shared_ptr<bool> alive = m_alive;
    Clock &clock = m_clock;
    while (!token.isCancelled()) {
        if (*alive)
            co_await refresh();
        if (token.isCancelled() || !*alive)
            co_return;
        co_await clock.sleep(std::chrono::seconds(60), token);
    }
}

void UpcomingMeetings::setHasLoaded(bool loaded)
{
    if (m_hasLoaded == loaded)
        return;
    m_hasLoaded = loaded;
    Q_EMIT hasLoadedChanged();
}

QCoro::Task<void> UpcomingMeetings::refresh()
{
    const quint64 generation = ++m_started;
    if (!m_isEnabled()) {
        m_published = generation;
        if (!m_days.isEmpty()) {
            m_days.clear();
            Q_EMIT daysChanged();
        }
        setHasLoaded(true);
        co_return;
    }
    const QDateTime now = m_now();
    const std::shared_ptr<bool> alive = m_alive;
    const QList<UpcomingMeetingEvent> events = co_await m_source.upcomingEvents(now, daysAhead);
    if (!*alive || generation < m_published)
        co_return; // a later refresh has already published newer values
    m_published = generation;
    const QTimeZone zone = m_zone.value_or(QTimeZone::systemTimeZone());
    const QList<UpcomingDay> days = groupByDay(events, now, zone);
    if (days != m_days) {
        m_days = days;
        Q_EMIT daysChanged();
    }
    const int finished = finishedTodayCount(events, now, zone);
    if (finished != m_finishedToday) {
        m_finishedToday = finished;
        Q_EMIT finishedTodayChanged();
    }
    m_lastSyncedAt = now;
    Q_EMIT lastSyncedAtChanged();
    setHasLoaded(true);
}

QCoro::Task<void> UpcomingMeetings::reload()
{
    if (m_isEnabled() && m_hasLoaded)
        setHasLoaded(false);
    co_await refresh();
}

QCoro::Task<void> UpcomingMeetings::synchronize()
{
    if (m_invalidate)
        co_await m_invalidate();
    co_await refresh();
}

namespace {

// Where the zone moves its clocks at midnight, the day starts at the first moment that exists.
QDateTime startOfDay(const QDateTime &instant, const QTimeZone &zone)
{
    return instant.toTimeZone(zone).date().startOfDay(zone);
}

} // namespace

QList<UpcomingDay> UpcomingMeetings::groupByDay(const QList<UpcomingMeetingEvent> &events, const QDateTime &now, const QTimeZone &zone)
{
    QList<UpcomingMeetingEvent> kept;
    for (const auto &e : events)
        if (e.event.end > now)
            kept << e;
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.event.start < b.event.start; });
    QList<UpcomingDay> days;
    for (const auto &e : kept) {
        const QDateTime key = startOfDay(std::max(e.event.start, now), zone);
        auto it = std::find_if(days.begin(), days.end(), [&](const UpcomingDay &d) { return d.date == key; });
        if (it == days.end()) {
            days << UpcomingDay{key, {}};
            it = days.end() - 1;
        }
        it->events << e;
    }
    std::stable_sort(days.begin(), days.end(), [](const auto &a, const auto &b) { return a.date < b.date; });
    for (UpcomingDay &day : days) {
        for (auto &e : day.events) {
            e.overlaps = std::any_of(day.events.begin(), day.events.end(), [&](const UpcomingMeetingEvent &o) {
                return o.id() != e.id() && o.event.start < e.event.end && e.event.start < o.event.end;
            });
        }
    }
    return days;
}

int UpcomingMeetings::finishedTodayCount(const QList<UpcomingMeetingEvent> &events, const QDateTime &now, const QTimeZone &zone)
{
    const QDate today = now.toTimeZone(zone).date();
    return int(std::count_if(events.begin(), events.end(), [&](const UpcomingMeetingEvent &e) {
        return e.event.start.toTimeZone(zone).date() == today && e.event.end <= now
               && e.myStatus != UpcomingAttendee::Status::Declined;
    }));
}

} // namespace qh

#include "moc_UpcomingMeetings.cpp"
