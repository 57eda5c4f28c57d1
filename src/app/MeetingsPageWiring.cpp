#include "app/MeetingsPageWiring.h"

#include "meetings/calendar/MeetingCalendar.h"
#include "meetings/calendar/UpcomingMeetings.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/meetings/ask/AskAnythingBar.h"
#include "ui/meetings/folders/FolderEditor.h"
#include "ui/meetings/folders/FolderMeetings.h"
#include "ui/meetings/folders/FolderView.h"
#include "ui/meetings/folders/FoldersGrid.h"
#include "ui/meetings/folders/MeetingFolderActions.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulsePlaybackOutput.h"
#include "ui/meetings/home/MeetingPageDestination.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/pagetabs/MeetingPageTabs.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "ui/meetings/home/MeetingsHomeSource.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/meetings/home/MeetingsRoutes.h"
#include "ui/meetings/folders/FolderPicker.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/meetings/people/ApplicationIcons.h"
#include "ui/meetings/preview/MeetingPreviewServices.h"
#include "ui/meetings/preview/MeetingsPreviewColumn.h"
#include "ui/meetings/preview/MeetingsPreviewResolver.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/meetings/setup/MeetingsHomeSetupBanner.h"
#include "ui/meetings/questions/AskPageView.h"
#include "ui/meetings/setup/MeetingsWelcome.h"
#include "ui/meetings/upcoming/UpcomingSection.h"

#include <QGuiApplication>
#include <QPointer>

