#pragma once

#include "meetings/detection/MeetingCatalog.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

#include <optional>

namespace qh {

// One calendar event wherever the meeting features need one.
struct MeetingCalendarEvent {
    QString identifier;
    QString title;
    QDateTime start;
    QDateTime end;
    std::optional<QUrl> link;                       // present exactly when `meeting` is
    std::optional<MeetingCatalog::PageMatch> meeting;
    std::optional<int> attendeeCount;
    std::optional<QString> seriesID;
    std::optional<QString> calendarID;
    bool isRecurring = false;
    bool operator==(const MeetingCalendarEvent &) const = default;

    // The event's meeting link: its URL field when the catalogue knows it, else the first known
    // https link of the location, else of the notes.
    static std::optional<std::pair<QUrl, MeetingCatalog::PageMatch>> meetingLink(const std::optional<QUrl> &url,
                                                                                 const std::optional<QString> &location,
                                                                                 const std::optional<QString> &notes);
    // The event of a detected call: same service and code first, then same service without a
    // code, then, as a last resort, a near event without a meeting link.
    static std::optional<MeetingCalendarEvent> matching(MeetingCatalog::Service service, const std::optional<QString> &code,
                                                        const QDateTime &now, const QList<MeetingCalendarEvent> &events);
    // The event whose start is nearest; the first in the list on a tie.
    static std::optional<MeetingCalendarEvent> closest(const QList<MeetingCalendarEvent> &events, const QDateTime &instant);
    // Events with a link that start between 120 s ago and `lead` seconds from now, not excluded.
    static QList<MeetingCalendarEvent> dueForReminder(const QList<MeetingCalendarEvent> &events, const QDateTime &now,
                                                      double lead, const QSet<QString> &excluding);
};

} // namespace qh
