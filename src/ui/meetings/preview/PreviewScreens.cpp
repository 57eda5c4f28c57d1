/*
 * Registers sample screens of the meeting side panel and its column, filled with made-up data.
 * Each builder creates a fixture and fills it, servicesFor() turns it into the callbacks the
 * widgets read, and panelScreen() hosts the panel and selects the item to show. The callbacks
 * share ownership of the fixture, so it outlives the builder that made it. Dates are counted from
 * ScreenContext::fixedNow(), so wording that depends on the time does not change between runs.
 */
#include "ui/meetings/preview/PreviewScreens.h"

#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/preview/MeetingPreviewServices.h"
#include "ui/meetings/preview/MeetingSidePanel.h"
#include "ui/meetings/preview/MeetingsPreviewColumn.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace qh {

namespace {

const QSize panelSize(280, 640);

// The ground behind the panel. Its colour is resolved at each paint, so it follows the appearance
// in effect for this widget.
class Page : public QWidget {
public:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QHColor::sidePanel.resolve(QHDrawContext::of(this).appearance));
    }
};

// What the service callbacks answer from. They read it when called, so an entry left empty here
// shows as a missing digest, folder or event.
struct Fixture {
    ScreenPasteboard clipboard;
    std::vector<MeetingStore::IndexEntry> entries;
    QHash<QUuid, library::Digest> digests;
    QList<UpcomingDay> days;
    std::vector<MeetingFolder> folders;
    std::vector<MeetingSeriesRule> rules;
    std::optional<MeetingsLibrary::LastTime> lastTime;
    // When false, a meeting counts as indexed only if it has a digest in the fixture.
    bool indexed = true;
};

// The services and their navigator are both given the page as owner. The lambdas that capture f
// keep the fixture alive for as long as the services hold them.
MeetingPreviewServices *servicesFor(ScreenContext &context, QObject *owner, std::shared_ptr<Fixture> f)
{
    auto *services = new MeetingPreviewServices(f->clipboard, owner);
    services->navigator = new MeetingsNavigator(owner);
    services->clock = &context.clock();
    // Locale and time zone are pinned, so dates and times do not follow the settings of the
    // machine that draws the screen.
    services->locale = QLocale(QLocale::English, QLocale::UnitedStates);
    services->zone = QTimeZone("Europe/Madrid");
    services->now = [] { return ScreenContext::fixedNow(); };
    services->notesWithAI = [] { return true; };
    services->entries = [f] { return f->entries; };
    // The return type is spelled out because the two returns, a digest and nullopt, would not
    // deduce to one type.
    services->digest = [f](const QUuid &id) -> std::optional<library::Digest> {
        if (f->digests.contains(id))
            return f->digests.value(id);
        return std::nullopt;
    };
    services->isIndexed = [f](const QUuid &id) { return f->indexed || f->digests.contains(id); };
    services->appName = [](const MeetingStore::IndexEntry &e) { return e.appName; };
    services->days = [f] { return f->days; };
    // Answers the same for whatever series and date it is asked about. The coroutine reaches f
    // through the lambda, not through a copy of its own, so the stored lambda has to exist while
    // the coroutine runs; it awaits nothing before returning.
    services->lastTime = [f](MeetingSeriesKey, QDateTime) -> QCoro::Task<std::optional<MeetingsLibrary::LastTime>> {
        co_return f->lastTime;
    };
    services->folders = [f] { return f->folders; };
    // Keeps the rules filed under the folder asked for, in the fixture's order. A rule without the
    // folder's id would not show.
    services->rules = [f](const QUuid &id) {
        std::vector<MeetingSeriesRule> out;
        for (const auto &rule : f->rules)
            if (rule.folderID == id)
                out.push_back(rule);
        return out;
    };
    services->meetingCount = [](const QUuid &) { return 12; };
    return services;
}

// Call it with f already filled, since the selection is set here. The page has no parent, so it
// belongs to whoever receives it.
QWidget *panelScreen(ScreenContext &context, std::shared_ptr<Fixture> f, MeetingsNavigator::Selection selection)
{
    auto *page = new Page;
    auto *services = servicesFor(context, page, f);
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new MeetingSidePanel(*services, page);
    layout->addWidget(panel);
    panel->setSelection(selection);
    return page;
}

