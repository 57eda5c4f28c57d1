#include "ui/design/tokens/Environment.h"
#include "ui/meetings/kit/MeetingGlyphButton.h"
#include "ui/meetings/upcoming/UpcomingSection.h"
#include "ui/meetings/upcoming/UpcomingToggle.h"
#include "ui/meetings/upcoming/UpcomingWrapUp.h"

#include "core/Clock.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "motion/MotionCheck.h"
#include "keeping/KeepCheck.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/meetings/folders/FolderView.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QCoroTask>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// What the sync button's bubble says.
QString syncBubbleText(const UpcomingSection &section)
{
    const auto *tooltip = section.syncButton()->findChild<TooltipModifier *>();
    return tooltip ? tooltip->content().text : QString();
}

// What assistive technologies read as the sync button's value.
QString syncValue(const UpcomingSection &section)
{
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(section.syncButton());
    return button ? button->text(QAccessible::Value) : QStringLiteral("<none>");
}

// What the bus carries of the sync button: its name (it drops a button's text value).
QString syncName(const UpcomingSection &section)
{
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(section.syncButton());
    return button ? button->text(QAccessible::Name) : QStringLiteral("<none>");
}

class FixedEvents final : public UpcomingEventSource {
public:
    QList<UpcomingMeetingEvent> events;
    int reads = 0;
    QCoro::Task<QList<UpcomingMeetingEvent>> upcomingEvents(QDateTime, int) override
    {
        ++reads;
        co_return QList(events);
    }
};

const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());

UpcomingDay day(int offset, int count)
{
    UpcomingDay d;
    d.date = QDateTime(kNow.date().addDays(offset), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        UpcomingMeetingEvent e;
        e.event.identifier = QStringLiteral("d%1e%2").arg(offset).arg(i);
        e.event.start = d.date.addSecs(12 * 3600 + i * 3600);
        e.event.end = e.event.start.addSecs(1800);
        d.events << e;
    }
    return d;
}

int count(const QList<UpcomingDay> &days)
{
    int n = 0;
    for (const UpcomingDay &d : days)
        n += int(d.events.size());
    return n;
}

// The controls Tab reaches in `view`, in the order Tab reaches them.
QList<QWidget *> tabbed(QWidget *view)
{
    QList<QWidget *> out;
    QWidget *window = view->window();
    for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && view->isAncestorOf(w))
            out << w;
    return out;
}

// The day headings the card shows above its groups (the header's "Today" left out), in order.
QStringList shownDayHeadings(const UpcomingSection &section)
{
    QStringList titles;
    for (const MeetingDayHeading *heading : section.findChildren<MeetingDayHeading *>())
        if (heading->isVisibleTo(&section) && heading->title() != QStringLiteral("Today"))
            titles << heading->title();
    return titles;
}

// The shown widget of the card whose text (its accessible name) is `text`.
QWidget *shownText(const UpcomingSection &section, const QString &text)
{
    for (QWidget *w : section.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&section))
            continue;
        if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
            face && face->role() != QAccessible::Button && face->text(QAccessible::Name) == text)
            return w;
    }
    return nullptr;
}

// The card's status line as it reads, or nothing while none shows.
QString shownStatusText(const UpcomingSection &section)
{
    for (const QString &text : {QStringLiteral("No more meetings today"), QStringLiteral("No meetings this week")})
        if (shownText(section, text))
            return text;
    return QString();
}

// A meeting about to start with a link: its row offers to join.
UpcomingMeetingEvent joinable(const QString &id, int secondsFromNow)
{
    UpcomingMeetingEvent e;
    e.event.identifier = id;
    e.event.start = kNow.addSecs(secondsFromNow);
    e.event.end = e.event.start.addSecs(1800);
    e.event.link = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    e.event.meeting = MeetingCatalog::pageMatch(*e.event.link);
    return e;
}

// A connected card with four meetings today, read, in a window: everything it stands on.
struct Card {
    ManualClock clock{kNow};
    FixedEvents source;
    UpcomingMeetings upcoming{source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                              [this] { return clock.wallNow(); }, clock, QTimeZone::utc()};
    ManualClock coordinatorClock;
    MeetingsNavigator navigator;
    MeetingCoordinator coordinator{MeetingCoordinator::Dependencies{}, coordinatorClock};
    UpcomingSection *section = nullptr;

    explicit Card(bool showsAll, int meetings = 4)
    {
        source.events = day(0, meetings).events;
        (void)upcoming.refresh();
        (void)QTest::qWaitFor([this] { return upcoming.hasLoaded(); });
        UpcomingRow::Services rows{navigator, coordinator};
        rows.clock = &clock;
        rows.zone = QTimeZone::utc();
        section = new UpcomingSection(upcoming, rows, 400);
        section->setShowsAll(showsAll);
        section->setFixedWidth(520);
    }
};

motion_check::Scene card(bool showsAll)
{
    auto c = std::make_shared<Card>(showsAll);
    motion_check::Scene scene;
    scene.keep = c;
    scene.root = motion_check::window(c->section, {560, 600});
    scene.moves = scene.root.get();
    scene.change = [section = c->section] { section->toggleButton()->click(); };
    return scene;
}

// A sync under way, its spinner shown: the change is the read's end after the spinner's 0.8 s, a
// whole turn, so the refresh glyph stands as it stood.
motion_check::Scene syncEnding()
{
    auto c = std::make_shared<Card>(false);
    motion_check::Scene scene;
    scene.keep = c;
    scene.root = motion_check::window(c->section, {560, 600});
    UpcomingSection *section = c->section;
    // The glyph button draws the spin and the hand-over from the refresh glyph to the check.
    MeetingGlyphButton *sync = section->syncButton();
    sync->click();
    (void)QTest::qWaitFor([c] { return c->source.reads >= 1; });
    scene.moves = sync;
    scene.change = [c, section] {
        c->clock.advance(800ms);
        (void)QTest::qWaitFor([section] { return section->didSync(); });
    };
    return scene;
}

