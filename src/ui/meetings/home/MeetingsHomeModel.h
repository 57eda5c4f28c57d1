#pragma once

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/store/MeetingStore.h"

#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

// A meeting folder as the home lists it.
struct MeetingsHomeFolder {
    QUuid id;
    QString name;
    bool operator==(const MeetingsHomeFolder &) const = default;
};

// What the meetings home shows and how its keys act, worked out from one reading of the
// services. Plain values, so the rules are tested without a display or a store; the page reads
// the services into a state at every change and key press.
struct MeetingsHomeState {
    using Selection = MeetingsNavigator::Selection;
    using Entries = std::vector<MeetingStore::IndexEntry>;

    MeetingsNavigator::Route route;
    MeetingsNavigator::HomeTab homeTab = MeetingsNavigator::HomeTab::Past;
    std::optional<Selection> stored; // the navigator's selection

    bool libraryLoaded = false;
    Entries entries;             // the library's, in its order
    bool askConfigured = false;  // the library has an asking service
    Entries folderMeetings;      // on a folder route: the meetings filed in it
    // The meetings filed in a folder; the page fills `folderMeetings` through it when set.
    std::function<Entries(const QUuid &folder)> meetingsInFolder;

    bool calendarConnected = false;
    bool upcomingLoaded = false;
    QList<UpcomingDay> upcomingDays;
    bool foldersLoaded = false;
    std::vector<MeetingsHomeFolder> folders; // in the folder library's order

    // The title row's notes button: the coordinator's state and the models' readiness.
    enum class Notes { Idle, Recording, Paused, Finishing };
    Notes notes = Notes::Idle;
    bool modelsReady = false;
    double recordedSeconds = 0;

    bool setupNeedsAttention = false;
    bool sidebarCardShowing = false;

    QString filterText;
    bool upcomingExpanded = false;

    // The events the upcoming card lists: all when expanded, else its first few.
    std::function<QList<UpcomingMeetingEvent>(const QList<UpcomingDay> &, bool showsAll)> visibleUpcoming;
    // Now and the user's zone: which upcoming events are today's, for what the preview shows.
    QDateTime now;
    QTimeZone zone = QTimeZone::systemTimeZone();
};

namespace MeetingsHome {

using Selection = MeetingsNavigator::Selection;

// How many upcoming events a collapsed card lists.
inline constexpr int collapsedUpcomingEvents = 3;
// The width from which the preview column stands beside the lists.
inline constexpr double dockedWidth = 920;

QList<UpcomingMeetingEvent> defaultVisibleUpcoming(const QList<UpcomingDay> &days, bool showsAll);

bool isFolderRoute(const MeetingsHomeState &state);
// The upcoming card shows with a connected calendar, or once the library holds meetings.
bool showsUpcoming(const MeetingsHomeState &state);
bool showsWelcome(const MeetingsHomeState &state);
bool showsPastSkeleton(const MeetingsHomeState &state);
bool showsPastSection(const MeetingsHomeState &state);
bool showsBanner(const MeetingsHomeState &state);
bool askAvailable(const MeetingsHomeState &state);
bool isSettled(const MeetingsHomeState &state);
// The entries that pass the past-notes filter, in library order.
MeetingsHomeState::Entries filteredEntries(const MeetingsHomeState::Entries &entries, const QString &filter);
// The meetings the lower part lists: the folder's on a folder route, none on the Folders tab or
// while loading, else the filtered library.
MeetingsHomeState::Entries visiblePastMeetings(const MeetingsHomeState &state);
// Those meetings' identifiers in the order of the day-grouped list.
std::vector<QUuid> pastOrder(const MeetingsHomeState &state);
// What the arrow keys walk: the listed upcoming events, then the past meetings (or, on the
// Folders tab, the folders); the past list alone on a folder route.
QList<Selection> navigationOrder(const MeetingsHomeState &state);
// What the preview column shows, and so what the keys act from: the stored selection while it
// still exists, else the preview's fallback over the whole library (never the filtered list).
std::optional<Selection> currentSelection(const MeetingsHomeState &state);
// The item an arrow key selects (`step` -1 up, +1 down), clamped at both ends; none when
// there is nothing to walk.
std::optional<Selection> moveTarget(const MeetingsHomeState &state, int step);

// What Return opens; none when the key is not handled.
struct OpenRequest {
    MeetingsNavigator::Route route;
    std::optional<std::vector<QUuid>> chrono;
    bool operator==(const OpenRequest &) const = default;
};
// `recording` answers the meeting being recorded for an event, when it is that event's.
std::optional<OpenRequest> openTarget(const MeetingsHomeState &state,
                                      const std::function<std::optional<QUuid>(const UpcomingMeetingEvent &)> &recording);
// The selection the down arrow in the search field makes; none keeps the one there is.
std::optional<Selection> focusPastTarget(const MeetingsHomeState &state);

} // namespace MeetingsHome

} // namespace qh
