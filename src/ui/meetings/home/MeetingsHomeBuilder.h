#pragma once

#include "ui/meetings/folders/MeetingFolderActions.h"
#include "ui/meetings/questions/AskAnythingBar.h"

#include <QTimeZone>

#include <functional>

class QWidget;

namespace qh {

class Clock;
class MeetingCoordinator;
class MeetingPreferences;
class MeetingPreviewServices;
class MeetingRowServices;
class MeetingSkillCatalog;
class MeetingsHomeSource;
class MeetingsHomeView;
class MeetingsNavigator;
class MeetingsSetup;
class QHPopoverCenter;
class UpcomingMeetings;

// Everything the meetings home is made over. The window's wiring fills it from the meetings
// feature, the screen catalogue from fixed data; both build the page with buildMeetingsHome, so
// the catalogue draws what the application shows. Every member is needed (a positional list
// that leaves one out does not compile); only the question session may be none.
struct MeetingsHomeParts {
    MeetingsNavigator &navigator;
    MeetingsHomeSource &source;
    Clock &clock;
    MeetingCoordinator &coordinator;
    MeetingsSetup &setup;
    UpcomingMeetings &upcoming;
    MeetingPreferences &preferences;
    // The skills the ask bar offers, the user's own among them.
    MeetingSkillCatalog &skills;
    // The library's question session; none: the ask bar sends nothing.
    AskAnythingBar::Session ask;
    // The folder actions of the grid, the folder pages and the rows' folder chips.
    FolderActionsEnvironment folders;
    // The window's: the meetings pane of the settings, and the meetings tour.
    std::function<void()> openSettings;
    std::function<void()> startTour;
    // The window's popovers, which hold the keys while one blocks the page (none outside a window).
    QHPopoverCenter *popovers;
    // The zone the upcoming rows tell their times in.
    QTimeZone zone;
    // The past rows' reads and actions; the home fills their application tile and folder chip.
    MeetingRowServices &rows;
    // The preview column's reads and actions.
    MeetingPreviewServices &preview;
};

// The meetings home with every block: the title row's actions, the setup banner, the welcome,
// the upcoming card, the past notes with their rows, the folders grid and pages, the ask bar
// and the preview column.
MeetingsHomeView *buildMeetingsHome(const MeetingsHomeParts &parts, QWidget *parent = nullptr);

} // namespace qh