const QList<motion_check::Row> &cardMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        {"upcoming card", "Show 1 more", QHAnimation::spring(0.18445, 1), "the card opening on the fourth row, the chevron",
         QHReducedMotion::Fade, [] { return card(false); }},
        {"upcoming card", "Show less", QHAnimation::spring(0.18445, 1), "the card shutting to three rows, the chevron",
         QHReducedMotion::Fade, [] { return card(true); }},
        {"upcoming card's toggle", "the pointer enters", QHMotion::spring400(), "the ghost fill", QHReducedMotion::Keep,
         [] {
             motion_check::Scene scene = card(false);
             UpcomingToggle *toggle = std::static_pointer_cast<Card>(scene.keep)->section->toggleButton();
             scene.moves = toggle;
             scene.change = [toggle] { motion_check::hoverTracker(toggle)->setHovered(true); };
             return scene;
         }},
        {"upcoming card's sync button", "the calendar has been read", QHAnimation::spring(0.07905, 1),
         "the check mark taking the refresh glyph's place", QHReducedMotion::Keep, syncEnding},
    };
    return table;
}

// The card over four meetings today, the first one about to start with a link (its join
// button), shown collapsed or all of them; the calendar then changes another meeting. The first
// row, its join button pressed, and the toggle with the keyboard on it are still the ones held.
const QList<keep_check::Row> &cardKeeping()
{
    const auto scene = [](bool showsAll, std::function<void(QList<UpcomingMeetingEvent> &)> change) {
        auto c = std::make_shared<Card>(showsAll);
        c->source.events.first().event.start = kNow.addSecs(120);
        c->source.events.first().event.link = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        c->source.events.first().event.meeting = MeetingCatalog::pageMatch(*c->source.events.first().event.link);
        QCoro::waitFor(c->upcoming.refresh());
        UpcomingSection *section = c->section;
        keep_check::Scene scene;
        scene.keep = c;
        scene.root = keep_check::window(section, {560, 600});
        UpcomingRow *first = section->rows().value(0);
        QWidget *join = first ? first->actionView() : nullptr;
        scene.pressed = join ? join->findChild<QAbstractButton *>() : nullptr;
        scene.focused = section->toggleButton();
        Card *card = c.get();
        scene.publish = [card, change] {
            change(card->source.events);
            QCoro::waitFor(card->upcoming.refresh());
        };
        return scene;
    };
    const auto added = [](QList<UpcomingMeetingEvent> &events) {
        UpcomingMeetingEvent e = events.last();
        e.event.identifier = QStringLiteral("later");
        e.event.start = e.event.start.addSecs(3600);
        e.event.end = e.event.start.addSecs(1800);
        events << e;
    };
    const auto renamed = [](QList<UpcomingMeetingEvent> &events) { events[1].event.title = QStringLiteral("Planning"); };
    const auto removed = [](QList<UpcomingMeetingEvent> &events) { events.removeAt(2); };
    // The toggle itself, the keyboard and a press on it, while the list opens or shuts.
    const auto toggled = [](bool showsAll) {
        auto c = std::make_shared<Card>(showsAll);
        UpcomingSection *section = c->section;
        keep_check::Scene scene;
        scene.keep = c;
        scene.root = keep_check::window(section, {560, 600});
        scene.pressed = section->toggleButton();
        scene.focused = section->toggleButton();
        scene.publish = [section] { section->setShowsAll(!section->showsAll()); };
        return scene;
    };
    // The status line changes under the header and above the list: the sync button pressed and
    // the toggle with the keyboard stay.
    const auto statusChanges = [](bool showsAll) {
        auto c = std::make_shared<Card>(showsAll);
        UpcomingSection *section = c->section;
        keep_check::Scene scene;
        scene.keep = c;
        scene.root = keep_check::window(section, {560, 600});
        scene.pressed = section->syncButton();
        scene.focused = section->toggleButton();
        Card *card = c.get();
        scene.publish = [card] {
            for (UpcomingMeetingEvent &e : card->source.events) {
                e.event.start = e.event.start.addDays(1);
                e.event.end = e.event.end.addDays(1);
            }
            QCoro::waitFor(card->upcoming.refresh());
        };
        return scene;
    };
    // The toggle comes with a fourth meeting and goes with it: the sync button pressed and the
    // first row's join button with the keyboard stay.
    const auto fourth = [](bool showsAll, int meetings, std::function<void(QList<UpcomingMeetingEvent> &)> change) {
        auto c = std::make_shared<Card>(showsAll, meetings);
        c->source.events.first() = joinable(QStringLiteral("soon"), 120);
        QCoro::waitFor(c->upcoming.refresh());
        UpcomingSection *section = c->section;
        keep_check::Scene scene;
        scene.keep = c;
        scene.root = keep_check::window(section, {560, 600});
        scene.pressed = section->syncButton();
        UpcomingRow *first = section->rows().value(0);
        QWidget *join = first ? first->actionView() : nullptr;
        scene.focused = join ? join->findChild<QAbstractButton *>() : nullptr;
        Card *card = c.get();
        scene.publish = [card, change] {
            change(card->source.events);
            QCoro::waitFor(card->upcoming.refresh());
        };
        return scene;
    };
    // The invitation's button, clicked or with the keyboard on it, while the calendar's access
    // changes under it (a refused access goes straight to denied and brings the hint).
    const auto invitation = [](MeetingsSetup::Calendar from, MeetingsSetup::Calendar to) {
        auto c = std::make_shared<Card>(false);
        UpcomingSection *section = c->section;
        section->setCalendarState(from);
        keep_check::Scene scene;
        scene.keep = c;
        scene.root = keep_check::window(section, {560, 600});
        scene.pressed = section->connectButton();
        scene.focused = section->connectButton();
        scene.publish = [section, to] { section->setCalendarState(to); };
        return scene;
    };
    static const QList<keep_check::Row> table{
        {"upcoming card's invitation", "access is refused", [invitation] {
             return invitation(MeetingsSetup::Calendar::NotConnected, MeetingsSetup::Calendar::Denied);
         }},
        {"upcoming card's invitation", "the denied access is skipped", [invitation] {
             return invitation(MeetingsSetup::Calendar::Denied, MeetingsSetup::Calendar::Skipped);
         }},
        {"upcoming card's header and first row", "a fourth meeting is added", [fourth, added] { return fourth(false, 3, added); }},
        {"upcoming card's header and first row, all shown", "a fourth meeting is added",
         [fourth, added] { return fourth(true, 3, added); }},
        {"upcoming card's header and first row", "the fourth meeting goes", [fourth, removed] { return fourth(false, 4, removed); }},
        {"upcoming card's header and toggle", "today's meetings move to tomorrow", [statusChanges] { return statusChanges(false); }},
        {"upcoming card's header and toggle, all shown", "today's meetings move to tomorrow",
         [statusChanges] { return statusChanges(true); }},
        {"upcoming card's toggle", "Show 1 more", [toggled] { return toggled(false); }},
        {"upcoming card's toggle", "Show less", [toggled] { return toggled(true); }},
        {"upcoming meetings", "a meeting is added", [scene, added] { return scene(false, added); }},
        {"upcoming meetings, all shown", "a meeting is added", [scene, added] { return scene(true, added); }},
        {"upcoming meetings", "another meeting is renamed", [scene, renamed] { return scene(false, renamed); }},
        // The row itself takes its event's new title; its join button stays.
        {"upcoming meeting row", "its meeting is renamed", [scene] {
             return scene(false, [](QList<UpcomingMeetingEvent> &events) { events[0].event.title = QStringLiteral("Stand-up"); });
         }},
        {"upcoming meetings, all shown", "another meeting is removed", [scene, added, removed] {
             return scene(true, [added, removed](QList<UpcomingMeetingEvent> &events) {
                 added(events); // five, so the toggle stays
                 removed(events);
             });
         }},
    };
    return table;
}

} // namespace

