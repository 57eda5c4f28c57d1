/*
 * Turns a MeetingFeature and the window's context into the Meetings page and two modal cards.
 * buildPage fills a MeetingsRoutesServices with functions that make the home, the destination for
 * a meeting and the questions page, then hands it to MeetingsRoutes; the widgets are made inside
 * those functions, not while buildPage runs. The functions hold the feature through a guarded
 * pointer and give null once it is gone, while the clock and the clipboard are held unguarded and
 * must outlive the page. Helper objects made for a page become its children, so they go when it
 * goes. registerCards applies the same pattern to the registry's search and folder editor cards.
 */
#include "app/MeetingsPageWiring.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/meetings/questions/AskAnythingBar.h"
#include "ui/meetings/folders/FolderEditor.h"
#include "ui/meetings/folders/FolderMeetings.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulsePlaybackOutput.h"
#include "ui/meetings/home/MeetingFeatureServices.h"
#include "ui/meetings/home/MeetingPageDestination.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/pagetabs/MeetingPageTabs.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "ui/meetings/home/MeetingsHomeBuilder.h"
#include "ui/meetings/home/MeetingsHomeSource.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/meetings/home/MeetingsRoutes.h"
#include "ui/meetings/folders/FolderPicker.h"
#include "ui/meetings/preview/MeetingPreviewServices.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/meetings/search/MeetingSearchDialog.h"
#include "ui/meetings/questions/AskPageView.h"
#include "ui/meetings/upcoming/UpcomingSection.h"

#include <QGuiApplication>
#include <QPointer>

