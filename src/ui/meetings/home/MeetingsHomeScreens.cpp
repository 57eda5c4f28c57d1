#include "ui/meetings/home/MeetingsHomeScreens.h"

#include "doubles/FixedFolderMeetings.h"
#include "doubles/FixedMeetingsHomeSource.h"
#include "doubles/FixedUpcomingEvents.h"

#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/questions/MeetingAskSkill.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/pagekit/PageCardFrame.h"
#include "ui/meetings/folders/FolderMeetings.h"
#include "ui/meetings/home/MeetingsHomeBuilder.h"
#include "ui/meetings/home/MeetingsHomeSource.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/kit/MeetingTexts.h"
#include "ui/meetings/preview/MeetingPreviewServices.h"
#include "ui/meetings/questions/AskAnythingBar.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/meetings/setup/MeetingsSetupStage.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QTemporaryDir>
#include <QTimeZone>

namespace qh {

namespace {

const QSize designed(1126, 798); // the page card of a 1350 × 850 window
const QSize smallest(976, 668);  // and of a 1200 × 720 one

struct Fixture {
    explicit Fixture(ManualClock &clock) : clock(clock)
    {
        MeetingCoordinator::Dependencies deps;
        deps.store = &store;
        deps.processor = &processor;
        deps.openURL = [](const QUrl &) { return true; };
        coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), clock);
        upcoming = std::make_unique<UpcomingMeetings>(events, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                                      [&clock] { return clock.wallNow(); }, clock, QTimeZone::utc());
        stage.modelsReady();
    }
    ManualClock &clock;
    QTemporaryDir dir;
    MeetingsSetupStage stage;
    MeetingStore store{dir.filePath(QStringLiteral("Meetings")), clock};
    DeferredMeetingProcessor processor;
    FixedUpcomingEvents events;
    std::unique_ptr<MeetingCoordinator> coordinator;
    std::unique_ptr<UpcomingMeetings> upcoming;
    std::unique_ptr<ToastCenter> toasts;
    MeetingsNavigator navigator;
    FixedMeetingsHomeSource source;
    MeetingFolderStore folderStore{dir.filePath(QStringLiteral("folders.json")), clock};
    MeetingFolderLibrary folders{folderStore};
    FixedFolderMeetings folderMeetings;
    MeetingSkillCatalog skills{dir.filePath(QStringLiteral("MeetingSkills.json")), MeetingAskSkill::builtIns};
    ScreenAskSession ask;
    ScreenPasteboard clipboard;
    MeetingRowServices rowServices;
    MeetingPreviewServices previewServices{clipboard};
};

UpcomingMeetingEvent event(const QString &title, int fromMinutes, int lengthMinutes, const std::optional<QString> &link = {})
{
    UpcomingMeetingEvent e;
    e.event.identifier = title.toLower().replace(u' ', u'-');
    e.event.title = title;
    e.event.start = ScreenContext::fixedNow().addSecs(fromMinutes * 60);
    e.event.end = e.event.start.addSecs(lengthMinutes * 60);
    if (link) {
        e.event.link = QUrl(*link);
        e.event.meeting = MeetingCatalog::pageMatch(*e.event.link);
    }
    UpcomingAttendee priya;
    priya.name = QStringLiteral("Priya Shah");
    e.attendees = {priya};
    e.color = MeetingCalendarColor{0.42, 0.21, 0.55};
    return e;
}

QList<UpcomingMeetingEvent> sampleEvents()
{
    return {event(QStringLiteral("Design review"), 3, 30, QStringLiteral("https://meet.google.com/abc-defg-hij")),
            event(QStringLiteral("Hiring sync"), 90, 30),
            event(QStringLiteral("Planning"), 24 * 60 + 60, 60, QStringLiteral("https://example.org/room/planning"))};
}

enum class Extra { None, Upcoming, AskOpen, Folders, Folder };

MeetingStore::IndexEntry entry(const QString &title, const QDateTime &at, double minutes)
{
    MeetingStore::IndexEntry e;
    e.id = QUuid::createUuidV5(QUuid(), title);
    e.title = title;
    e.startedAt = at;
    e.durationSeconds = minutes * 60;
    e.phase = MeetingPhase::Ready;
    e.notes = MeetingNotesState::Ready;
    e.appName = QStringLiteral("Zoom");
    return e;
}

