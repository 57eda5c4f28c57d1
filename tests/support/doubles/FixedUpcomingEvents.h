#pragma once

#include "meetings/calendar/UpcomingMeetings.h"

namespace qh {

// The calendar's events given by hand: every read answers `events` at once.
class FixedUpcomingEvents final : public UpcomingEventSource {
public:
    QList<UpcomingMeetingEvent> events;
    QCoro::Task<QList<UpcomingMeetingEvent>> upcomingEvents(QDateTime, int) override { co_return QList(events); }
};

} // namespace qh
