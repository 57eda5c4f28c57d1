#include "meetings/calendar/MeetingCalendarEvent.h"

#include "meetings/calendar/LinkFinder.h"

#include <cmath>

namespace qh {

namespace {

// Milliseconds keep the comparisons exact where seconds with a fraction would round.
qint64 ms(const QDateTime &a, const QDateTime &b)
{
    return a.msecsTo(b);
}

} // namespace

std::optional<std::pair<QUrl, MeetingCatalog::PageMatch>> MeetingCalendarEvent::meetingLink(const std::optional<QUrl> &url,
                                                                                            const std::optional<QString> &location,
                                                                                            const std::optional<QString> &notes)
{
    if (url)
        if (const auto match = MeetingCatalog::pageMatch(*url))
            return std::pair{*url, *match};
    for (const auto *text : {&location, &notes}) {
        if (!*text)
            continue;
        for (const FoundLink &link : findLinks(**text)) {
            // Exactly "https", as written: only secure links are offered to open.
            if (!link.text.startsWith(QLatin1String("https://")))
                continue;
            if (const auto match = MeetingCatalog::pageMatch(link.url))
                return std::pair{link.url, *match};
        }
    }
    return std::nullopt;
}

std::optional<MeetingCalendarEvent> MeetingCalendarEvent::closest(const QList<MeetingCalendarEvent> &events, const QDateTime &instant)
{
    std::optional<MeetingCalendarEvent> best;
    qint64 bestDistance = 0;
    for (const auto &e : events) {
        const qint64 distance = std::abs(ms(instant, e.start));
        if (!best || distance < bestDistance) {
            best = e;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<MeetingCalendarEvent> MeetingCalendarEvent::matching(MeetingCatalog::Service service, const std::optional<QString> &code,
                                                                   const QDateTime &now, const QList<MeetingCalendarEvent> &events)
{
    QList<MeetingCalendarEvent> near, sameService;
    for (const auto &e : events)
        if (ms(e.start, now) >= -300'000 && ms(now, e.end) >= -300'000)
            near << e;
    for (const auto &e : near)
        if (e.meeting && e.meeting->service == service)
            sameService << e;
    if (code) {
        QList<MeetingCalendarEvent> sameCode;
        for (const auto &e : sameService)
            if (e.meeting->code && *e.meeting->code == *code)
                sameCode << e;
        if (auto found = closest(sameCode, now))
            return found;
    }
    QList<MeetingCalendarEvent> candidates;
    for (const auto &e : sameService)
        if (!code || !e.meeting->code)
            candidates << e;
    if (auto found = closest(candidates, now))
        return found;
    QList<MeetingCalendarEvent> unlinked;
    for (const auto &e : near)
        if (!e.meeting)
            unlinked << e;
    return closest(unlinked, now);
}

QList<MeetingCalendarEvent> MeetingCalendarEvent::dueForReminder(const QList<MeetingCalendarEvent> &events, const QDateTime &now,
                                                                 double lead, const QSet<QString> &excluding)
{
    QList<MeetingCalendarEvent> due;
    if (!(lead > 0) || events.isEmpty())
        return due;
    const qint64 leadMs = qint64(std::llround(lead * 1000));
    for (const auto &e : events) {
        const qint64 untilStart = ms(now, e.start);
        if (e.link && !excluding.contains(e.identifier) && untilStart <= leadMs && untilStart >= -120'000)
            due << e;
    }
    return due;
}

} // namespace qh