MeetingsHomeState::Entries sampleMeetings()
{
    const QDateTime now = ScreenContext::fixedNow();
    return {entry(QStringLiteral("Design review"), now.addSecs(-2 * 3600), 42),
            entry(QStringLiteral("Weekly planning"), now.addSecs(-5 * 3600), 28),
            entry(QStringLiteral("Customer call: Northwind"), now.addDays(-1).addSecs(-3600), 55),
            entry(QStringLiteral("1:1 with Priya"), now.addDays(-1).addSecs(-4 * 3600), 30),
            entry(QStringLiteral("Quarterly roadmap"), now.addDays(-3), 61)};
}

// Three folders over the sample meetings, read into the library; answers the first.
QUuid fileSampleFolders(Fixture &f, const MeetingsHomeState::Entries &entries)
{
    const struct {
        QString name;
        FolderAppearance appearance;
        std::vector<int> meetings;
    } made[] = {{QStringLiteral("Customers"), {FolderIcon::Handshake, FolderColor::Green}, {2}},
                {QStringLiteral("Planning"), {FolderIcon::Palette, FolderColor::Purple}, {0, 1, 4}},
                {QStringLiteral("1:1s"), {std::nullopt, FolderColor::Blue}, {3}}};
    std::optional<QUuid> first;
    for (const auto &m : made) {
        auto folder = f.folderStore.sync([&](MeetingFolderStore &s) { return s.createFolder(m.name, {}, m.appearance); });
        if (!folder)
            continue;
        if (!first)
            first = folder->id;
        for (int i : m.meetings)
            (void)f.folderStore.sync([&](MeetingFolderStore &s) { return s.setMeeting(entries[size_t(i)].id, folder->id, true); });
    }
    f.folderMeetings.setEntries(entries);
    QCoro::waitFor(f.folders.load());
    return first.value_or(QUuid());
}

// The home as the window builds it, over fixed data: the same blocks, rows, preview column and
// ask bar, drawn in the window's page card.
QWidget *homeScreen(ScreenContext &context, MeetingsHomeState state,
                    const std::function<void(MeetingsNavigator &)> &route = {}, Extra extra = Extra::None)
{
    auto fixture = std::make_shared<Fixture>(context.clock());
    fixture->toasts = std::make_unique<ToastCenter>(context.clock());
    Fixture *f = fixture.get();
    auto *frame = new PageCardFrame(context.clock(), fixture->toasts.get());
    frame->keep(fixture);
    state.modelsReady = true;
    state.upcomingLoaded = true;
    state.now = ScreenContext::fixedNow();
    state.zone = QTimeZone::utc();
    f->stage.preferences().setNotesWithAI(true);
    if (extra == Extra::Upcoming) {
        f->events.events = sampleEvents();
        (void)f->upcoming->refresh();
        f->stage.calendarConnected();
        state.calendarConnected = true;
        state.upcomingDays = f->upcoming->days();
    }
    // With the AI service reachable, as the window has it.
    state.askConfigured = true;
    if (extra == Extra::Folders || extra == Extra::Folder) {
        const QUuid first = fileSampleFolders(*f, state.entries);
        state.foldersLoaded = true;
        for (const MeetingFolder &folder : f->folders.folders())
            state.folders.push_back({folder.id, folder.name});
        QPointer<MeetingFolderLibrary> library(&f->folders);
        const auto entries = state.entries;
        state.meetingsInFolder = [library, entries](const QUuid &folder) {
            return library ? library->meetings(folder, entries) : MeetingsHomeState::Entries{};
        };
        if (extra == Extra::Folders)
            f->navigator.setHomeTab(MeetingsNavigator::HomeTab::Folders);
        else
            f->navigator.open(MeetingsNavigator::Route::folder(first));
    } else {
        QCoro::waitFor(f->folders.load());
    }

    // The past meetings' rows and the preview column, from fixed data.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    MeetingRowServices &rows = f->rowServices;
    rows.navigator = &f->navigator;
    rows.coordinator = f->coordinator.get();
    rows.clock = &context.clock();
    rows.timeText = [locale](const QDateTime &d) { return meetingTimeText(d, locale, QTimeZone::utc()); };
    rows.durationText = [locale](double seconds) { return meetingDurationText(seconds, locale); };
    rows.notesWithAI = [] { return true; };
    MeetingPreviewServices &preview = f->previewServices;
    preview.navigator = &f->navigator;
    preview.clock = &context.clock();
    preview.locale = locale;
    preview.zone = QTimeZone::utc();
    preview.now = [] { return ScreenContext::fixedNow(); };
    preview.notesWithAI = [] { return true; };
    const auto entries = state.entries;
    preview.entries = [entries] { return entries; };
    preview.appName = [](const MeetingStore::IndexEntry &e) { return e.appName; };
    preview.days = [f] { return f->upcoming->days(); };
    preview.folders = [f] { return f->folders.folders(); };
    preview.meetingCount = [f, entries](const QUuid &folder) { return int(f->folders.meetings(folder, entries).size()); };
    fixture->source.setState(std::move(state));
    if (route)
        route(fixture->navigator);

    auto *page = buildMeetingsHome({f->navigator, f->source, context.clock(), *f->coordinator, f->stage.setup(), *f->upcoming,
                                    f->stage.preferences(), f->skills, std::ref(f->ask.session()),
                                    FolderActionsEnvironment{f->folders, f->folderMeetings, *frame->overlays()->dialogs(), *f->toasts},
                                    [] {}, [] {}, frame->overlays()->popovers(), QTimeZone::utc(), rows, preview});
    frame->setPage(page);
    if (extra == Extra::AskOpen)
        if (auto *bar = qobject_cast<AskAnythingBar *>(page->askBar()))
            bar->setExpanded(true);
    return frame;
}