namespace qh::MeetingsPageWiring {

// Gives null without a navigator or a clock, since every route depends on them; whatever else is
// missing is dealt with by the route that needs it. The result has no parent, so the caller must
// take ownership.
QWidget *buildPage(MeetingFeature &feature, MeetingNotepadFeature *notepadFeature, const MainWindowContext &context,
                   Pasteboard &clipboard, std::function<void()> onStartTour)
{
    // May start null, and turns null if the notepad's feature is destroyed while a route still
    // holds its copy.
    const QPointer<MeetingNotepadFeature> floatingNotepad(notepadFeature);
    MeetingsNavigator *navigator = feature.navigator();
    if (!navigator || !context.clock)
        return nullptr;
    Clock &clock = *context.clock;
    MeetingsRoutesServices routes;
    routes.library = feature.library();
    routes.upcoming = feature.upcoming();
    routes.toasts = context.toasts;
    routes.loadFolders = MeetingFeatureServices::loadFolders(feature);
    // The routes run long after this call returns, so each tests this pointer before using the
    // feature.
    QPointer<MeetingFeature> weak(&feature);
    Pasteboard *const pageClipboard = &clipboard;
    // `&clock` captures a reference by reference, which binds to the Clock itself and not to the
    // local name, so it stays valid after buildPage returns. The context is copied, as the
    // caller's may be gone by then.
    routes.home = [weak, navigator, context, onStartTour, &clock, pageClipboard](QWidget *parent) -> QWidget * {
        if (!weak)
            return nullptr;
        MeetingFeature &feature = *weak;
        // Each of these is dereferenced below. They are tested before the first `new`, so giving
        // up here leaves nothing to free. The library's ask session and requestSettings are not in
        // the list because the home can be built without them.
        if (!feature.library() || !feature.folders() || !feature.upcoming() || !feature.setup() || !feature.coordinator()
            || !feature.preferences() || !feature.skills() || !context.toasts || !context.dialogs)
            return nullptr;
        MeetingsHomeServiceSet set;
        set.library = feature.library();
        set.folders = feature.folders();
        set.upcoming = feature.upcoming();
        set.setup = feature.setup();
        set.coordinator = feature.coordinator();
        // Worked out once, as the home is made, from whether the session and the asker exist at
        // that moment.
        set.askConfigured = AskAnythingBar::isAvailable(feature.libraryAsk() != nullptr, feature.asker() != nullptr, true);
        set.now = [&clock] { return clock.wallNow(); };
        // Flattens the visible days into one list in day order: a day with two events followed by
        // one with three gives five events.
        set.visibleUpcoming = [](const QList<UpcomingDay> &days, bool showsAll) {
            QList<UpcomingMeetingEvent> events;
            for (const UpcomingDay &day : UpcomingSection::visibleDays(days, showsAll))
                events << day.events;
            return events;
        };
        // The page's services live as long as the page: they are given to it once it is made.
        auto *source = new ServiceMeetingsHomeSource(std::move(set));
        // Like the source above, this and the two services below start without a parent; the loop
        // after the view is built adopts them. A return added in between would leak them.
        auto *meetings = new LibraryFolderMeetings(*feature.library());
        const FolderActionsEnvironment env{*feature.folders(), *meetings, *context.dialogs, *context.toasts};
        auto *rows = new MeetingRowServices(feature, *context.toasts, *context.dialogs, *pageClipboard, context.window);
        auto *preview = new MeetingPreviewServices(feature, *feature.upcoming(), env, clock, *pageClipboard);
        // Stays empty when the library has no ask session; std::ref passes the session itself on,
        // not a copy.
        AskAnythingBar::Session ask;
        if (MeetingAskSession *session = feature.libraryAsk())
            ask = std::ref(*session);
        // Copied out so that the closure carries this one function and not the whole context. It
        // may be empty, and then openSettings does nothing.
        const auto requestSettings = context.requestSettings;
        const auto openSettings = [requestSettings] {
            if (requestSettings)
                requestSettings(SettingsTab::Meetings, std::nullopt);
        };
        // The services are matched by position, so their order must follow the fields of the
        // aggregate being filled.
        MeetingsHomeView *view = buildMeetingsHome({*navigator, *source, clock, *feature.coordinator(), *feature.setup(),
                                                    *feature.upcoming(), *feature.preferences(), *feature.skills(), ask, env,
                                                    openSettings, onStartTour, context.popovers, QTimeZone::systemTimeZone(),
                                                    *rows, *preview},
                                                   parent);
        // As children, the four are deleted by the view's base class, after the view's own
        // destructor body has run, so that body can still use them.
        for (QObject *part : std::initializer_list<QObject *>{source, meetings, rows, preview})
            part->setParent(view);
        return view;
    };
    routes.destination = [weak, navigator, context, floatingNotepad, pageClipboard](QWidget *parent) -> MeetingPageDestination * {
        if (!weak)
            return nullptr;
        MeetingPageDestinationServices services;
        // The meeting's page over the feature's services and the window's layers.
        services.meetingPage = [weak, navigator, context, floatingNotepad, pageClipboard](MeetingDocument &document,
                                                                                         std::optional<MeetingPageTab> tab,
                                                                                         QWidget *parent) -> QWidget * {
            if (!weak)
                return nullptr;
            MeetingPageServices page;
            // These pointers are handed on as they are, null included; unlike the home, the
            // meeting's page is not refused when one is missing.
            page.notes = weak->notes();
            page.preferences = weak->preferences();
            page.coordinator = weak->coordinator();
            page.processor = weak->processor();
            page.toasts = context.toasts;
            page.dialogs = context.dialogs;
            page.undoStack = context.undoStack;
            page.clock = context.clock;
            page.navigator = navigator;
            // Questions about the meeting: its own session once finished, the recording's while live.
            page.askSession = MeetingFeatureServices::documentAskSession(*weak);
            // The session is looked up by meeting at each call, so the page does not hold on to
            // one found when it was built.
            page.liveAskSession = [weak](const QUuid &meeting) { return weak ? weak->askSession(meeting) : nullptr; };
            page.liveTranscript = weak->liveTranscript();
            page.skills = weak->skills();
            // Once the feature is gone the reason is an empty string, and the function below
            // answers false.
            page.aiUnavailable = [weak] { return weak ? weak->aiUnavailableReason() : QString(); };
            page.aiMendedInSettings = [weak] { return weak && weak->aiMendedInSettings(); };
            page.aiAvailability = weak->aiAvailability();
            // A key refused or a certificate not trusted is set right in Settings › AI Enhancement.
            page.openAiSettings = [requestSettings = context.requestSettings] {
                if (requestSettings)
                    requestSettings(SettingsTab::AiEnhancement, std::nullopt);
            };
            const QPointer<MeetingNotepadFeature> notepad = floatingNotepad;
            page.showNotepad = [notepad] {
                if (notepad && notepad->panel())
                    notepad->panel()->show(true);
            };
            page.notepad = notepad ? notepad->notepad() : nullptr;
            // The tabs' services are made from dereferenced pointers, so all three must exist.
            // Without them the tabs are not installed, but the page is still built.
            if (weak->library() && weak->summaryDrafts() && weak->store()) {
                MeetingPageTabServices tabs{*weak->library(), *weak->summaryDrafts(), *weak->store()};
                tabs.notepad = notepad ? notepad->notepad() : nullptr;
                tabs.liveTranscript = weak->liveTranscript();
                // "View All in My Tasks" brings the main window to My Tasks.
                tabs.openMyTasks = [menuBar = QPointer<MenuBarManager>(context.menuBar)] {
                    if (!menuBar)
                        return;
                    // The request is set before the window is shown, so it is already waiting when
                    // the window appears.
                    menuBar->setPendingPageRequest(SidebarPage::Tasks);
                    menuBar->presenter().show();
                };
                MeetingPageTabs::install(page, tabs);
            }
            page.attendees = MeetingFeatureServices::calendarAttendees(*weak);
            page.chooseFile = markdownSaveFileChooser(context.window);
            // The caller owns the document through the unique_ptr, which is empty once the feature
            // is gone. makeDocument further down passes a QObject as owner instead.
            page.openDocument = [weak](const QUuid &meeting) {
                return std::unique_ptr<MeetingDocument>(weak ? weak->openDocument(meeting) : nullptr);
            };
            page.makePlaybackEngine = [] {
                // The engine gets a function that creates the connection, not a connection already
                // made.
                return makeMeetingPlaybackEngine([] { return PulseConnection::create(QStringLiteral("Quillhaven meeting audio")); });
            };
            // The folder chip's environment lives as long as the page.
            auto *owner = new QObject;
            if (const auto env = MeetingFeatureServices::folderEnvironment(*weak, context, owner)) {
                const auto requestEditor = [navigator](const FolderEditorMode &mode) { navigator->setFolderEditorRequest(mode); };
                // Captures a copy of the optional, which holds a value here because the closure is
                // only made inside this branch. Without an environment folderChip stays unset.
                page.folderChip = [env, requestEditor](const QUuid &meeting, QWidget *parent) -> QWidget * {
                    return makeFolderChip(meeting, *env, requestEditor, parent);
                };
            }
            // The page's services are moved away here, so the tabs and the folder chip have to be
            // put in before this line.
            auto *view = new MeetingPageView(document, tab, std::move(page), *pageClipboard, parent);
            owner->setParent(view);
            return view;
        };
        // Tells the caller whether the widget was a meeting's page. For another widget, or null,
        // the cast gives null and the answer is false with nothing changed; an empty tab is still
        // passed on and answers true.
        services.requestTab = [](QWidget *page, std::optional<MeetingPageTab> tab) {
            auto *view = qobject_cast<MeetingPageView *>(page);
            if (view)
                view->model().setRequestedTab(tab);
            return view != nullptr;
        };
        services.library = weak->library();
        services.notes = weak->notes();
        services.makeDocument = [weak](const QUuid &id, QObject *owner) -> MeetingDocument * {
            return weak ? weak->openDocument(id, owner) : nullptr;
        };
        services.flushDrafts = MeetingFeatureServices::flushDrafts(*weak);
        return new MeetingPageDestination(*navigator, std::move(services), parent);
    };
    // The questions page: a chat of the library-wide session, or a new one.
    routes.askPage = [weak, context, &clock, pageClipboard](const QUuid &chat, QWidget *parent) -> QWidget * {
        return weak ? makeAskPage(*weak, chat, context.toasts, context.undoStack, context.dialogs, clock, *pageClipboard, parent) : nullptr;
    };
    return new MeetingsRoutes(*navigator, std::move(routes));
}

// The registry keeps these functions, so they hold the feature weakly as the routes do. The
// context is not captured: it comes with each call.
void registerCards(MainWindowRegistry &registry, MeetingFeature &feature)
{
    QPointer<MeetingFeature> weak(&feature);
    registry.setCard(AppModal::Kind::meetingSearch, [weak](const AppModal &modal, const MainWindowContext &context) -> QWidget * {
        if (!weak || !weak->library() || !weak->folders() || !weak->navigator() || !context.clock)
            return nullptr;
        MeetingSearchModel::Ask ask;
        // Without a session, ask stays empty and the search is still built.
        if (MeetingAskSession *session = weak->libraryAsk())
            ask = std::ref(*session);
        MeetingSearchModel::Services services(*weak->library(), *weak->folders(), *weak->navigator(), *context.clock, ask);
        // Opened from My Tasks as well: the meeting or question page it leads to is on the
        // Meetings page.
        services.showMeetings = [requestPage = context.requestPage] {
            if (requestPage)
                requestPage(SidebarPage::Meetings);
        };
        // A payload that holds no seed gives a default-made one, so the search opens anyway. The
        // folder editor below refuses such a payload instead, as it has to know its mode.
        return new MeetingSearchDialog(std::move(services), modal.payload.value<MeetingSearchSeed>(), context.dismissCard);
    });
    registry.setCard(AppModal::Kind::meetingFolderEditor, [weak](const AppModal &modal, const MainWindowContext &context) -> QWidget * {
        if (!weak || !modal.payload.canConvert<FolderEditorMode>())
            return nullptr;
        // Owns what the environment needs until the editor exists. It is deleted by hand if there
        // is no environment; otherwise it becomes the editor's child and goes with it.
        auto *holder = new QObject;
        const auto env = MeetingFeatureServices::folderEnvironment(*weak, context, holder);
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
