#include "ui/meetings/home/MeetingsHomeBuilder.h"

#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/meetings/folders/FolderPicker.h"
#include "ui/meetings/folders/FolderView.h"
#include "ui/meetings/folders/FoldersGrid.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/meetings/people/ApplicationIcons.h"
#include "ui/meetings/preview/MeetingPreviewServices.h"
#include "ui/meetings/preview/MeetingsPreviewColumn.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/meetings/setup/MeetingsHomeSetupBanner.h"
#include "ui/meetings/setup/MeetingsWelcome.h"
#include "ui/meetings/upcoming/UpcomingSection.h"

#include <QPointer>

namespace qh {

namespace {

// What the title row, the welcome and the upcoming card do, over the models.
MeetingsHomeActions actionsOver(const MeetingsHomeParts &parts)
{
    MeetingsHomeActions actions;
    QPointer<MeetingCoordinator> coordinator(&parts.coordinator);
    QPointer<MeetingsSetup> setup(&parts.setup);
    QPointer<UpcomingMeetings> upcoming(&parts.upcoming);
    actions.openSettings = parts.openSettings;
    actions.onStartTour = parts.startTour;
    actions.startNotes = [coordinator] {
        if (coordinator)
            [[maybe_unused]] auto task =
                coordinator->start(std::nullopt, std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
    };
    actions.stopNotes = [coordinator] {
        if (coordinator)
            [[maybe_unused]] auto task = coordinator->stop(MeetingCaptureJournal::StopReason::User);
    };
    actions.connectCalendar = [setup] {
        if (setup)
            setup->connectCalendar();
    };
    actions.reloadUpcoming = [upcoming] {
        if (upcoming)
            [[maybe_unused]] auto task = upcoming->reload();
    };
    actions.recordingMeeting = [coordinator](const UpcomingMeetingEvent &event) -> std::optional<QUuid> {
        if (!coordinator || !coordinator->isRecording(event.event) || !coordinator->snapshot())
            return std::nullopt;
        return coordinator->snapshot()->id;
    };
    return actions;
}

} // namespace

MeetingsHomeView *buildMeetingsHome(const MeetingsHomeParts &parts, QWidget *parent)
{
    MeetingsNavigator *navigator = &parts.navigator;
    Clock *clock = &parts.clock;
    const FolderActionsEnvironment env = parts.folders;
    auto *view = new MeetingsHomeView(parts.navigator, parts.source, parts.clock, {}, actionsOver(parts), parts.popovers, parent);
    const FolderEditorRequest requestEditor = [navigator](const FolderEditorMode &mode) { navigator->setFolderEditorRequest(mode); };
    MeetingsListFocus *focus = &view->listFocus();

    MeetingsHomeFactories factories;
    // The rows' slots: the call application's tile and the folder chip (the live indicator is
    // the rows' own, over the coordinator).
    MeetingRowServices *rows = &parts.rows;
    rows->makeAppTile = [](const MeetingStore::IndexEntry &entry, QWidget *parent) -> QWidget * {
        return new MeetingAppTile(entry.app(), 36, false, ApplicationIconCache::shared(), parent);
    };
    rows->makeFolderChip = [env, requestEditor](const QUuid &meeting, QWidget *parent) -> QWidget * {
        return makeFolderChip(meeting, env, requestEditor, parent);
    };
    const auto meetingRow = [rows](const MeetingStore::IndexEntry &entry, std::function<void(std::optional<MeetingPageTab>)> onOpen,
                                   QWidget *parent) -> QWidget * { return new MeetingRow(entry, *rows, std::move(onOpen), parent); };
    factories.past.meetingRow = meetingRow;
    const MeetingRowUpdate updateMeetingRow = [](QWidget *row, const MeetingStore::IndexEntry &entry) {
        if (auto *meeting = qobject_cast<MeetingRow *>(row))
            meeting->model().setEntry(entry);
    };
    factories.past.updateMeetingRow = updateMeetingRow;
    factories.past.foldersGrid = [env, navigator, clock, requestEditor, focus](QWidget *parent) -> QWidget * {
        return new FoldersGrid(env, *navigator, *clock, requestEditor, [focus] { returnFocusToLists(focus); }, parent);
    };
    factories.folderView = [env, navigator, clock, requestEditor, meetingRow, updateMeetingRow](const QUuid &folder,
                                                                                             QWidget *parent) -> QWidget * {
        return new FolderView(folder, env, *navigator, *clock, requestEditor, [navigator] { navigator->goBack(); }, meetingRow,
                              parent, updateMeetingRow);
    };

    MeetingPreviewServices *preview = &parts.preview;
    factories.previewColumn = [preview](QWidget *parent) -> QWidget * { return new MeetingsPreviewColumn(*preview, parent); };
    factories.updatePreviewColumn = [](QWidget *column, bool docked, bool settled) {
        if (auto *shown = qobject_cast<MeetingsPreviewColumn *>(column)) {
            shown->setDocked(docked);
            shown->setSettled(settled);
        }
    };

    QPointer<UpcomingMeetings> upcoming(&parts.upcoming);
    QPointer<MeetingCoordinator> coordinator(&parts.coordinator);
    QPointer<MeetingsSetup> setup(&parts.setup);
    const QTimeZone zone = parts.zone;
    factories.upcomingSection = [upcoming, navigator, coordinator, setup, clock, zone](const MeetingsUpcomingInputs &inputs,
                                                                                     QWidget *parent) -> QWidget * {
        if (!upcoming || !navigator || !coordinator)
            return nullptr;
        UpcomingRow::Services rowServices{*navigator, *coordinator};
        rowServices.clock = clock;
        rowServices.zone = zone;
        MeetingsListFocus *listFocus = inputs.listFocus;
        rowServices.listFocus = [listFocus] { returnFocusToLists(listFocus); };
        auto *section = new UpcomingSection(*upcoming, rowServices, inputs.maxListHeight, parent);
        if (setup)
            section->followSetup(*setup);
        if (inputs.showsAll)
            section->setShowsAll(inputs.showsAll());
        const auto setShowsAll = inputs.setShowsAll;
        QObject::connect(section, &UpcomingSection::showsAllChanged, section, [setShowsAll](bool all) {
            if (setShowsAll)
                setShowsAll(all);
        });
        return section;
    };

    QPointer<MeetingPreferences> preferences(&parts.preferences);
    QPointer<MeetingSkillCatalog> skills(&parts.skills);
    QPointer<MeetingAskSession> ask(parts.ask ? &parts.ask->get() : nullptr);
    const bool hasSession = parts.ask.has_value();
    factories.askBar = [navigator, preferences, skills, ask, hasSession](QWidget *parent) -> QWidget * {
        // A session that went since the page was built sends nothing, as none would.
        if (!preferences || !skills || (hasSession && !ask))
            return nullptr;
        return new AskAnythingBar(*navigator, *preferences, ask ? AskAnythingBar::Session(*ask) : std::nullopt, *skills, false, parent);
    };
    factories.pastSkeleton = [clock](QWidget *parent) -> QWidget * { return new PastNotesSkeleton(parent, *clock); };
    factories.welcome = [](const MeetingsWelcomeInputs &inputs, QWidget *parent) -> QWidget * {
        auto *welcome = new MeetingsWelcome(inputs.showsConnectCalendar, inputs.canTakeNotes, parent);
        QObject::connect(welcome, &MeetingsWelcome::takeNotes, welcome, inputs.onTakeNotes);
        QObject::connect(welcome, &MeetingsWelcome::connectCalendar, welcome, inputs.onConnectCalendar);
        QObject::connect(welcome, &MeetingsWelcome::tour, welcome, inputs.onTour);
        return welcome;
    };
    factories.setupBanner = [setup, clock](QWidget *parent) -> QWidget * {
        return setup ? new MeetingsHomeSetupBanner(*setup, true, false, *clock, parent) : nullptr;
    };
    view->setFactories(std::move(factories));
    return view;
}

} // namespace qh