void addBoth(ScreenCatalogue &catalogue, const QString &name, const std::function<QWidget *(ScreenContext &)> &build)
{
    catalogue.add(name, designed, build);
    catalogue.add(name + QStringLiteral("-small"), smallest, build);
}

} // namespace

void registerMeetingsHomeScreens(ScreenCatalogue &catalogue)
{
    addBoth(catalogue, QStringLiteral("meetings-home-welcome"), [](ScreenContext &context) {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        state.upcomingLoaded = true;
        return homeScreen(context, state);
    });
    addBoth(catalogue, QStringLiteral("meetings-home-past"), [](ScreenContext &context) {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        state.upcomingLoaded = true;
        state.entries = sampleMeetings();
        return homeScreen(context, state, [](MeetingsNavigator &navigator) {
            navigator.select(MeetingsNavigator::Selection::meeting(QUuid::createUuidV5(QUuid(), QStringLiteral("Weekly planning"))));
        });
    });
    addBoth(catalogue, QStringLiteral("meetings-home-recording"), [](ScreenContext &context) {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        state.upcomingLoaded = true;
        state.entries = sampleMeetings();
        state.notes = MeetingsHomeState::Notes::Recording;
        state.recordedSeconds = 754;
        return homeScreen(context, state);
    });
    addBoth(catalogue, QStringLiteral("meetings-home-upcoming"), [](ScreenContext &context) {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        state.entries = sampleMeetings();
        return homeScreen(context, state, {}, Extra::Upcoming);
    });
    addBoth(catalogue, QStringLiteral("meetings-home-ask"), [](ScreenContext &context) {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        state.upcomingLoaded = true;
        state.entries = sampleMeetings();
        return homeScreen(context, state, {}, Extra::AskOpen);
    });
    addBoth(catalogue, QStringLiteral("meetings-home-folders"), [](ScreenContext &context) {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        state.upcomingLoaded = true;
        state.entries = sampleMeetings();
        return homeScreen(context, state, {}, Extra::Folders);
    });
    addBoth(catalogue, QStringLiteral("meetings-home-folder-route"), [](ScreenContext &context) {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        state.upcomingLoaded = true;
        state.entries = sampleMeetings();
        return homeScreen(context, state, {}, Extra::Folder);
    });
}

} // namespace qh
