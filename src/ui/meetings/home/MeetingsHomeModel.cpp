#include "ui/meetings/home/MeetingsHomeModel.h"

#include "meetings/library/MeetingsLibrary.h"
#include "ui/meetings/preview/MeetingsPreviewResolver.h"

#include <algorithm>

namespace qh::MeetingsHome {

using Route = MeetingsNavigator::Route;
using Entries = MeetingsHomeState::Entries;

QList<UpcomingMeetingEvent> defaultVisibleUpcoming(const QList<UpcomingDay> &days, bool showsAll)
{
    QList<UpcomingMeetingEvent> events;
    for (const UpcomingDay &day : days)
        for (const UpcomingMeetingEvent &event : day.events) {
            if (!showsAll && events.size() >= collapsedUpcomingEvents)
                return events;
            events << event;
        }
    return events;
}

bool isFolderRoute(const MeetingsHomeState &state)
{
    return state.route.kind == Route::Kind::Folder;
}

bool showsUpcoming(const MeetingsHomeState &state)
{
    return state.calendarConnected || (state.libraryLoaded && !state.entries.empty());
}

bool showsWelcome(const MeetingsHomeState &state)
{
    return !isFolderRoute(state) && state.libraryLoaded && state.entries.empty();
}

bool showsPastSkeleton(const MeetingsHomeState &state)
{
    return !isFolderRoute(state) && !state.libraryLoaded;
}

bool showsPastSection(const MeetingsHomeState &state)
{
    return !isFolderRoute(state) && state.libraryLoaded && !state.entries.empty();
}

bool showsBanner(const MeetingsHomeState &state)
{
    return state.setupNeedsAttention && !state.sidebarCardShowing;
}

bool askAvailable(const MeetingsHomeState &state)
{
    return state.askConfigured && !state.entries.empty();
}

bool isSettled(const MeetingsHomeState &state)
{
    return state.libraryLoaded && state.upcomingLoaded
        && (state.homeTab == MeetingsNavigator::HomeTab::Past || state.foldersLoaded);
}

Entries filteredEntries(const Entries &entries, const QString &filter)
{
    Entries kept;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept),
                 [&](const MeetingStore::IndexEntry &entry) { return MeetingsLibrary::matches(entry, filter); });
    return kept;
}

Entries visiblePastMeetings(const MeetingsHomeState &state)
{
    if (isFolderRoute(state))
        return state.folderMeetings;
    if (state.homeTab == MeetingsNavigator::HomeTab::Folders || !state.libraryLoaded)
        return {};
    return filteredEntries(state.entries, state.filterText);
}

std::vector<QUuid> pastOrder(const MeetingsHomeState &state)
{
    std::vector<QUuid> ids;
    for (const auto &day : MeetingsLibrary::days(visiblePastMeetings(state)))
        for (const auto &entry : day.second)
            ids.push_back(entry.id);
    return ids;
}

QList<Selection> navigationOrder(const MeetingsHomeState &state)
{
    QList<Selection> order;
    if (!isFolderRoute(state) && state.calendarConnected) {
        const auto visible = state.visibleUpcoming ? state.visibleUpcoming : defaultVisibleUpcoming;
        for (const UpcomingMeetingEvent &event : visible(state.upcomingDays, state.upcomingExpanded))
            order << Selection::upcoming(event.id());
    }
    if (!isFolderRoute(state) && state.homeTab == MeetingsNavigator::HomeTab::Folders) {
        if (state.foldersLoaded)
            for (const MeetingsHomeFolder &folder : state.folders)
                order << Selection::folder(folder.id);
        return order;
    }
    for (const QUuid &id : pastOrder(state))
        order << Selection::meeting(id);
    return order;
}

std::optional<Selection> currentSelection(const MeetingsHomeState &state)
{
    std::vector<QUuid> meetings;
    for (const MeetingStore::IndexEntry &entry : state.entries)
        meetings.push_back(entry.id);
    std::vector<QUuid> folders;
    for (const MeetingsHomeFolder &folder : state.folders)
        folders.push_back(folder.id);
    return MeetingsPreviewResolver::resolve(state.stored, state.homeTab, meetings, MeetingsPreviewResolver::events(state.upcomingDays),
                                            folders, state.now, state.zone);
}

std::optional<Selection> moveTarget(const MeetingsHomeState &state, int step)
{
    const QList<Selection> order = navigationOrder(state);
    if (order.isEmpty())
        return std::nullopt;
    const std::optional<Selection> current = currentSelection(state);
    const qsizetype at = current ? order.indexOf(*current) : -1;
    if (at < 0)
        return step < 0 ? order.last() : order.first();
    return order.at(std::clamp<qsizetype>(at + step, 0, order.size() - 1));
}

std::optional<OpenRequest> openTarget(const MeetingsHomeState &state,
                                      const std::function<std::optional<QUuid>(const UpcomingMeetingEvent &)> &recording)
{
    const std::optional<Selection> current = currentSelection(state);
    if (!current)
        return std::nullopt;
    switch (current->kind) {
    case Selection::Kind::Meeting:
        return OpenRequest{Route::meeting(current->id), pastOrder(state)};
    case Selection::Kind::Folder:
        return OpenRequest{Route::folder(current->id), std::nullopt};
    case Selection::Kind::UpcomingEvent:
        for (const UpcomingDay &day : state.upcomingDays)
            for (const UpcomingMeetingEvent &event : day.events) {
                if (event.id() != current->eventID)
                    continue;
                // Only the event being recorded leads somewhere: to its recording's page.
                const std::optional<QUuid> meeting = recording ? recording(event) : std::nullopt;
                if (!meeting)
                    return std::nullopt;
                return OpenRequest{Route::meeting(*meeting), std::nullopt};
            }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Selection> focusPastTarget(const MeetingsHomeState &state)
{
    const std::vector<QUuid> ids = pastOrder(state);
    if (state.stored && state.stored->kind == Selection::Kind::Meeting
        && std::find(ids.begin(), ids.end(), state.stored->id) != ids.end())
        return std::nullopt;
    if (ids.empty())
        return std::nullopt;
    return Selection::meeting(ids.front());
}

} // namespace qh::MeetingsHome