class tst_UpcomingSection : public QObject {
    Q_OBJECT

    // What each row works with; the rows here are only looked at.
    ManualClock m_coordinatorClock;
    MeetingsNavigator m_navigator;
    MeetingCoordinator m_coordinator{MeetingCoordinator::Dependencies{}, m_coordinatorClock};

    UpcomingRow::Services rowServices(Clock &clock)
    {
        UpcomingRow::Services rows{m_navigator, m_coordinator};
        rows.clock = &clock;
        rows.zone = QTimeZone::utc();
        return rows;
    }

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void keeping_data() { keep_check::addRows(cardKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(cardKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void motion_data() { motion_check::addRows(cardMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(cardMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void syncTooltip_data()
    {
        QTest::addColumn<qint64>("ago"); // seconds; negative: never synced
        QTest::addColumn<QString>("text");
        QTest::newRow("never synced") << qint64(-1) << QStringLiteral("Sync calendar");
        QTest::newRow("within 30 s") << qint64(29) << QStringLiteral("Synced just now");
        QTest::newRow("minutes") << qint64(150) << QStringLiteral("Synced 2 minutes ago");
        QTest::newRow("hours") << qint64(3 * 3600 + 59) << QStringLiteral("Synced 3 hours ago");
    }
    void syncTooltip()
    {
        QFETCH(qint64, ago);
        QFETCH(QString, text);
        const auto synced = ago < 0 ? std::nullopt : std::optional<QDateTime>(kNow.addSecs(-ago));
        QCOMPARE(UpcomingSection::syncTooltip(synced, kNow), text);
    }

    void visibleDays_data()
    {
        QTest::addColumn<QList<int>>("perDay");
        QTest::addColumn<bool>("showsAll");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("three in all") << QList<int>{3} << false << QList<int>{3};
        QTest::newRow("four: three shown") << QList<int>{4} << false << QList<int>{3};
        QTest::newRow("two today, three tomorrow") << QList<int>{2, 3} << false << QList<int>{2, 1};
        QTest::newRow("later days left out") << QList<int>{1, 2, 4} << false << QList<int>{1, 2};
        QTest::newRow("all") << QList<int>{2, 3} << true << QList<int>{2, 3};
        QTest::newRow("none") << QList<int>{} << false << QList<int>{};
    }
    void visibleDays()
    {
        QFETCH(QList<int>, perDay);
        QFETCH(bool, showsAll);
        QFETCH(QList<int>, shown);
        QList<UpcomingDay> days;
        for (int i = 0; i < perDay.size(); ++i)
            days << day(i, perDay.at(i));
        QList<int> got;
        for (const UpcomingDay &d : UpcomingSection::visibleDays(days, showsAll))
            got << int(d.events.size());
        QCOMPARE(got, shown);
    }

    void dayTitle_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("title");
        QTest::newRow("today") << 0 << QStringLiteral("Today");
        QTest::newRow("tomorrow") << 1 << QStringLiteral("Tomorrow");
        QTest::newRow("the day after: its weekday") << 2 << QStringLiteral("Thursday");
        QTest::newRow("yesterday is a weekday too") << -1 << QStringLiteral("Monday");
        QTest::newRow("a week on: the weekday alone") << 7 << QStringLiteral("Tuesday");
    }
    void dayTitle()
    {
        QFETCH(int, offset);
        QFETCH(QString, title);
        const QDateTime date = kNow.addDays(offset).addSecs(5 * 3600);
        QCOMPARE(UpcomingSection::dayTitle(date, kNow, QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)), title);
    }

    void status_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<int>("finished");
        QTest::addColumn<UpcomingSection::Status>("status");
        using S = UpcomingSection::Status;
        QTest::newRow("before the first read") << false << QList<int>{} << 0 << S::loading;
        QTest::newRow("nothing at all") << true << QList<int>{} << 0 << S::noneThisWeek;
        QTest::newRow("only later days") << true << QList<int>{1} << 0 << S::noMoreToday;
        QTest::newRow("done for today") << true << QList<int>{2} << 2 << S::wrapUp;
        QTest::newRow("the one meeting of today is over") << true << QList<int>{} << 1 << S::wrapUp;
        QTest::newRow("meetings left today") << true << QList<int>{0} << 3 << S::none;
    }
    void status()
    {
        QFETCH(bool, loaded);
        QFETCH(QList<int>, offsets);
        QFETCH(int, finished);
        QFETCH(UpcomingSection::Status, status);
        QList<UpcomingDay> days;
        for (int o : offsets)
            days << day(o, 1);
        QCOMPARE(UpcomingSection::statusFor(loaded, days, finished, kNow, QTimeZone::utc()), status);
    }

    // A meeting the calendar brings in above a kept row is reached by Tab in its place: the
    // card's controls are Tabbed to as they read, top to bottom, not the new row's last.
    void tabFollowsTheRowsAfterAChange()
    {
        Card c(true);
        c.source.events = {joinable(QStringLiteral("later"), 240)};
        QCoro::waitFor(c.upcoming.refresh());
        const auto window = keep_check::window(c.section, {560, 600});
        QCOMPARE(c.section->rows().size(), 1);
        QWidget *kept = c.section->rows().first();
        c.source.events = {joinable(QStringLiteral("sooner"), 120), joinable(QStringLiteral("later"), 240)};
        QCoro::waitFor(c.upcoming.refresh());
        QCOMPARE(c.section->rows().size(), 2);
        QCOMPARE(c.section->rows().last(), kept);
        const QList<QWidget *> order = tabbed(c.section);
        for (UpcomingRow *row : c.section->rows())
            QVERIFY(std::any_of(order.cbegin(), order.cend(), [row](QWidget *w) { return row->isAncestorOf(w); }));
        int lastTop = -1;
        for (QWidget *w : order) {
            const int top = w->mapTo(c.section, QPoint()).y();
            QVERIFY2(top >= lastTop, qPrintable(w->metaObject()->className()));
            lastTop = top;
        }
    }

    // Tab goes from the sync button to the rows and the toggle: the list that holds the rows is
    // no stop of its own, which a reader would meet as an unnamed element.
    void theListIsNoTabStop_data()
    {
        QTest::addColumn<bool>("showsAll");
        QTest::addColumn<int>("meetings");
        QTest::newRow("four, collapsed") << false << 4;
        QTest::newRow("four, all shown") << true << 4;
        QTest::newRow("two, all shown") << true << 2;
    }
    void theListIsNoTabStop()
    {
        QFETCH(bool, showsAll);
        QFETCH(int, meetings);
        Card c(showsAll, meetings);
        const auto window = keep_check::window(c.section, {560, 600});
        for (QWidget *w : tabbed(c.section))
            QVERIFY2(!qobject_cast<QAbstractScrollArea *>(w), qPrintable(w->metaObject()->className()));
    }

    // A row whose own control changes on its minute (a meeting without a link offering "Take
    // Notes" from five minutes before its start) is reached by Tab in its place at once, not
    // after the rows below it until the calendar is read again.
    void tabFollowsARowsActionChangedOnItsMinute()
    {
        Card c(true);
        UpcomingMeetingEvent soon = joinable(QStringLiteral("soon"), 6 * 60);
        soon.event.link.reset();
        soon.event.meeting.reset();
        c.source.events = {soon, joinable(QStringLiteral("later"), 40 * 60)};
        QCoro::waitFor(c.upcoming.refresh());
        const auto window = keep_check::window(c.section, {560, 600});
        QCOMPARE(c.section->rows().size(), 2);
        UpcomingRow *first = c.section->rows().first();
        QCOMPARE(first->action(), UpcomingRow::Action::none);
        c.clock.advance(std::chrono::minutes(2));
        QCOMPARE(first->action(), UpcomingRow::Action::takeNotes);
        QTRY_VERIFY(first->actionView()->isVisible());
        const QList<QWidget *> order = tabbed(c.section);
        QVERIFY(order.contains(first->actionView()));
        QVERIFY(c.section->rows().last()->isAncestorOf(order.last()));
        int lastTop = -1;
        for (QWidget *w : order) {
            const int top = w->mapTo(c.section, QPoint()).y();
            QVERIFY2(top >= lastTop, qPrintable(w->metaObject()->className()));
            lastTop = top;
        }
    }

    // The card's own buttons are Tab stops; the one the keyboard is on wears the kit's ring,
    // which a click leaves off.
    void theButtonTheKeyboardIsOnWearsTheRing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("sync") << "sync";
        QTest::newRow("show more") << "toggle";
    }
    void theButtonTheKeyboardIsOnWearsTheRing()
    {
        QFETCH(QString, button);
        Card c(false);
        QWidget window;
        c.section->setParent(&window);
        window.resize(560, 600);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *control = button == QStringLiteral("sync") ? static_cast<QWidget *>(c.section->syncButton())
                                                           : static_cast<QWidget *>(c.section->toggleButton());
        QVERIFY(control && control->isVisibleTo(&window));
        QVERIFY(tabbed(c.section).contains(control));
        control->setFocus(Qt::MouseFocusReason);
        QVERIFY(control->hasFocus());
        const QImage clicked = control->grab().toImage();
        control->clearFocus();
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(control->grab().toImage() != clicked);
    }

    void toggleAppearsFromFourMeetings()
    {
        ManualClock clock(kNow);
        FixedEvents source;
        for (const UpcomingDay &d : {day(0, 2), day(1, 2)})
            source.events += d.events;
        UpcomingMeetings upcoming(source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        (void)upcoming.refresh();
        QTRY_VERIFY(upcoming.hasLoaded());
        UpcomingRow::Services rows = rowServices(clock);
        UpcomingSection section(upcoming, rows, 300);
        QCOMPARE(count(upcoming.days()), 4);
        QCOMPARE(section.rows().size(), 3);
        QVERIFY(section.toggleButton());
        QCOMPARE(section.toggleButton()->text(), QStringLiteral("Show 1 more"));
        QCOMPARE(section.toggleButton()->turn(), 0.0);
        // Collapsed, the toggle sits on a fade pulled 24 points up over the last row.
        section.resize(600, section.sizeHint().height());
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        auto *stack = qobject_cast<UpcomingListStack *>(section.toggleButton()->parentWidget());
        QVERIFY(stack);
        QVERIFY(!stack->isExpanded());
        QRect last = section.rows().last()->geometry();
        last.moveTopLeft(section.rows().last()->mapTo(stack, QPoint(0, 0)));
        QCOMPARE(stack->fade()->geometry().top(), last.bottom() + 1 - UpcomingListStack::kOverlap);
        QVERIFY(stack->fade()->isVisibleTo(stack));
        QVERIFY(stack->fade()->testAttribute(Qt::WA_TransparentForMouseEvents));

        // Opened, the same toggle stands below the last row, with no band over it.
        UpcomingToggle *toggle = section.toggleButton();
        // The toggle spans the card (8 points in from each side), its label centred: a click
        // beside the label is the toggle's too.
        const QPoint beside(stack->width() - UpcomingListStack::kSide - 2, toggle->geometry().center().y());
        QCOMPARE(stack->childAt(beside), toggle);
        QCOMPARE(toggle->geometry().left(), UpcomingListStack::kSide);
        toggle->click();
        QVERIFY(section.showsAll());
        QCOMPARE(section.rows().size(), 4);
        QCOMPARE(section.toggleButton(), toggle);
        QCOMPARE(toggle->text(), QStringLiteral("Show less"));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Show less"));
        QVERIFY(stack->isExpanded());
        QVERIFY(!stack->fade()->isVisibleTo(stack));
        QTRY_VERIFY(toggle->mapTo(stack, QPoint(0, 0)).y() > section.rows().last()->mapTo(stack, QPoint(0, section.rows().last()->height())).y());
        // The chevron turns to point up as the list opens.
        clock.advance(1s);
        QTRY_COMPARE(section.toggleButton()->turn(), 1.0);
    }

    // The home makes the card again (back from a folder) with the list the user left open: it
    // shows open at once, neither growing nor turning its chevron as if just clicked.
    void aRestoredOpenListShowsOpenAtOnce()
    {
        ManualClock clock(kNow);
        FixedEvents source;
        source.events = day(0, 5).events;
        UpcomingMeetings upcoming(source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        (void)upcoming.refresh();
        QTRY_VERIFY(upcoming.hasLoaded());
        UpcomingSection section(upcoming, rowServices(clock), 400);
        section.setShowsAll(true);
        section.resize(600, 500);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QCOMPARE(section.rows().size(), 5);
        QCOMPARE(section.toggleButton()->turn(), 1.0);
        const int height = section.sizeHint().height();
        clock.advance(1s);
        QCoreApplication::processEvents();
        QCOMPARE(section.sizeHint().height(), height);
        // Once on screen, a click still opens and shuts the list with its motion.
        section.toggleButton()->click();
        QCOMPARE(section.toggleButton()->turn(), 1.0);
        clock.advance(1s);
        QTRY_COMPARE(section.toggleButton()->turn(), 0.0);
    }

    // Expanded past its height, the list scrolls; a fade covers its top only once it has moved
    // away from the top by more than a point.
    void scrolledListFadesAtTheTop()
    {
        ManualClock clock(kNow);
        FixedEvents source;
        for (const UpcomingDay &d : {day(0, 4), day(1, 4)})
            source.events += d.events;
        UpcomingMeetings upcoming(source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        (void)upcoming.refresh();
        QTRY_VERIFY(upcoming.hasLoaded());
        UpcomingRow::Services rows = rowServices(clock);
        UpcomingSection section(upcoming, rows, 120);
        QVERIFY(!section.scrollFade());
        section.setShowsAll(true);
        section.resize(600, 400);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QWidget *fade = section.scrollFade();
        QVERIFY(fade);
        auto *area = qobject_cast<QScrollArea *>(fade->parentWidget());
        QVERIFY(area);
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 2);
        QVERIFY(!fade->isVisibleTo(&section));
        area->verticalScrollBar()->setValue(1);
        QVERIFY(!fade->isVisibleTo(&section));
        area->verticalScrollBar()->setValue(2);
        QVERIFY(fade->isVisibleTo(&section));
        area->verticalScrollBar()->setValue(0);
        QVERIFY(!fade->isVisibleTo(&section));
        // A new bound resizes the same list in place.
        section.setMaxListHeight(60);
        QCOMPARE(area->height(), 60);
        QCOMPARE(section.scrollFade(), fade);
    }

    // The card's content keeps inside its rounded corners: the collapsed toggle's fade, which
    // spans the card near its foot, leaves the corners to what lies behind the card.
    void theContentKeepsInsideTheCardsCorners()
    {
        Card c(false);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        const QColor behind(255, 190, 190);
        palette.setColor(QPalette::Window, behind);
        window.setPalette(palette);
        c.section->setParent(&window);
        c.section->setGeometry(20, 20, 520, c.section->sizeHint().height());
        window.resize(560, c.section->height() + 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(c.section->toggleButton()->isVisibleTo(c.section));
        const QImage shot = window.grab().toImage();
        const QRect card = c.section->geometry();
        // Just above the card's foot, on its very edge: outside the rounded corner.
        for (const QPoint at : {QPoint(card.left(), card.bottom() - 8), QPoint(card.right(), card.bottom() - 8),
                                QPoint(card.left(), card.bottom() - 10), QPoint(card.right(), card.bottom() - 10)}) {
            const QColor seen = shot.pixelColor(at);
            QVERIFY2(seen.red() - seen.green() > 40, qPrintable(QStringLiteral("(%1, %2) is %3").arg(at.x()).arg(at.y()).arg(seen.name())));
        }
    }

    // The list is laid out again at every publish of the meetings; its toggle is renamed only when
    // its words change, or a reader on it hears the same name at each publish. A hidden toggle
    // (three meetings or fewer) has no words, never a count of none or fewer.
    void theToggleIsRenamedOnlyWhenItsWordsChange_data()
    {
        QTest::addColumn<int>("meetings");
        QTest::addColumn<QString>("words");
        QTest::newRow("hidden, one meeting") << 1 << QString();
        QTest::newRow("hidden, three meetings") << 3 << QString();
        QTest::newRow("shown, five meetings") << 5 << QStringLiteral("Show 2 more");
    }
    void theToggleIsRenamedOnlyWhenItsWordsChange()
    {
        QFETCH(int, meetings);
        QFETCH(QString, words);
        ManualClock clock(kNow);
        FixedEvents source;
        for (const UpcomingDay &d : {day(1, meetings)})
            source.events += d.events;
        UpcomingMeetings upcoming(source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        (void)upcoming.refresh();
        QTRY_VERIFY(upcoming.hasLoaded());
        UpcomingRow::Services rows = rowServices(clock);
        UpcomingSection section(upcoming, rows, 300);
        UpcomingToggle *toggle = section.toggleButton();
        QVERIFY(toggle);
        QCOMPARE(toggle->text(), words);
        QCOMPARE(toggle->accessibleName(), words);
        test::AccessibilityEvents heard;
        Q_EMIT upcoming.daysChanged();
        heard.clear();
        Q_EMIT upcoming.daysChanged();
        QCOMPARE(heard.objects(QAccessible::NameChanged).count(toggle), 0);
        // One meeting more: the toggle shows (or keeps showing) with its new count, said once.
        source.events += day(2, 1).events;
        (void)upcoming.refresh();
        QTRY_COMPARE(count(upcoming.days()), meetings + 1);
        QCOMPARE(section.toggleButton(), toggle);
        const QString more = meetings + 1 > 3 ? QStringLiteral("Show %1 more").arg(meetings + 1 - 3) : QString();
        QCOMPARE(toggle->accessibleName(), more);
        QCOMPARE(heard.objects(QAccessible::NameChanged).count(toggle) > 0, more != words);
    }

    // A glyph button's state word rides on its name, so each new word, and only a new one, tells
    // the bus the name changed: a reader on the button hears the sync start and end.
    void aGlyphButtonsNewStateIsHeard()
    {
        test::AccessibilityEvents heard;
        MeetingGlyphButton button(QHIconName::refreshCw, QStringLiteral("Sync calendar"),
                                  {QHIconButtonStyle::Variant::utility, QHIconButtonStyle::Size::md});
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&button);
        heard.clear(); // the button naming itself as it is made
        button.setAccessibleValue(QStringLiteral("Loading"));
        button.setAccessibleValue(QStringLiteral("Loading"));
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Sync calendar, Loading"));
        button.setAccessibleValue(QString());
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Sync calendar"));
        QCOMPARE(heard.objects(QAccessible::NameChanged).count(&button), 2);
    }

    // The spinner holds for 0.8 s however fast the read, then the check for 0.4 s.
    void syncHoldsTheSpinnerThenTheCheck()
    {
        ManualClock clock(kNow);
        FixedEvents source;
        UpcomingMeetings upcoming(source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        UpcomingRow::Services rows = rowServices(clock);
        UpcomingSection section(upcoming, rows, 300);
        QCOMPARE(syncBubbleText(section), QStringLiteral("Sync calendar"));
        QVERIFY(section.syncButton()->toolTip().isEmpty()); // no unstyled desktop tooltip
        // The bubble comes at once, not after the standard hover delay.
        QCOMPARE(section.syncButton()->findChild<TooltipModifier *>()->delay(), TooltipDelay::immediate);
        section.syncButton()->click();
        QVERIFY(section.isSyncing());
        QVERIFY(!section.syncButton()->isEnabled());
        QVERIFY(section.syncButton()->isSpinning());
        QCOMPARE(section.syncButton()->secondAmount(), 0.0);
        QCOMPARE(syncValue(section), QStringLiteral("Loading"));
        QCOMPARE(syncName(section), QStringLiteral("Sync calendar, Loading"));
        QTRY_VERIFY(source.reads >= 1);
        QCoreApplication::processEvents();
        QVERIFY(!section.didSync());
        clock.advance(800ms);
        QTRY_VERIFY(section.didSync());
        QVERIFY(section.isSyncing());
        QCOMPARE(syncValue(section), QStringLiteral("Done"));
        QCOMPARE(syncName(section), QStringLiteral("Sync calendar, Done"));
        // The check springs in over the refresh glyph.
        clock.advance(300ms);
        QTRY_VERIFY(section.syncButton()->secondAmount() > 0.99);
        clock.advance(100ms);
        QTRY_VERIFY(!section.isSyncing());
        QVERIFY(!section.didSync());
        QVERIFY(section.syncButton()->isEnabled());
        QVERIFY(!section.syncButton()->isSpinning());
        QCOMPARE(syncValue(section), QString());
        QCOMPARE(syncName(section), QStringLiteral("Sync calendar"));
        QCOMPARE(syncBubbleText(section), QStringLiteral("Synced just now"));
        // Pointed at or reached by the keyboard later, it tells the time since, not the time then.
        clock.advance(std::chrono::minutes(5));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(section.syncButton(), &enter);
        QCOMPARE(syncBubbleText(section), QStringLiteral("Synced 5 minutes ago"));
        clock.advance(std::chrono::minutes(60));
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(section.syncButton(), &focusIn);
        QCOMPARE(syncBubbleText(section), QStringLiteral("Synced 1 hour ago"));
    }

    void syncGlyphHoldsStillWhenMotionIsReduced()
    {
        ManualClock clock(kNow);
        FixedEvents source;
        UpcomingMeetings upcoming(source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        UpcomingRow::Services rows = rowServices(clock);
        UpcomingSection section(upcoming, rows, 300);
        env::set(&section, qhReduceMotion, true);
        section.syncButton()->click();
        QVERIFY(section.isSyncing());
        QVERIFY(!section.syncButton()->isSpinning());
        QCOMPARE(section.syncButton()->turn(), 0.0);
    }

    // Reduce Motion turned on while a sync runs stills the glyph at once, and off again turns it.
    void syncGlyphFollowsReduceMotionTurnedDuringTheSync()
    {
        ManualClock clock(kNow);
        FixedEvents source;
        UpcomingMeetings upcoming(source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        UpcomingRow::Services rows = rowServices(clock);
        UpcomingSection section(upcoming, rows, 300);
        section.syncButton()->click();
        QVERIFY(section.syncButton()->isSpinning());
        env::set(&section, qhReduceMotion, true);
        QVERIFY(section.isSyncing());
        QVERIFY(!section.syncButton()->isSpinning());
        env::set(&section, qhReduceMotion, false);
        QVERIFY(section.syncButton()->isSpinning());
    }

    // The sync button going (the calendar disconnected while it synced) ends its sync: back, it
    // is idle and can sync again, even when the read it started never ended; that read ending
    // later changes nothing.
    void syncEndsWhenTheButtonGoes()
    {
        ManualClock clock(kNow);
        FixedEvents source;
        // A read that hangs until an hour passes.
        UpcomingMeetings upcoming(source, [] { return true; }, [&clock]() -> QCoro::Task<void> { co_await clock.sleep(std::chrono::hours(1)); },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        UpcomingSection section(upcoming, rowServices(clock), 300);
        section.syncButton()->click();
        QVERIFY(section.isSyncing());
        section.setCalendarState(MeetingsSetup::Calendar::NotConnected);
        QVERIFY(!section.syncButton());
        QVERIFY(!section.isSyncing());
        QVERIFY(!section.didSync());
        section.setCalendarState(MeetingsSetup::Calendar::Connected);
        QVERIFY(section.syncButton()->isEnabled());
        QVERIFY(!section.syncButton()->isSpinning());
        QCOMPARE(syncValue(section), QString());
        // The old read ends; the button stays idle.
        clock.advance(std::chrono::hours(1));
        clock.advance(800ms);
        QCoreApplication::processEvents();
        QVERIFY(!section.didSync());
        QVERIFY(section.syncButton()->isEnabled());
        // And a new sync runs whole.
        section.syncButton()->click();
        QVERIFY(section.isSyncing());
        QVERIFY(!section.syncButton()->isEnabled());
    }

    // The card follows the clock into the next day by itself, with no calendar read: a day
    // that becomes today loses its heading and its "No more meetings today", a day that becomes
    // tomorrow is called so, and the rows stay the same widgets.
    void theCardTurnsTheDayAtMidnight_data()
    {
        QTest::addColumn<int>("offset"); // the day of the two meetings, from kNow's
        QTest::addColumn<QStringList>("headingsBefore");
        QTest::addColumn<QString>("statusBefore");
        QTest::addColumn<QStringList>("headingsAfter");
        QTest::addColumn<QString>("statusAfter");
        QTest::newRow("tomorrow becomes today") << 1 << QStringList{QStringLiteral("Tomorrow")}
                                                << QStringLiteral("No more meetings today") << QStringList{} << QString();
        QTest::newRow("a weekday becomes tomorrow") << 2 << QStringList{QStringLiteral("Thursday")}
                                                    << QStringLiteral("No more meetings today")
                                                    << QStringList{QStringLiteral("Tomorrow")}
                                                    << QStringLiteral("No more meetings today");
    }
    void theCardTurnsTheDayAtMidnight()
    {
        QFETCH(int, offset);
        QFETCH(QStringList, headingsBefore);
        QFETCH(QString, statusBefore);
        QFETCH(QStringList, headingsAfter);
        QFETCH(QString, statusAfter);
        Card c(false, 0);
        c.source.events = day(offset, 2).events;
        QCoro::waitFor(c.upcoming.refresh());
        QCOMPARE(shownDayHeadings(*c.section), headingsBefore);
        QCOMPARE(shownStatusText(*c.section), statusBefore);
        const QList<UpcomingRow *> rows = c.section->rows();
        QCOMPARE(rows.size(), 2);

        // From 09:00 to a minute past midnight; the calendar is not read again.
        const int reads = c.source.reads;
        c.clock.advance(std::chrono::hours(15) + std::chrono::minutes(1));
        QCOMPARE(c.source.reads, reads);
        QCOMPARE(shownDayHeadings(*c.section), headingsAfter);
        QCOMPARE(shownStatusText(*c.section), statusAfter);
        QCOMPARE(c.section->rows(), rows);
    }

    // Each text of the card stands on its style's lines, 24 for the invitation's title and 20
    // for the rest, however many lines it wraps to; the status line has 24 above and below.
    void theCardsTextsStandOnTheirStylesLines_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lineHeight");
        QTest::addColumn<int>("padding");
        QTest::newRow("title") << false << QStringLiteral("See your upcoming meetings") << 24 << 0;
        QTest::newRow("body, wrapped")
            << false
            << QStringLiteral("Connect your calendar to see what\u2019s next, join with one click and keep each series in its folder.")
            << 20 << 0;
        QTest::newRow("denied hint") << false << QStringLiteral("Choose the calendars Quillhaven reads in Settings \u203a Meetings.")
                                     << 20 << 0;
        QTest::newRow("status") << true << QStringLiteral("No meetings this week") << 20 << 24;
    }
    void theCardsTextsStandOnTheirStylesLines()
    {
        QFETCH(bool, connected);
        QFETCH(QString, text);
        QFETCH(int, lineHeight);
        QFETCH(int, padding);
        Card c(false, 0);
        if (!connected)
            c.section->setCalendarState(MeetingsSetup::Calendar::Denied);
        QWidget window;
        c.section->setParent(&window);
        window.resize(560, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *shown = nullptr;
        QTRY_VERIFY((shown = shownText(*c.section, text)));
        QTRY_VERIFY(shown->height() >= lineHeight);
        QCOMPARE(shown->height() % lineHeight, 0);
        if (padding > 0) {
            QCOMPARE(shown->y(), padding);
            QCOMPARE(shown->parentWidget()->height(), shown->height() + 2 * padding);
        }
    }

    // The day headings stand where their padding puts their 20-point line: the header's "Today"
    // centred on the sync button beside it, a later day's 12 below the day before it and 4 above
    // its first row. The heading widget brings the 4 below its line with it, so centring the
    // widget rather than its line sets the title 2 points high.
    void theDayHeadingsStandOnTheirPadding()
    {
        Card c(false, 0);
        c.source.events = day(0, 1).events + day(1, 1).events;
        (void)c.upcoming.refresh();
        QTRY_COMPARE(count(c.upcoming.days()), 2);
        QWidget window;
        c.section->setParent(&window);
        window.resize(560, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto top = [&](const QWidget *w) { return w->mapTo(c.section, QPoint(0, 0)).y(); };
        const MeetingDayHeading *today = nullptr, *tomorrow = nullptr;
        for (const MeetingDayHeading *heading : c.section->findChildren<MeetingDayHeading *>()) {
            if (!heading->isVisibleTo(c.section))
                continue;
            if (heading->title() == QStringLiteral("Today"))
                today = heading;
            else if (heading->title() == QStringLiteral("Tomorrow"))
                tomorrow = heading;
        }
        QVERIFY(today && tomorrow);
        const MeetingGlyphButton *sync = c.section->syncButton();
        QCOMPARE(top(sync), 16);
        QCOMPARE(top(today) + 10, top(sync) + sync->height() / 2);
        QCOMPARE(c.section->rows().size(), 2);
        const QWidget *todaysRow = c.section->rows().at(0), *tomorrowsRow = c.section->rows().at(1);
        QCOMPARE(tomorrow->mapTo(c.section, QPoint(0, 0)).x(), 8);
        QCOMPARE(top(tomorrow), top(todaysRow) + todaysRow->height() + 12);
        QCOMPARE(top(tomorrowsRow), top(tomorrow) + 20 + 4);
    }

    void invitationUntilConnected()
    {
        ManualClock clock(kNow);
        FixedEvents source;
        UpcomingMeetings upcoming(source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        UpcomingSection section(upcoming, rowServices(clock), 300);
        QSignalSpy connecting(&section, &UpcomingSection::connectCalendarRequested);
        section.setCalendarState(MeetingsSetup::Calendar::Requesting);
        QVERIFY(section.showsInvitation());
        QVERIFY(!section.connectButton()->isEnabled());
        QVERIFY(!section.deniedHint()->isVisibleTo(&section));
        const int narrowest = section.minimumSizeHint().width();
        // The hint says where to choose the calendars only while access is denied.
        section.setCalendarState(MeetingsSetup::Calendar::Denied);
        QVERIFY(section.connectButton()->isEnabled());
        QVERIFY(section.deniedHint()->isVisibleTo(&section));
        // The hint wraps in a narrow card rather than widening it past its column.
        QVERIFY(section.deniedHint()->minimumSizeHint().width() < narrowest);
        section.setCalendarState(MeetingsSetup::Calendar::NotConnected);
        QVERIFY(!section.deniedHint()->isVisibleTo(&section));
        section.connectButton()->click();
        QCOMPARE(connecting.count(), 1);
        QVERIFY(!section.syncButton());
        section.setCalendarState(MeetingsSetup::Calendar::Connected);
        QVERIFY(section.syncButton());
    }

    // The end-of-day line stays in place while the day is over: a finished meeting that leaves
    // the calendar changes its count, not the line, so its drawn check is not drawn again.
    void wrapUpKeepsItsCheckWhenTheCountChanges()
    {
        ManualClock clock(kNow);
        FixedEvents source;
        for (int i = 0; i < 3; ++i) {
            UpcomingMeetingEvent e;
            e.event.identifier = QStringLiteral("done%1").arg(i);
            e.event.start = kNow.addSecs(-(i + 2) * 3600);
            e.event.end = e.event.start.addSecs(1800);
            source.events << e;
        }
        UpcomingMeetings upcoming(source, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        (void)upcoming.refresh();
        QTRY_VERIFY(upcoming.hasLoaded());
        QCOMPARE(upcoming.finishedToday(), 3);
        UpcomingSection section(upcoming, rowServices(clock), 300);
        section.resize(600, 400);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QPointer<UpcomingWrapUp> line = section.findChild<UpcomingWrapUp *>();
        QVERIFY(line);
        clock.advance(1s); // past the check's delay and stroke
        QTRY_COMPARE(line->checkProgress(), 1.0);

        source.events.removeLast();
        (void)upcoming.refresh();
        QTRY_COMPARE(upcoming.finishedToday(), 2);
        QCoreApplication::processEvents();
        QVERIFY2(line, "the line was made again");
        QCOMPARE(section.findChildren<UpcomingWrapUp *>().size(), qsizetype(1));
        QCOMPARE(line->checkProgress(), 1.0);
        QCOMPARE(line->text(), UpcomingWrapUp::line(2, kNow.date()));
        QCOMPARE(line->accessibleName(), line->text());
    }
};

QTEST_MAIN(tst_UpcomingSection)
#include "tst_UpcomingSection.moc"
