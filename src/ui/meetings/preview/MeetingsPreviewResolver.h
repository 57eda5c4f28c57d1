#pragma once

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/library/MeetingsNavigator.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace qh {

// Which item the meetings home previews: the stored selection while it still exists, else a
// fallback, so the side panel shows something whenever there is anything to show. Reads only
// its arguments.
namespace MeetingsPreviewResolver {

struct Event {
    QString id; // the upcoming event's key
    QDateTime start;
    bool operator==(const Event &) const = default;
};

// Every event of the upcoming days, in their order.
std::vector<Event> events(const QList<UpcomingDay> &days);

std::optional<MeetingsNavigator::Selection> resolve(const std::optional<MeetingsNavigator::Selection> &current,
                                                    MeetingsNavigator::HomeTab tab, const std::vector<QUuid> &meetings,
                                                    const std::vector<Event> &events, const std::vector<QUuid> &folders,
                                                    const QDateTime &now, const QTimeZone &zone);

} // namespace MeetingsPreviewResolver

// The selection the preview column writes back once the lists have loaded: none while they
// load, when nothing resolves, or when it is already stored.
std::optional<MeetingsNavigator::Selection> meetingsSelectionToSettle(const std::optional<MeetingsNavigator::Selection> &stored,
                                                                     const std::optional<MeetingsNavigator::Selection> &resolved,
                                                                     bool isSettled);

} // namespace qh
