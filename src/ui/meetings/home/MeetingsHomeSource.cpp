/*
 * Gathers what the meetings services hold into one MeetingsHomeState for the page. The constructor
 * turns the services' separate signals into changed(), apart from the recording clock, which goes
 * to clockChanged(). Neither signal carries data: the receiver calls state(), which reads the
 * services afresh and keeps nothing between calls. A service that is absent, or destroyed since,
 * leaves its fields at the state's defaults.
 */
#include "ui/meetings/home/MeetingsHomeSource.h"

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingsLibrary.h"

namespace qh {

// The guarded pointers are filled from m_services, since services has been moved from by then;
// this relies on m_services being declared before them. Later reads go through the guarded
// pointers, which turn null when a service is destroyed, while the raw ones in m_services do not.
ServiceMeetingsHomeSource::ServiceMeetingsHomeSource(MeetingsHomeServiceSet services, QObject *parent)
    : MeetingsHomeSource(parent), m_services(std::move(services)), m_library(m_services.library),
      m_folders(m_services.folders), m_upcoming(m_services.upcoming), m_setup(m_services.setup),
      m_coordinator(m_services.coordinator)
{
    // The signal needs its class name here: a plain changed would name this lambda.
    const auto changed = [this] { Q_EMIT MeetingsHomeSource::changed(); };
    if (m_library) {
        connect(m_library, &MeetingsLibrary::entriesChanged, this, changed);
        connect(m_library, &MeetingsLibrary::hasLoadedChanged, this, changed);
    }
    if (m_folders)
        connect(m_folders, &MeetingFolderLibrary::changed, this, changed);
    if (m_upcoming) {
        connect(m_upcoming, &UpcomingMeetings::daysChanged, this, changed);
        connect(m_upcoming, &UpcomingMeetings::hasLoadedChanged, this, changed);
    }
    if (m_setup) {
        connect(m_setup, &MeetingsSetup::modelsChanged, this, changed);
        connect(m_setup, &MeetingsSetup::calendarChanged, this, changed);
        connect(m_setup, &MeetingsSetup::systemAudioChanged, this, changed);
        connect(m_setup, &MeetingsSetup::sidebarCardShowingChanged, this, changed);
    }
    if (m_coordinator) {
        connect(m_coordinator, &MeetingCoordinator::stateChanged, this, changed);
        connect(m_coordinator, &MeetingCoordinator::snapshotChanged, this, changed);
        // Kept apart from changed() so that a tick refreshes the notes button without the page
        // checking its whole column.
        connect(m_coordinator, &MeetingCoordinator::recordedSecondsChanged, this, &MeetingsHomeSource::clockChanged);
    }
}

MeetingsHomeState ServiceMeetingsHomeSource::state() const
{
    MeetingsHomeState state;
    if (m_library) {
        state.libraryLoaded = m_library->hasLoaded();
        state.entries = m_library->entries();
    }
    state.askConfigured = m_services.askConfigured;
    state.visibleUpcoming = m_services.visibleUpcoming;
    state.now = m_services.now ? m_services.now() : QDateTime::currentDateTimeUtc();
    if (m_folders) {
        state.foldersLoaded = m_folders->hasLoaded();
        for (const MeetingFolder &folder : m_folders->folders())
            state.folders.push_back({folder.id, folder.name});
        // The function captures no this, so it may be called after the source is gone. It sorts
        // the entries read in this very call, and gives an empty list once the folder library is
        // destroyed.
        QPointer<MeetingFolderLibrary> folders = m_folders;
        const auto entries = state.entries;
        state.meetingsInFolder = [folders, entries](const QUuid &folder) {
            return folders ? folders->meetings(folder, entries) : MeetingsHomeState::Entries{};
        };
    }
    if (m_upcoming) {
        state.upcomingLoaded = m_upcoming->hasLoaded();
        state.upcomingDays = m_upcoming->days();
    }
    if (m_setup) {
        // Any calendar state other than Connected reads as not connected.
        state.calendarConnected = m_setup->calendar() == MeetingsSetup::Calendar::Connected;
        state.modelsReady = m_setup->models().kind == MeetingsSetup::Models::Kind::Ready;
        state.setupNeedsAttention = m_setup->needsAttention();
        state.sidebarCardShowing = m_setup->sidebarCardShowing();
    }
    if (m_coordinator) {
        using S = MeetingCoordinator::State;
        // There is no default case: a state not listed here would leave notes at its initial
        // value.
        switch (m_coordinator->state()) {
        case S::Idle: state.notes = MeetingsHomeState::Notes::Idle; break;
        case S::Recording: state.notes = MeetingsHomeState::Notes::Recording; break;
        case S::Paused: state.notes = MeetingsHomeState::Notes::Paused; break;
        case S::Finishing: state.notes = MeetingsHomeState::Notes::Finishing; break;
        }
        // The coordinator's recording clock, which every other live indicator shows too.
        if (m_coordinator->snapshot())
            state.recordedSeconds = m_coordinator->recordedSeconds();
    }
    return state;
}

} // namespace qh

#include "moc_MeetingsHomeSource.cpp"
