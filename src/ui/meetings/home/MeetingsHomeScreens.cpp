#include "ui/meetings/home/MeetingsHomeScreens.h"

#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/Toast.h"
#include "ui/main/pagekit/PageCardFrame.h"
#include "ui/meetings/home/MeetingsHomeSource.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QTimeZone>

namespace qh {

namespace {

const QSize designed(1126, 798); // the page card of a 1350 × 850 window
const QSize smallest(976, 668);  // and of a 1200 × 720 one

struct Fixture {
    std::unique_ptr<ToastCenter> toasts;
    MeetingsNavigator navigator;
    FixedMeetingsHomeSource source;
};

MeetingStore::IndexEntry entry(const QString &title, const QDateTime &at, double minutes)
{
    MeetingStore::IndexEntry e;
    e.id = QUuid::createUuidV5(QUuid(), title);
    e.title = title;
    e.startedAt = at;
    e.durationSeconds = minutes * 60;
    e.phase = MeetingPhase::Ready;
    e.notes = MeetingNotesState::Ready;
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

std::vector<MeetingsHomeFolder> sampleFolders()
{
    std::vector<MeetingsHomeFolder> folders;
    for (const QString &name : {QStringLiteral("Customers"), QStringLiteral("Planning"), QStringLiteral("1:1s")})
        folders.push_back({QUuid::createUuidV5(QUuid(), name), name});
    return folders;
}

QWidget *homeScreen(ScreenContext &context, MeetingsHomeState state,
                    const std::function<void(MeetingsNavigator &)> &route = {})
{
    auto fixture = std::make_shared<Fixture>();
    fixture->toasts = std::make_unique<ToastCenter>(context.clock());
    state.modelsReady = true;
    fixture->source.setState(std::move(state));
    if (route)
        route(fixture->navigator);
    auto *frame = new PageCardFrame(context.clock(), fixture->toasts.get());
    frame->keep(fixture);
    auto *page = new MeetingsHomeView(fixture->navigator, fixture->source, context.clock(), {}, {});
    frame->setPage(page);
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
    addBoth(catalogue, QStringLiteral("meetings-home-folders"), [](ScreenContext &context) {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        state.upcomingLoaded = true;
        state.foldersLoaded = true;
        state.entries = sampleMeetings();
        state.folders = sampleFolders();
        return homeScreen(context, state, [](MeetingsNavigator &navigator) { navigator.setHomeTab(MeetingsNavigator::HomeTab::Folders); });
    });
}

} // namespace qh
