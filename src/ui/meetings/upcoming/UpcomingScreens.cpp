/*
 * Registers the upcoming-meetings pages with the screen catalogue, each as a name, a size and a
 * lambda that builds the page when called. A page is a painted backdrop holding either a section
 * fed by fixed events or a column of wrap-up lines. Section pages get their own fixture, whose
 * clock starts at the screen context's fixed time, and event times are offsets from that same
 * moment. The page keeps its fixture alive, because the section works on objects inside it.
 */
#include "ui/meetings/upcoming/UpcomingScreens.h"

#include "doubles/FixedUpcomingEvents.h"

#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/upcoming/UpcomingSection.h"
#include "ui/meetings/upcoming/UpcomingWrapUp.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace qh {

namespace {

// Fills the whole page with the background colour for the current appearance; the card paints only
// its own rounded shape in a different token.
class Backdrop final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QHColor::background.resolve(QHDrawContext::of(this).appearance));
    }
};

// Member order matters: the store takes the directory's path and the clock, so both come before
// it. Destruction runs in reverse, so the two objects built in the constructor go before what they
// refer to.
struct Fixture {
    QTemporaryDir dir;
    ManualClock clock{ScreenContext::fixedNow()};
    MeetingStore store{dir.path(), clock};
    DeferredMeetingProcessor processor;
    MeetingsNavigator navigator;
    FixedUpcomingEvents source;
    std::unique_ptr<MeetingCoordinator> coordinator;
    std::unique_ptr<UpcomingMeetings> upcoming;
    Fixture()
    {
        MeetingCoordinator::Dependencies deps;
        deps.store = &store;
        deps.processor = &processor;
        // Reports success without opening anything.
        deps.openURL = [](const QUrl &) { return true; };
        coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), clock);
        // The time lambda captures this, so a fixture must stay at one address for as long as this
        // object lives.
        upcoming = std::make_unique<UpcomingMeetings>(source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                                      [this] { return clock.wallNow(); }, clock, QTimeZone::utc());
    }
};

UpcomingAttendee person(const QString &name, UpcomingAttendee::Status status = UpcomingAttendee::Status::Accepted)
{
    UpcomingAttendee a;
    a.name = name;
    a.status = status;
    return a;
}

// Times count from the fixed now: 3 and 30 give a start 180 seconds after it and an end 30 minutes
// later. The identifier comes from the title, "Design review" becoming "design-review", so titles
// must differ within a list.
UpcomingMeetingEvent meeting(const QString &title, int fromMinutes, int lengthMinutes, const std::optional<QString> &link = {},
                             UpcomingAttendee::Status mine = UpcomingAttendee::Status::Accepted, bool overlaps = false)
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
    e.attendees = {person(QStringLiteral("Priya Shah")), person(QStringLiteral("Tom Berg"))};
    e.myStatus = mine;
    // Set by hand, not worked out from the times; the caller keeps it in step with them.
    e.overlaps = overlaps;
    e.color = MeetingCalendarColor{0.42, 0.21, 0.55};
    return e;
}

// Takes the first events in list order, so 3 stops after "Customer call" and 0 gives an empty
// list. The second and third run from minute 90 to 120 and 100 to 145, hence their overlap flags.
QList<UpcomingMeetingEvent> sampleWeek(int count)
{
    QList<UpcomingMeetingEvent> all{
        meeting(QStringLiteral("Design review"), 3, 30, QStringLiteral("https://us02web.zoom.us/j/123456789")),
        meeting(QStringLiteral("Hiring sync"), 90, 30, std::nullopt, UpcomingAttendee::Status::Tentative, true),
        meeting(QStringLiteral("Customer call"), 100, 45, QStringLiteral("https://meet.google.com/abc-defg-hij"),
                UpcomingAttendee::Status::Accepted, true),
        meeting(QStringLiteral("Planning"), 24 * 60 + 60, 60, QStringLiteral("https://example.org/room/planning")),
        meeting(QStringLiteral("Retro"), 2 * 24 * 60, 45),
    };
    return all.mid(0, count);
}

