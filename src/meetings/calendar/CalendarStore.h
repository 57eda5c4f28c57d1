#pragma once

#include "meetings/calendar/UpcomingMeetings.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qh {

// Settings of the calendar reader: the .ics files and folders the user chose, and the user's
// own e-mail addresses (how the user is known among an event's attendees).
namespace CalendarSettings {
inline const QString sourcesKey = QStringLiteral("Quillhaven.Meetings.CalendarSources");
inline const QString addressesKey = QStringLiteral("Quillhaven.Meetings.CalendarAddresses");
} // namespace CalendarSettings

enum class CalendarAccess { NotDetermined, Restricted, Denied, FullAccess, WriteOnly };

enum class ParticipantStatus { Unknown, Pending, Accepted, Declined, Tentative, Delegated, Completed, InProcess };

struct CalendarParticipant {
    enum class Type { Unknown, Person, Room, Resource, Group };
    std::optional<QString> name;
    QString address; // as written ("mailto:…")
    bool isCurrentUser = false;
    Type type = Type::Unknown;
    ParticipantStatus status = ParticipantStatus::Unknown;
    bool operator==(const CalendarParticipant &) const = default;
};

// One occurrence of a calendar event as the store gives it.
struct CalendarItem {
    QString identifier;
    std::optional<QString> title;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    bool allDay = false;
    bool cancelled = false;
    std::optional<QList<CalendarParticipant>> attendees; // absent: the event has no attendee list
    std::optional<QString> organizer;                    // the organizer's address
    std::optional<QUrl> url;
    std::optional<QString> location;
    std::optional<QString> notes;
    std::optional<QString> externalIdentifier;
    std::optional<QString> calendarIdentifier;
    std::optional<MeetingCalendarColor> calendarColor;
    bool hasRecurrenceRules = false;
    bool isDetached = false; // an occurrence moved or changed on its own
    bool operator==(const CalendarItem &) const = default;
};

// The user's calendars. access() may be asked from any thread; the reads run on the calendar's
// executor; the change handler may be called on any thread.
class CalendarStore {
public:
    virtual ~CalendarStore() = default;
    virtual CalendarAccess access() const = 0;
    // Every occurrence overlapping [from, to), in the store's order.
    virtual QList<CalendarItem> events(const QDateTime &from, const QDateTime &to) = 0;
    virtual std::optional<CalendarItem> item(const QString &identifier) = 0;
    virtual void observeChanges(std::function<void()> changed) = 0;
    // The chosen sources changed (the settings' keys): a store over files reads them again.
    // A store whose sources never change has nothing to do. Main thread.
    virtual void sourcesChanged() {}
};

} // namespace qh
