/*
 * Picks the item to preview by a fixed order of preference and works out whether that pick has to
 * be stored. `events` reduces the upcoming days to keys and start times, `resolve` checks the
 * stored selection against the lists it is given before trying the fallbacks, and
 * `meetingsSelectionToSettle` compares the result with what is stored.
 */
#include "ui/meetings/preview/MeetingsPreviewResolver.h"

#include <algorithm>

namespace qh {

namespace MeetingsPreviewResolver {

std::vector<Event> events(const QList<UpcomingDay> &days)
{
    std::vector<Event> out;
    for (const auto &day : days)
        for (const auto &event : day.events)
            out.push_back({event.id(), event.event.start});
    return out;
}

std::optional<MeetingsNavigator::Selection> resolve(const std::optional<MeetingsNavigator::Selection> &current,
                                                    MeetingsNavigator::HomeTab tab, const std::vector<QUuid> &meetings,
                                                    const std::vector<Event> &events, const std::vector<QUuid> &folders,
                                                    const QDateTime &now, const QTimeZone &zone)
{
    using Selection = MeetingsNavigator::Selection;
    const auto contains = [](const std::vector<QUuid> &ids, const QUuid &id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    // An existing selection wins whatever the tab is: a listed meeting stays previewed on the
    // Folders tab.
    if (current) {
        bool exists = false;
        switch (current->kind) {
        case Selection::Kind::UpcomingEvent:
            exists = std::any_of(events.begin(), events.end(), [&](const Event &e) { return e.id == current->eventID; });
            break;
        case Selection::Kind::Meeting:
            exists = contains(meetings, current->id);
            break;
        case Selection::Kind::Folder:
            exists = contains(folders, current->id);
            break;
        }
        if (exists)
            return current;
    }
    if (tab == MeetingsNavigator::HomeTab::Folders && !folders.empty())
        return Selection::folder(folders.front());
    // Both dates are taken in `zone`, as a start can fall on another day elsewhere: 23:30 UTC on 4
    // May is 5 May at UTC+2. Today's first event comes before any past meeting, even if it has
    // already started.
    const QDate today = now.toTimeZone(zone).date();
    for (const auto &event : events)
        if (event.start.toTimeZone(zone).date() == today)
            return Selection::upcoming(event.id);
    if (!meetings.empty())
        return Selection::meeting(meetings.front());
    // Reached with no event today and no meetings, so this is the first event of another day.
    if (!events.empty())
        return Selection::upcoming(events.front().id);
    return std::nullopt;
}

} // namespace MeetingsPreviewResolver

// An empty result means "write nothing", not "clear the selection": the column skips `select` for
// it, so a stored item that is gone stays stored when nothing replaces it.
std::optional<MeetingsNavigator::Selection> meetingsSelectionToSettle(const std::optional<MeetingsNavigator::Selection> &stored,
                                                                     const std::optional<MeetingsNavigator::Selection> &resolved,
                                                                     bool isSettled)
{
    if (!isSettled || !resolved || stored == resolved)
        return std::nullopt;
    return resolved;
}

} // namespace qh
