#include "ui/meetings/home/MeetingsHomeModel.h"

#include <QTest>
#include <QTimeZone>

using namespace qh;
using Selection = MeetingsNavigator::Selection;
using Route = MeetingsNavigator::Route;
using Order = QList<Selection>;

namespace {

QUuid idOf(const QString &name)
{
    return QUuid::createUuidV5(QUuid(), name);
}

const QDateTime kNow(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC);

MeetingStore::IndexEntry meeting(const QString &title, const QDateTime &at)
{
    MeetingStore::IndexEntry entry;
    entry.id = idOf(title);
    entry.title = title;
    entry.startedAt = at;
    return entry;
}

UpcomingMeetingEvent event(const QString &id, const QDateTime &start)
{
    UpcomingMeetingEvent e;
    e.event.identifier = id;
    e.event.title = id;
    e.event.start = start;
    e.event.end = start.addSecs(1800);
    return e;
}

// Library order is newest first within a day as the store keeps it, but the day list groups by
// local day, newest day first: "Standup" (today, 10:00) and "Retro" (today, 09:00), then
// "Planning" (yesterday).
MeetingsHomeState withMeetings()
{
    MeetingsHomeState state;
    state.libraryLoaded = true;
    state.entries = {meeting(QStringLiteral("Retro"), kNow.addSecs(-6 * 3600)),
                     meeting(QStringLiteral("Planning"), kNow.addDays(-1)),
                     meeting(QStringLiteral("Standup"), kNow.addSecs(-5 * 3600))};
    state.calendarConnected = true;
    state.upcomingLoaded = true;
    UpcomingDay today{kNow, {}};
    for (int i = 0; i < 4; ++i)
        today.events << event(QStringLiteral("e%1").arg(i), kNow.addSecs(3600 * (i + 1)));
    state.upcomingDays = {today};
    state.foldersLoaded = true;
    state.folders = {{idOf(QStringLiteral("Customers")), QStringLiteral("Customers")},
                     {idOf(QStringLiteral("Planning folder")), QStringLiteral("Planning folder")}};
    state.now = kNow;
    state.zone = QTimeZone::utc();
    return state;
}

Selection up(int i)
{
    return Selection::upcoming(event(QStringLiteral("e%1").arg(i), kNow.addSecs(3600 * (i + 1))).id());
}

Selection past(const char *title)
{
    return Selection::meeting(idOf(QString::fromLatin1(title)));
}

} // namespace