// A meeting that began three hours before the fixed time and ran 2820 seconds, which is 47
// minutes. The id is new on each call, so digests and selections must take it from the returned
// entry.
MeetingStore::IndexEntry meeting(const QString &title, MeetingPhase phase, MeetingNotesState notes)
{
    MeetingStore::IndexEntry e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.startedAt = ScreenContext::fixedNow().addSecs(-3 * 3600);
    e.durationSeconds = 2820;
    e.phase = phase;
    e.notes = notes;
    e.appName = QStringLiteral("Zoom");
    return e;
}

UpcomingAttendee person(const QString &name, UpcomingAttendee::Status status = UpcomingAttendee::Status::Accepted)
{
    UpcomingAttendee a;
    a.name = name;
    a.status = status;
    return a;
}

} // namespace

// Each builder makes its own fixture, so no screen can alter what another shows.
void registerMeetingPreviewScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meetings-preview-meeting"), panelSize, [](ScreenContext &context) {
        auto f = std::make_shared<Fixture>();
        auto e = meeting(QStringLiteral("Quarterly planning with the design and research teams"), MeetingPhase::Ready,
                         MeetingNotesState::Ready);
        library::Digest digest;
        // The digest carries its meeting's id and is also stored under it, which is the key the
        // digest callback looks up.
        digest.id = e.id;
        digest.overview = QStringLiteral("The team agreed to ship the new onboarding in two stages, starting with the "
                                         "calendar step. Research will run five interviews before the second stage; "
                                         "hiring for the mobile role moves to next quarter.");
        f->entries = {e};
        f->digests.insert(e.id, digest);
        return panelScreen(context, f, MeetingsNavigator::Selection::meeting(e.id));
    });
    catalogue.add(QStringLiteral("meetings-preview-meeting-mentions"), panelSize, [](ScreenContext &context) {
        auto f = std::make_shared<Fixture>();
        auto e = meeting(QStringLiteral("Hiring sync"), MeetingPhase::Ready, MeetingNotesState::Ready);
        // Plain words between mentions: no target and no colour.
        const auto text = [](const QString &t) { return MeetingMentionRun{t, std::nullopt, std::nullopt, false, false}; };
        const auto speaker = [](const QString &t, const QString &id, qint64 color, bool linked) {
            return MeetingMentionRun{t, MeetingMentionTarget::forSpeaker(id), color, linked, false};
        };
        library::Digest digest;
        digest.id = e.id;
        // Three speakers with colours 0, 1 and 2, the second of them not linked. The spaces around
        // names sit in the plain runs, so the runs can be joined as they are.
        digest.overviewRuns = {speaker(QStringLiteral("Ana Lopez"), QStringLiteral("S0"), 0, true), text(QStringLiteral(" walked through the shortlist; ")),
                               speaker(QStringLiteral("Person 2"), QStringLiteral("S1"), 1, false),
                               text(QStringLiteral(" will call the two remaining candidates and ")),
                               speaker(QStringLiteral("Sam Ortiz"), QStringLiteral("S2"), 2, true),
                               text(QStringLiteral(" books the final interviews for next week."))};
        // The plain overview is joined from the runs, so the two forms cannot drift apart when the
        // sample is edited.
        QString overview;
        for (const auto &run : digest.overviewRuns)
            overview += run.text;
        digest.overview = overview;
        f->entries = {e};
        f->digests.insert(e.id, digest);
        return panelScreen(context, f, MeetingsNavigator::Selection::meeting(e.id));
    });
    catalogue.add(QStringLiteral("meetings-preview-meeting-no-notes"), panelSize, [](ScreenContext &context) {
        auto f = std::make_shared<Fixture>();
        auto e = meeting(QStringLiteral("Coffee chat"), MeetingPhase::Ready, MeetingNotesState::NotRequested);
        // One second short of a minute, to show how a duration below one minute reads.
        e.durationSeconds = 59;
        // Clears the name meeting() filled in, so the facts have no app to mention.
        e.appName.reset();
        library::Digest digest;
        digest.id = e.id;
        // The digest has no overview text but says that notes can be written.
        digest.canWriteNotes = true;
        f->entries = {e};
        f->digests.insert(e.id, digest);
        return panelScreen(context, f, MeetingsNavigator::Selection::meeting(e.id));
    });
    catalogue.add(QStringLiteral("meetings-preview-meeting-failed"), panelSize, [](ScreenContext &context) {
        auto f = std::make_shared<Fixture>();
        auto e = meeting(QStringLiteral("Vendor intro"), MeetingPhase::Ready, MeetingNotesState::WaitingForConnection);
        // No digest is added, yet isIndexed() still answers true because the fixture's flag keeps
        // its default.
        f->entries = {e};
        return panelScreen(context, f, MeetingsNavigator::Selection::meeting(e.id));
    });
    catalogue.add(QStringLiteral("meetings-preview-folder"), panelSize, [](ScreenContext &context) {
        auto f = std::make_shared<Fixture>();
        MeetingFolder folder;
        folder.id = QUuid::createUuid();
        folder.name = QStringLiteral("Customer calls");
        folder.details = QStringLiteral("Every call with a customer: discovery, onboarding and quarterly reviews.");
        folder.icon = FolderIcon::Handshake;
        folder.color = FolderColor::Blue;
        f->folders = {folder};
        MeetingSeriesRule weekly;
        weekly.id = QUuid::createUuid();
        weekly.folderID = folder.id;
        weekly.series.title = QStringLiteral("Weekly customer sync");
        // Its series title is left unset, to show a row that has no name to print.
        MeetingSeriesRule untitled;
        untitled.id = QUuid::createUuid();
        untitled.folderID = folder.id;
        f->rules = {weekly, untitled};
        return panelScreen(context, f, MeetingsNavigator::Selection::folder(folder.id));
    });
    catalogue.add(QStringLiteral("meetings-preview-upcoming"), QSize(280, 760), [](ScreenContext &context) {
        auto f = std::make_shared<Fixture>();
        UpcomingMeetingEvent event;
        event.event.identifier = QStringLiteral("weekly-sync");
        event.event.title = QStringLiteral("Weekly sync");
        event.event.start = ScreenContext::fixedNow().addSecs(25 * 60);
        event.event.end = event.event.start.addSecs(3600);
        UpcomingAttendee me = person(QStringLiteral("Sam Rivera"));
        me.isCurrentUser = true;
        // Seven people, the shortest list that folds: five stay in view and the other two go into
        // the fold. Declined and tentative replies are both among the first five, so they show
        // while it is closed.
        event.attendees = {me,
                           person(QStringLiteral("Ana Lopez")),
                           person(QStringLiteral("Jon Park"), UpcomingAttendee::Status::Declined),
                           person(QStringLiteral("Priya Shah"), UpcomingAttendee::Status::Tentative),
                           person(QStringLiteral("Leo Martin")),
                           person(QStringLiteral("Mia Chen")),
                           person(QStringLiteral("Noah Kim"))};
        UpcomingDay day;
        day.date = ScreenContext::fixedNow();
        day.events = {event};
        f->days = {day};
        MeetingsLibrary::LastTime last;
        last.meetingID = QUuid::createUuid();
        last.date = ScreenContext::fixedNow().addDays(-7);
        // Six tasks, the last worded so that it stands out if the list ever shows it.
        last.tasks = {QStringLiteral("Send the revised pricing to Ana"), QStringLiteral("Book the offsite venue"),
                      QStringLiteral("Draft the hiring plan"), QStringLiteral("Review the onboarding copy"),
                      QStringLiteral("Share the research notes"), QStringLiteral("A sixth task stays hidden")};
        last.questions = {QStringLiteral("Who owns the launch email?"), QStringLiteral("Do we need legal review?")};
        f->lastTime = last;
        // The selection takes the id from the same event that was put into the day, so the panel
        // can find it there.
        return panelScreen(context, f, MeetingsNavigator::Selection::upcoming(event.id()));
    });
    catalogue.add(QStringLiteral("meetings-preview-column-skeleton"), QSize(940, 640), [](ScreenContext &context) {
        auto f = std::make_shared<Fixture>();
        // With the flag off and no digest added, isIndexed() answers false for this meeting.
        f->indexed = false;
        auto e = meeting(QStringLiteral("Weekly sync"), MeetingPhase::Ready, MeetingNotesState::Ready);
        f->entries = {e};
        auto *page = new QWidget;
        auto *services = servicesFor(context, page, f);
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the width left over, which keeps the column at the trailing edge.
        row->addStretch(1);
        // The digest read never ends here, so the placeholder stays.
        auto *never = new QTimer(page);
        // The timer is never started, so its timeout does not come and the refresh stays
        // suspended.
        services->refreshMeeting = [never](QUuid) -> QCoro::Task<void> { co_await qCoro(never, &QTimer::timeout); };
        auto *column = new MeetingsPreviewColumn(*services, page);
        // The width repeats the one this screen is registered with; change both together, or the
        // docking will be decided for another size.
        column->setDocked(MeetingsPreviewColumn::isDockedAt(940));
        row->addWidget(column);
        return page;
    });
}

} // namespace qh