// An empty calendar leaves the section's own starting state untouched.
QWidget *sectionScreen(ScreenContext &context, int count, bool showsAll, std::optional<MeetingsSetup::Calendar> calendar,
                       bool syncing, bool loaded = true, int finishedToday = 0)
{
    Q_UNUSED(context);
    auto fixture = std::make_shared<Fixture>();
    fixture->source.events = sampleWeek(count);
    if (loaded)
        (void)fixture->upcoming->refresh();
    auto *page = new Backdrop;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    UpcomingRow::Services rows{fixture->navigator, *fixture->coordinator};
    // The section reads its time from this clock, and runSync() returns at once without one.
    rows.clock = &fixture->clock;
    rows.zone = QTimeZone::utc();
    auto *section = new UpcomingSection(*fixture->upcoming, rows, 400);
    if (calendar)
        section->setCalendarState(*calendar);
    // The page is not visible yet, so the list takes its state directly, with no animation.
    section->setShowsAll(showsAll);
    // The sync waits on an 800 ms sleep of the fixture's clock, which nothing here advances, so
    // the button stays in its loading state.
    if (syncing)
        (void)section->runSync();
    Q_UNUSED(finishedToday);
    column->addWidget(section);
    column->addStretch(1);
    // The empty lambda exists for its capture: the connection shares ownership of the fixture
    // until the page goes. Without it the fixture would die on return, leaving the section with
    // dangling references.
    QObject::connect(page, &QObject::destroyed, [fixture] {});
    return page;
}

// Needs no fixture, since each line is given its count and date directly; the four differ only in
// the date.
QWidget *wrapUpScreen()
{
    auto *page = new Backdrop;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    for (int day = 1; day <= 4; ++day)
        column->addWidget(new UpcomingWrapUp(2, QDate(2026, 1, day)));
    column->addStretch(1);
    return page;
}

} // namespace

void registerUpcomingScreens(ScreenCatalogue &catalogue)
{
    const QSize card(760, 420);
    catalogue.add(QStringLiteral("meetings-upcoming-invitation"), card,
                  [](ScreenContext &c) { return sectionScreen(c, 0, false, MeetingsSetup::Calendar::NotConnected, false); });
    catalogue.add(QStringLiteral("meetings-upcoming-denied"), card,
                  [](ScreenContext &c) { return sectionScreen(c, 0, false, MeetingsSetup::Calendar::Denied, false); });
    catalogue.add(QStringLiteral("meetings-upcoming-three"), card, [](ScreenContext &c) { return sectionScreen(c, 3, false, {}, false); });
    catalogue.add(QStringLiteral("meetings-upcoming-collapsed"), card,
                  [](ScreenContext &c) { return sectionScreen(c, 5, false, {}, false); });
    catalogue.add(QStringLiteral("meetings-upcoming-expanded"), QSize(760, 560),
                  [](ScreenContext &c) { return sectionScreen(c, 5, true, {}, false); });
    catalogue.add(QStringLiteral("meetings-upcoming-syncing"), card, [](ScreenContext &c) { return sectionScreen(c, 3, false, {}, true); });
    catalogue.add(QStringLiteral("meetings-upcoming-loading"), card,
                  [](ScreenContext &c) { return sectionScreen(c, 3, false, {}, false, false); });
    // The 24-point margins leave the section 472 of the 520, against 712 on the standard card;
    // rows show countdowns only from a set width.
    catalogue.add(QStringLiteral("meetings-upcoming-narrow"), QSize(520, 420),
                  [](ScreenContext &c) { return sectionScreen(c, 3, false, {}, false); });
    catalogue.add(QStringLiteral("meetings-upcoming-wrap-up"), QSize(520, 360), [](ScreenContext &) { return wrapUpScreen(); });
}

} // namespace qh