class tst_MeetingsHomeModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
    }

    void orderOnEachTab()
    {
        MeetingsHomeState state = withMeetings();
        // Collapsed: the card lists three events, then the past meetings in day order.
        QCOMPARE(MeetingsHome::navigationOrder(state),
                 (Order{up(0), up(1), up(2), past("Standup"), past("Retro"), past("Planning")}));
        state.upcomingExpanded = true;
        QCOMPARE(MeetingsHome::navigationOrder(state).size(), 7);

        // The Folders tab: the events, then one item per folder in the library's order.
        state.upcomingExpanded = false;
        state.homeTab = MeetingsNavigator::HomeTab::Folders;
        QCOMPARE(MeetingsHome::navigationOrder(state),
                 (Order{up(0), up(1), up(2), Selection::folder(idOf(QStringLiteral("Customers"))),
                        Selection::folder(idOf(QStringLiteral("Planning folder")))}));
        // Folders not yet read: the events alone.
        state.foldersLoaded = false;
        QCOMPARE(MeetingsHome::navigationOrder(state), (Order{up(0), up(1), up(2)}));

        // A folder's page walks its own meetings only, whatever the tab.
        state.route = Route::folder(idOf(QStringLiteral("Customers")));
        state.folderMeetings = {state.entries[1]};
        QCOMPARE(MeetingsHome::navigationOrder(state), (Order{past("Planning")}));

        // No calendar: no events; the filter hides what does not match.
        state = withMeetings();
        state.calendarConnected = false;
        state.filterText = QStringLiteral("  retro ");
        QCOMPARE(MeetingsHome::navigationOrder(state), (Order{past("Retro")}));
    }

    void arrowsClampAndStartAtTheEnds_data()
    {
        QTest::addColumn<std::optional<Selection>>("stored");
        QTest::addColumn<int>("step");
        QTest::addColumn<Selection>("target");
        QTest::newRow("down on the last stays") << std::optional(past("Planning")) << 1 << past("Planning");
        QTest::newRow("up on the first stays") << std::optional(up(0)) << -1 << up(0);
        QTest::newRow("down from an event") << std::optional(up(2)) << 1 << past("Standup");
        // Nothing stored: the preview shows today's first event, and the keys move from it.
        QTest::newRow("none: down from today's first event") << std::optional<Selection>() << 1 << up(1);
        QTest::newRow("none: up from today's first event") << std::optional<Selection>() << -1 << up(0);
        // The fourth event of a collapsed card is not in the order.
        QTest::newRow("hidden event: down takes the first") << std::optional(up(3)) << 1 << up(0);
        QTest::newRow("folder on the past tab: up takes the last")
            << std::optional(Selection::folder(idOf(QStringLiteral("Customers")))) << -1 << past("Planning");
    }
    void arrowsClampAndStartAtTheEnds()
    {
        QFETCH(std::optional<Selection>, stored);
        QFETCH(int, step);
        QFETCH(Selection, target);
        MeetingsHomeState state = withMeetings();
        state.stored = stored;
        QCOMPARE(MeetingsHome::moveTarget(state, step), std::optional(target));
    }

    // The keys act from what the preview shows, which it resolves over the whole library: a
    // filter that hides the previewed meeting does not make Return open another one.
    void keysActFromWhatThePreviewShows()
    {
        MeetingsHomeState state = withMeetings();
        state.upcomingDays.clear();
        state.filterText = QStringLiteral("standup");
        // The preview shows the library's first meeting, which the filter hides.
        QCOMPARE(MeetingsHome::currentSelection(state), std::optional(past("Retro")));
        QCOMPARE(MeetingsHome::openTarget(state, {}),
                 std::optional(MeetingsHome::OpenRequest{Route::meeting(idOf(QStringLiteral("Retro"))),
                                                         std::vector<QUuid>{idOf(QStringLiteral("Standup"))}}));
        // It is not in the listed order, so the arrows start at its ends.
        QCOMPARE(MeetingsHome::moveTarget(state, 1), std::optional(past("Standup")));
        QCOMPARE(MeetingsHome::moveTarget(state, -1), std::optional(past("Standup")));
        // A stored meeting the filter hides is still the one previewed and opened.
        state.stored = past("Planning");
        QCOMPARE(MeetingsHome::openTarget(state, {})->route, Route::meeting(idOf(QStringLiteral("Planning"))));
    }

    void nothingToWalk()
    {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        QCOMPARE(MeetingsHome::moveTarget(state, 1), std::nullopt);
        QCOMPARE(MeetingsHome::openTarget(state, {}), std::nullopt);
        QCOMPARE(MeetingsHome::focusPastTarget(state), std::nullopt);
    }

    void returnOpens()
    {
        MeetingsHomeState state = withMeetings();
        state.stored = past("Retro");
        const std::vector<QUuid> dayOrder{idOf(QStringLiteral("Standup")), idOf(QStringLiteral("Retro")),
                                          idOf(QStringLiteral("Planning"))};
        QCOMPARE(MeetingsHome::openTarget(state, {}),
                 std::optional(MeetingsHome::OpenRequest{Route::meeting(idOf(QStringLiteral("Retro"))), dayOrder}));

        state.stored = Selection::folder(idOf(QStringLiteral("Customers")));
        QCOMPARE(MeetingsHome::openTarget(state, {}),
                 std::optional(MeetingsHome::OpenRequest{Route::folder(idOf(QStringLiteral("Customers"))), std::nullopt}));

        // An upcoming event opens only while it is the one being recorded.
        const QUuid recording = idOf(QStringLiteral("recording"));
        const auto recordsE1 = [&](const UpcomingMeetingEvent &e) -> std::optional<QUuid> {
            return e.event.identifier == QLatin1String("e1") ? std::optional(recording) : std::nullopt;
        };
        state.stored = up(0);
        QCOMPARE(MeetingsHome::openTarget(state, recordsE1), std::nullopt);
        state.stored = up(1);
        QCOMPARE(MeetingsHome::openTarget(state, recordsE1),
                 std::optional(MeetingsHome::OpenRequest{Route::meeting(recording), std::nullopt}));
        // Every day is searched, not only what the collapsed card lists.
        state.stored = up(3);
        QCOMPARE(MeetingsHome::openTarget(state, [&](const UpcomingMeetingEvent &) { return std::optional(recording); }),
                 std::optional(MeetingsHome::OpenRequest{Route::meeting(recording), std::nullopt}));
        state.stored = Selection::upcoming(QStringLiteral("gone@1.0"));
        QCOMPARE(MeetingsHome::openTarget(state, recordsE1), std::nullopt);
    }

    void downFromTheSearchField()
    {
        MeetingsHomeState state = withMeetings();
        QCOMPARE(MeetingsHome::focusPastTarget(state), std::optional(past("Standup")));
        state.stored = past("Planning");
        QCOMPARE(MeetingsHome::focusPastTarget(state), std::nullopt);
        // A selected meeting the filter hides gives way to the first listed one.
        state.filterText = QStringLiteral("retro");
        QCOMPARE(MeetingsHome::focusPastTarget(state), std::optional(past("Retro")));
    }

    void blocksOfThePage_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("hasMeetings");
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<QString>("blocks");
        QTest::newRow("loading, no calendar") << false << false << false << "skeleton";
        QTest::newRow("loading, calendar") << false << false << true << "upcoming skeleton";
        QTest::newRow("empty, no calendar") << true << false << false << "welcome";
        QTest::newRow("empty, calendar") << true << false << true << "welcome upcoming";
        QTest::newRow("meetings, no calendar") << true << true << false << "upcoming past ask";
    }
    void blocksOfThePage()
    {
        QFETCH(bool, loaded);
        QFETCH(bool, hasMeetings);
        QFETCH(bool, calendar);
        QFETCH(QString, blocks);
        MeetingsHomeState state = withMeetings();
        state.libraryLoaded = loaded;
        state.calendarConnected = calendar;
        state.askConfigured = true;
        if (!hasMeetings)
            state.entries.clear();
        QStringList shown;
        if (MeetingsHome::showsWelcome(state))
            shown << QStringLiteral("welcome");
        if (MeetingsHome::showsUpcoming(state))
            shown << QStringLiteral("upcoming");
        if (MeetingsHome::showsPastSkeleton(state))
            shown << QStringLiteral("skeleton");
        if (MeetingsHome::showsPastSection(state))
            shown << QStringLiteral("past");
        if (MeetingsHome::askAvailable(state))
            shown << QStringLiteral("ask");
        QCOMPARE(shown.join(u' '), blocks);
    }

    void bannerYieldsToTheSidebarCard()
    {
        MeetingsHomeState state;
        state.setupNeedsAttention = true;
        QVERIFY(MeetingsHome::showsBanner(state));
        state.sidebarCardShowing = true;
        QVERIFY(!MeetingsHome::showsBanner(state));
    }

    void folderTabListsNoPastMeetings()
    {
        MeetingsHomeState state = withMeetings();
        state.homeTab = MeetingsNavigator::HomeTab::Folders;
        state.filterText = QStringLiteral("retro");
        QVERIFY(MeetingsHome::visiblePastMeetings(state).empty());
        // The past tab while the library loads lists nothing either.
        state.homeTab = MeetingsNavigator::HomeTab::Past;
        state.libraryLoaded = false;
        QVERIFY(MeetingsHome::visiblePastMeetings(state).empty());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingsHomeModel)
#include "tst_MeetingsHomeModel.moc"