namespace qh::MeetingsPageWiring {

namespace {

QCoro::Task<void> flushDrafts(QPointer<MeetingSummaryDrafts> drafts, QUuid meeting)
{
    if (drafts)
        co_await drafts->flush(meeting);
}

// A meeting's attendees while calendars are on; none otherwise.
QCoro::Task<QStringList> calendarAttendees(QPointer<MeetingFeature> feature, QString eventID)
{
    // The calendar is the feature's and lives as long as it.
    if (!feature || !feature->calendar() || !feature->preferences() || !feature->preferences()->calendarEnabled())
        co_return QStringList{};
    co_return co_await feature->calendar()->attendees(std::move(eventID));
}

// What a question about a finished meeting is asked over: its document, read when asked.
QCoro::Task<std::optional<MeetingAskSources>> documentSources(QPointer<MeetingDocument> document)
{
    co_return document ? document->askSources() : std::nullopt;
}

// The clipboard the meeting pages copy mentions through: one for the feature, so a copy in one
// meeting's page pastes with its mentions in another.
Pasteboard &meetingsPasteboard(MeetingFeature &feature)
{
    const QString name = QStringLiteral("meetingsPasteboard");
    auto *board = feature.findChild<QtPasteboard *>(name, Qt::FindDirectChildrenOnly);
    if (!board) {
        board = new QtPasteboard(QGuiApplication::clipboard(), &feature);
        board->setObjectName(name);
    }
    return *board;
}

QCoro::Task<void> loadFolders(QPointer<MeetingFolderLibrary> folders)
{
    if (folders)
        co_await folders->load();
}

// The folder views' services, alive as long as `owner`.
std::optional<FolderActionsEnvironment> folderEnvironment(MeetingFeature &feature, const MainWindowContext &context, QObject *owner)
{
    if (!feature.folders() || !feature.library() || !context.dialogs || !context.toasts)
        return std::nullopt;
    auto *meetings = new LibraryFolderMeetings(*feature.library(), owner);
    return FolderActionsEnvironment{*feature.folders(), *meetings, *context.dialogs, *context.toasts};
}

MeetingsHomeActions homeActions(MeetingFeature &feature, const MainWindowContext &context, std::function<void()> onStartTour)
{
    MeetingsHomeActions actions;
    QPointer<MeetingCoordinator> coordinator = feature.coordinator();
    QPointer<MeetingsSetup> setup = feature.setup();
    QPointer<UpcomingMeetings> upcoming = feature.upcoming();
    const auto requestSettings = context.requestSettings;
    actions.openSettings = [requestSettings] {
        if (requestSettings)
            requestSettings(SettingsTab::Meetings, std::nullopt);
    };
    actions.startNotes = [coordinator] {
        if (coordinator)
            [[maybe_unused]] auto task = coordinator->start(std::nullopt, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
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
    actions.onStartTour = std::move(onStartTour);
    return actions;
}

} // namespace

QWidget *buildPage(MeetingFeature &feature, MeetingNotepadFeature *notepadFeature, const MainWindowContext &context,
                   std::function<void()> onStartTour)
{
    const QPointer<MeetingNotepadFeature> floatingNotepad(notepadFeature);
    MeetingsNavigator *navigator = feature.navigator();
    if (!navigator || !context.clock)
        return nullptr;
    Clock &clock = *context.clock;
    MeetingsRoutesServices routes;
    routes.library = feature.library();
    routes.upcoming = feature.upcoming();
    routes.toasts = context.toasts;
    routes.loadFolders = [folders = QPointer<MeetingFolderLibrary>(feature.folders())] { return loadFolders(folders); };
    QPointer<MeetingFeature> weak(&feature);
    routes.home = [weak, navigator, context, onStartTour, &clock](QWidget *parent) -> QWidget * {
        if (!weak)
            return nullptr;
        MeetingFeature &feature = *weak;
        MeetingsHomeServiceSet set;
        set.library = feature.library();
        set.folders = feature.folders();
        set.upcoming = feature.upcoming();
        set.setup = feature.setup();
        set.coordinator = feature.coordinator();
        set.askConfigured = AskAnythingBar::isAvailable(feature.libraryAsk() != nullptr, feature.asker() != nullptr, true);
        set.now = [&clock] { return clock.wallNow(); };
        set.visibleUpcoming = [](const QList<UpcomingDay> &days, bool showsAll) {
            QList<UpcomingMeetingEvent> events;
            for (const UpcomingDay &day : UpcomingSection::visibleDays(days, showsAll))
                events << day.events;
            return events;
        };
        auto *source = new ServiceMeetingsHomeSource(std::move(set));
        MeetingsHomeFactories factories;
        auto *view = new MeetingsHomeView(*navigator, *source, clock, {}, homeActions(feature, context, onStartTour),
                                          context.popovers, parent);
        source->setParent(view);
        const auto env = folderEnvironment(feature, context, view);
        const auto requestEditor = [navigator](const FolderEditorMode &mode) { navigator->setFolderEditorRequest(mode); };
        MeetingRowFactory rows;
        if (context.toasts && context.dialogs) {
            auto *rowServices = new MeetingRowServices(feature, *context.toasts, *context.dialogs, QGuiApplication::clipboard(),
                                                       context.window, view);
            // The rows' slots: the call application's tile and the folder chip (the live indicator
            // is the rows' own, over the coordinator).
            rowServices->makeAppTile = [](const MeetingStore::IndexEntry &entry, QWidget *parent) -> QWidget * {
                return new MeetingAppTile(entry.app(), 36, false, ApplicationIconCache::shared(), parent);
            };
            if (env)
                rowServices->makeFolderChip = [env, requestEditor](const QUuid &meeting, QWidget *parent) -> QWidget * {
                    return new FolderChip(meeting, *env, requestEditor, parent);
                };
            rows = [rowServices](const MeetingStore::IndexEntry &entry, std::function<void(std::optional<MeetingPageTab>)> onOpen,
                                 QWidget *parent) -> QWidget * {
                return new MeetingRow(entry, *rowServices, std::move(onOpen), parent);
            };
            factories.past.meetingRow = rows;
        }
        if (env) {
            if (UpcomingMeetings *upcoming = feature.upcoming()) {
                auto *previewServices = new MeetingPreviewServices(feature, *upcoming, *env, clock, view);
                factories.previewColumn = [previewServices](QWidget *parent) -> QWidget * {
                    return new MeetingsPreviewColumn(*previewServices, parent);
                };
                factories.updatePreviewColumn = [](QWidget *column, bool docked, bool settled) {
                    if (auto *preview = qobject_cast<MeetingsPreviewColumn *>(column)) {
                        preview->setDocked(docked);
                        preview->setSettled(settled);
                    }
                };
            }
            MeetingsListFocus *focus = &view->listFocus();
            factories.past.foldersGrid = [env, navigator, &clock, requestEditor, focus](QWidget *parent) -> QWidget * {
                return new FoldersGrid(*env, *navigator, clock, requestEditor, [focus] { returnFocusToLists(focus); }, parent);
            };
            factories.folderView = [env, navigator, &clock, requestEditor, rows](const QUuid &folder, QWidget *parent) -> QWidget * {
                return new FolderView(folder, *env, *navigator, clock, requestEditor, [navigator] { navigator->goBack(); }, rows,
                                      parent);
            };
        }
        QPointer<MeetingCoordinator> coordinator = feature.coordinator();
        QPointer<MeetingsSetup> setup = feature.setup();
        if (UpcomingMeetings *upcoming = feature.upcoming()) {
            QPointer<UpcomingMeetings> list(upcoming);
            factories.upcomingSection = [list, navigator, coordinator, setup, &clock](const MeetingsUpcomingInputs &inputs,
                                                                                     QWidget *parent) -> QWidget * {
                if (!list)
                    return nullptr;
                UpcomingRow::Services rows;
                rows.navigator = navigator;
                rows.coordinator = coordinator;
                rows.clock = &clock;
                MeetingsListFocus *focus = inputs.listFocus;
                rows.listFocus = [focus] { returnFocusToLists(focus); };
                auto *section = new UpcomingSection(*list, rows, inputs.maxListHeight, parent);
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
        }
        if (MeetingPreferences *preferences = feature.preferences()) {
            QPointer<MeetingFeature> owner(&feature);
            factories.askBar = [owner, navigator, preferences](QWidget *parent) -> QWidget * {
                if (!owner)
                    return nullptr;
                std::optional<AskAnythingBar::Session> session;
                if (MeetingAskSession *ask = owner->libraryAsk())
                    session = AskAnythingBar::Session::of(ask);
                return new AskAnythingBar(*navigator, *preferences, session, MeetingAskSkill::libraryBuiltIns(), false, parent);
            };
        }
        factories.pastSkeleton = [](QWidget *parent) -> QWidget * { return new PastNotesSkeleton(parent); };
        factories.welcome = [](const MeetingsWelcomeInputs &inputs, QWidget *parent) -> QWidget * {
            auto *welcome = new MeetingsWelcome(inputs.showsConnectCalendar, inputs.canTakeNotes, parent);
            QObject::connect(welcome, &MeetingsWelcome::takeNotes, welcome, inputs.onTakeNotes);
            QObject::connect(welcome, &MeetingsWelcome::connectCalendar, welcome, inputs.onConnectCalendar);
            QObject::connect(welcome, &MeetingsWelcome::tour, welcome, inputs.onTour);
            return welcome;
        };
        if (setup)
            factories.setupBanner = [setup, &clock](QWidget *parent) -> QWidget * {
                return setup ? new MeetingsHomeSetupBanner(*setup, true, false, clock, parent) : nullptr;
            };
        view->setFactories(std::move(factories));
        return view;
    };
    routes.destination = [weak, navigator, context, floatingNotepad](QWidget *parent) -> MeetingPageDestination * {
        if (!weak)
            return nullptr;
        MeetingPageDestinationServices services;
        // The meeting's page over the feature's services and the window's layers.
        services.meetingPage = [weak, navigator, context, floatingNotepad](MeetingDocument &document, std::optional<MeetingPageTab> tab,
                                                         QWidget *parent) -> QWidget * {
            if (!weak)
                return nullptr;
            MeetingPageServices page;
            page.notes = weak->notes();
            page.preferences = weak->preferences();
            page.coordinator = weak->coordinator();
            page.processor = weak->processor();
            page.toasts = context.toasts;
            page.dialogs = context.dialogs;
            page.undoStack = context.undoStack;
            page.clipboard = QGuiApplication::clipboard();
            page.clock = context.clock;
            page.navigator = navigator;
            // Questions about the meeting: its own session once finished, the recording's while live.
            page.askSession = [weak](MeetingDocument &document) -> std::shared_ptr<MeetingAskSession> {
                if (!weak || !weak->asker())
                    return nullptr;
                const QPointer<MeetingDocument> source(&document);
                return weak->askSession(std::optional(document.id()),
                                        [source](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext) {
                                            return documentSources(source);
                                        });
            };
            page.liveAskSession = [weak](const QUuid &meeting) { return weak ? weak->askSession(meeting) : nullptr; };
            page.liveTranscript = weak->liveTranscript();
            page.skills = weak->skills();
            const QPointer<MeetingNotepadFeature> notepad = floatingNotepad;
            page.showNotepad = [notepad] {
                if (notepad && notepad->panel())
                    notepad->panel()->show(true);
            };
            if (weak->library() && weak->summaryDrafts() && weak->store()) {
                MeetingPageTabServices tabs{*weak->library(), *weak->summaryDrafts(), *weak->store(), meetingsPasteboard(*weak)};
                tabs.notepad = notepad ? notepad->notepad() : nullptr;
                tabs.liveTranscript = weak->liveTranscript();
                // "View All in My Tasks" brings the main window to My Tasks.
                tabs.openMyTasks = [menuBar = QPointer<MenuBarManager>(context.menuBar)] {
                    if (!menuBar)
                        return;
                    menuBar->setPendingPageRequest(SidebarPage::Tasks);
                    menuBar->presenter().show();
                };
                MeetingPageTabs::install(page, tabs);
            }
            page.attendees = [weak](QString eventID) { return calendarAttendees(weak, std::move(eventID)); };
            page.chooseFile = markdownSaveFileChooser(context.window);
            page.makePlaybackEngine = [] {
                return makeMeetingPlaybackEngine([] { return PulseConnection::create(QStringLiteral("Quillhaven meeting audio")); });
            };
            // The folder chip's environment lives as long as the page.
            auto *owner = new QObject;
            if (const auto env = folderEnvironment(*weak, context, owner)) {
                const auto requestEditor = [navigator](const FolderEditorMode &mode) { navigator->setFolderEditorRequest(mode); };
                page.folderChip = [env, requestEditor](const QUuid &meeting, QWidget *parent) -> QWidget * {
                    return new FolderChip(meeting, *env, requestEditor, parent);
                };
            }
            auto *view = new MeetingPageView(document, tab, std::move(page), parent);
            owner->setParent(view);
            return view;
        };
        services.library = weak->library();
        services.notes = weak->notes();
        services.makeDocument = [weak](const QUuid &id, QObject *owner) -> MeetingDocument * {
            return weak ? weak->openDocument(id, owner) : nullptr;
        };
        services.flushDrafts = [drafts = QPointer<MeetingSummaryDrafts>(weak->summaryDrafts())](QUuid id) {
            return flushDrafts(drafts, id);
        };
        return new MeetingPageDestination(*navigator, std::move(services), parent);
    };
    // The questions page: a chat of the library-wide session, or a new one.
    routes.askPage = [weak, context, &clock](const QUuid &chat, QWidget *parent) -> QWidget * {
        return weak ? makeAskPage(*weak, chat, context.toasts, context.undoStack, context.dialogs, clock, parent) : nullptr;
    };
    return new MeetingsRoutes(*navigator, std::move(routes));
}

void registerCards(MainWindowRegistry &registry, MeetingFeature &feature)
{
    QPointer<MeetingFeature> weak(&feature);
    registry.setCard(AppModal::Kind::meetingSearch, [weak](const AppModal &modal, const MainWindowContext &context) -> QWidget * {
        if (!weak || !weak->library() || !weak->folders() || !weak->navigator() || !context.clock)
            return nullptr;
        MeetingSearchModel::Ask ask;
        if (MeetingAskSession *session = weak->libraryAsk())
            ask = std::ref(*session);
        return new MeetingSearchDialog({*weak->library(), *weak->folders(), *weak->navigator(), *context.clock, ask},
                                       modal.payload.value<MeetingSearchSeed>(), context.dismissCard);
    });
    registry.setCard(AppModal::Kind::meetingFolderEditor, [weak](const AppModal &modal, const MainWindowContext &context) -> QWidget * {
        if (!weak || !modal.payload.canConvert<FolderEditorMode>())
            return nullptr;
        auto *holder = new QObject;
        const auto env = folderEnvironment(*weak, context, holder);
        if (!env) {
            delete holder;
            return nullptr;
        }
        auto *editor = new FolderEditor(modal.payload.value<FolderEditorMode>(), *env, context.dismissCard);
        holder->setParent(editor);
        return editor;
    });
}

} // namespace qh::MeetingsPageWiring
