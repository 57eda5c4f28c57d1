#include "UpcomingHome.h"
#include "doubles/FixedMeetingsHomeSource.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/meetings/home/MeetingsHomeSource.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/meetings/setup/MeetingsWelcome.h"
#include "ui/meetings/folders/FolderView.h"
#include "ui/meetings/home/PastNotesSection.h"
#include "ui/meetings/home/MeetingsTitleRow.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/kit/MeetingGlyphButton.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "doubles/FixedUpcomingEvents.h"
#include "ui/meetings/upcoming/UpcomingRow.h"
#include "ui/meetings/upcoming/UpcomingSection.h"

#include "meetings/coordinator/MeetingCoordinator.h"
#include "design/AccessibilityEvents.h"

#include <QAbstractButton>
#include <QApplication>
#include <cmath>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace qh;
using Selection = MeetingsNavigator::Selection;
using Route = MeetingsNavigator::Route;
using Notes = MeetingsHomeState::Notes;

namespace {

QUuid idOf(const QString &name)
{
    return QUuid::createUuidV5(QUuid(), name);
}

MeetingsHomeState withMeetings()
{
    const QDateTime now(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC);
    MeetingsHomeState state;
    state.libraryLoaded = true;
    state.modelsReady = true;
    for (const auto &[title, hours] : {std::pair{QStringLiteral("Standup"), 5}, std::pair{QStringLiteral("Planning"), 30}}) {
        MeetingStore::IndexEntry entry;
        entry.id = idOf(title);
        entry.title = title;
        entry.startedAt = now.addSecs(-hours * 3600);
        state.entries.push_back(entry);
    }
    return state;
}

struct Page {
    ManualClock clock{QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC)};
    MeetingsNavigator navigator;
    FixedMeetingsHomeSource source;
    int starts = 0;
    int stops = 0;
    std::unique_ptr<MeetingsHomeView> view;

    explicit Page(MeetingsHomeState state)
    {
        source.setState(std::move(state));
        MeetingsHomeActions actions;
        actions.startNotes = [this] { ++starts; };
        actions.stopNotes = [this] { ++stops; };
        view = std::make_unique<MeetingsHomeView>(navigator, source, clock, MeetingsHomeFactories{}, actions);
        view->resize(1126, 798);
        view->show();
    }
};

MeetingStore::IndexEntry listed(const QString &title, int hoursAgo)
{
    MeetingStore::IndexEntry entry;
    entry.id = idOf(title);
    entry.title = title;
    entry.startedAt = QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC).addSecs(-hoursAgo * 3600);
    return entry;
}

// The day list as read from the top: each shown heading's and row's words.
QStringList reading(MeetingDayList *list)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QList<std::pair<int, QString>> shown;
    for (QWidget *w : list->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(list))
            continue;
        if (auto *heading = qobject_cast<MeetingDayHeading *>(w))
            shown.append({w->mapTo(list, QPoint()).y(), heading->title()});
        else if (qobject_cast<QAbstractButton *>(w))
            shown.append({w->mapTo(list, QPoint()).y(), w->accessibleName()});
    }
    std::sort(shown.begin(), shown.end());
    QStringList out;
    for (const auto &[y, words] : shown)
        out << words;
    return out;
}

// The home over the two meetings, Standup's row held while the library publishes `changed`.
keep_check::Scene homeScene(std::function<void(MeetingsHomeState &)> change)
{
    struct Stands {
        ManualClock clock{QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC)};
        MeetingsNavigator navigator;
        FixedMeetingsHomeSource source;
    };
    auto stands = std::make_shared<Stands>();
    stands->source.setState(withMeetings());
    auto *view = new MeetingsHomeView(stands->navigator, stands->source, stands->clock, MeetingsHomeFactories{}, {});
    keep_check::Scene scene;
    scene.keep = stands;
    scene.root = keep_check::window(view, {1126, 798});
    PastNotesSection *past = view->pastNotes();
    scene.pressed = past ? past->rowFor(idOf(QStringLiteral("Standup"))) : nullptr;
    scene.focused = scene.pressed;
    Stands *raw = stands.get();
    scene.publish = [raw, change] {
        MeetingsHomeState state = raw->source.state();
        change(state);
        raw->source.setState(state);
    };
    return scene;
}

// The home over the two meetings, "Stand" typed into the past notes' search field, while the page
// around the section changes its blocks: the field, its text and the keyboard stay.
keep_check::Scene searchScene(std::function<void(MeetingsHomeState &)> change)
{
    keep_check::Scene scene = homeScene(std::move(change));
    auto *view = scene.root->findChild<MeetingsHomeView *>();
    PastNotesSection *past = view ? view->pastNotes() : nullptr;
    scene.pressed = nullptr;
    scene.focused = nullptr;
    if (past) {
        past->searchField()->setSearching(true);
        past->searchField()->setText(QStringLiteral("Stand"));
        scene.focused = past->searchField()->editor();
        scene.selectable = past->searchField()->editor();
    }
    return scene;
}

// The home's past notes take a change of the library in place: the row held keeps its press
// and the focus while another meeting is renamed, joins its day or a new day, or goes with its day.
const QList<keep_check::Row> &homeKeeping()
{
    static const QList<keep_check::Row> table{
        {"past notes", "another meeting renamed", [] {
             return homeScene([](MeetingsHomeState &state) { state.entries[1].title = QStringLiteral("Planning, moved"); });
         }},
        {"past notes", "a meeting added on the held row's day and one on a new day", [] {
             return homeScene([](MeetingsHomeState &state) {
                 state.entries.insert(state.entries.begin(), listed(QStringLiteral("Retro"), 1));
                 state.entries.push_back(listed(QStringLiteral("Kickoff"), 80));
             });
         }},
        {"past notes", "the other day's only meeting deleted", [] {
             return homeScene([](MeetingsHomeState &state) { state.entries.pop_back(); });
         }},
        {"past notes' search field", "the setup banner appears above", [] {
             return searchScene([](MeetingsHomeState &state) { state.setupNeedsAttention = true; });
         }},
        {"past notes' search field", "the ask bar becomes available", [] {
             return searchScene([](MeetingsHomeState &state) { state.askConfigured = true; });
         }},
    };
    return table;
}

// The title row at rest; the pointer moves onto the gear or off it again.
motion_check::Scene titleRowScene(bool leaving)
{
    auto clock = std::make_shared<ManualClock>();
    auto *row = new MeetingsTitleRow(nullptr, *clock);
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(row, {700, 80});
    QPointer<QWidget> gear = row->settingsButton();
    scene.moves = gear;
    const auto send = [gear](QEvent::Type type) {
        QEvent event(type);
        if (gear)
            QCoreApplication::sendEvent(gear, &event);
    };
    if (leaving) {
        send(QEvent::Enter);
        clock->advance(std::chrono::seconds(1));
        QPointer<MeetingsTitleRow> shown = row;
        (void)QTest::qWaitFor([shown] { return !shown || shown->settingsButton()->turn() == 60.0; });
    }
    scene.change = [send, leaving] { send(leaving ? QEvent::Leave : QEvent::Enter); };
    return scene;
}

// The gear turns a sixth of a turn on the pointer and back: ease-out over 0.15 s; under reduce
// motion the kit's fade. Its toolbar fill comes and goes at once, under the turning icon.
const QList<motion_check::Row> &titleRowMotion()
{
    using motion_check::Row;
    const QList<QRect> fill{QRect(0, 0, 64, 64)};
    static const QList<Row> table{
        {"meetings title row", "the pointer reaches the gear", QHMotion::meetingsTitleRow(), "the gear's turn",
         QHReducedMotion::Fade, [] { return titleRowScene(false); }, std::nullopt, fill},
        {"meetings title row", "the pointer leaves the gear", QHMotion::meetingsTitleRow(), "the gear's turn back",
         QHReducedMotion::Fade, [] { return titleRowScene(true); }, std::nullopt, fill},
    };
    return table;
}

// The home over the two meetings on `from`; the navigator opens `to`.
motion_check::Scene routeScene(Route from, Route to)
{
    struct Stands {
        ManualClock clock{QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC)};
        MeetingsNavigator navigator;
        FixedMeetingsHomeSource source;
    };
    auto stands = std::make_shared<Stands>();
    stands->source.setState(withMeetings());
    stands->navigator.open(from);
    // A folder's page says which folder it is.
    MeetingsHomeFactories factories;
    factories.folderView = [](const QUuid &folder, QWidget *parent) -> QWidget * {
        auto *page = new QLabel(folder.toString(), parent);
        page->setMinimumHeight(120);
        return page;
    };
    auto *view = new MeetingsHomeView(stands->navigator, stands->source, stands->clock, std::move(factories), {});
    motion_check::Scene scene;
    scene.keep = stands;
    scene.root = motion_check::window(view, {1126, 798});
    scene.moves = view->scrollArea();
    Stands *raw = stands.get();
    scene.change = [raw, to] { raw->navigator.open(to); };
    return scene;
}

// The home and a folder are pages of their own on the one view: ease-out over 0.2 s, the
// column coming in over the picture of the one left, the kit's fade under reduce motion.
const QList<motion_check::Row> &homeRouteMotion()
{
    using motion_check::Row;
    const QHAnimation fade = QHAnimation::timingCurve(QHMotion::easeOut, 0.2);
    static const QList<Row> table{
        {"meetings home", "a folder opens", fade, "the home's picture out, the folder's column in", QHReducedMotion::Fade,
         [] { return routeScene(Route::home(), Route::folder(idOf(QStringLiteral("Clients")))); }},
        {"meetings home", "back from a folder", fade, "the folder's picture out, the home's column in", QHReducedMotion::Fade,
         [] { return routeScene(Route::folder(idOf(QStringLiteral("Clients"))), Route::home()); }},
        {"meetings home", "another folder opens", fade, "one folder's picture out, the other's column in", QHReducedMotion::Fade,
         [] { return routeScene(Route::folder(idOf(QStringLiteral("Clients"))), Route::folder(idOf(QStringLiteral("Hiring")))); }},
    };
    return table;
}

} // namespace

class tst_MeetingsHomeView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void notesButtonForms_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<bool>("modelsReady");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("idle, ready") << int(Notes::Idle) << true << false << true << "Take notes now (Ctrl+N)";
        QTest::newRow("idle, models missing") << int(Notes::Idle) << false << false << false
                                              << "Download what meeting notes need first.";
        QTest::newRow("recording") << int(Notes::Recording) << false << true << true << "";
        QTest::newRow("paused") << int(Notes::Paused) << true << true << true << "";
        QTest::newRow("finishing") << int(Notes::Finishing) << true << true << false << "";
    }
    void notesButtonForms()
    {
        QFETCH(int, notes);
        QFETCH(bool, modelsReady);
        QFETCH(bool, stops);
        QFETCH(bool, enabled);
        QFETCH(QString, tooltip);
        const auto form = MeetingsTitleRow::notesButton(Notes(notes), modelsReady, 65);
        QCOMPARE(form.stops, stops);
        QCOMPARE(form.enabled, enabled);
        QCOMPARE(form.tooltip, tooltip);
        QCOMPARE(form.accessibleName, stops ? QStringLiteral("Stop notes") : QStringLiteral("Take Notes"));
        if (stops)
            QCOMPARE(form.title, QStringLiteral("1:05 · Stop"));
    }

    // What a reader hears beside the notes button's name is the tooltip of the form it has now:
    // nothing of an earlier form stays behind.
    void theNotesButtonDescribesItsFormNow_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("readyBefore");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("readyAfter");
        QTest::addColumn<QString>("description");
        QTest::newRow("take notes, then recording") << int(Notes::Idle) << true << int(Notes::Recording) << true << "";
        QTest::newRow("models missing, then finishing") << int(Notes::Idle) << false << int(Notes::Finishing) << false << "";
        QTest::newRow("recording, then take notes") << int(Notes::Recording) << true << int(Notes::Idle) << true
                                                    << "Take notes now (Ctrl+N)";
        QTest::newRow("ready, then models missing") << int(Notes::Idle) << true << int(Notes::Idle) << false
                                                    << "Download what meeting notes need first.";
    }
    void theNotesButtonDescribesItsFormNow()
    {
        QFETCH(int, before);
        QFETCH(bool, readyBefore);
        QFETCH(int, after);
        QFETCH(bool, readyAfter);
        QFETCH(QString, description);
        MeetingsTitleRow row;
        row.setNotes(Notes(before), readyBefore, 65);
        row.setNotes(Notes(after), readyAfter, 66);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(row.notesButtonWidget());
        QVERIFY(button);
        QCOMPARE(button->text(QAccessible::Description), description);
    }

    // At its narrowest the row keeps the flexible gap's 16 points, and its items 8 apart.
    void theTitleRowsGapHoldsAtItsNarrowest()
    {
        MeetingsTitleRow row;
        row.resize(row.minimumSizeHint().width(), row.sizeHint().height());
        row.layout()->activate();
        auto *title = row.findChild<PageText *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(title);
        QCOMPARE(row.settingsButton()->geometry().left() - (title->geometry().right() + 1), 8 + 16 + 8);
        QCOMPARE(row.searchButton()->geometry().left() - (row.settingsButton()->geometry().right() + 1), 8);
        QCOMPARE(row.notesButtonWidget()->geometry().left() - (row.searchButton()->geometry().right() + 1), 8);
    }

    // The home gives the title row its notes state at every refresh; the notes button is renamed
    // only when its name changes, or a reader on it hears "Take Notes" again at each refresh.
    void theNotesButtonIsRenamedOnlyWhenItsNameChanges_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<bool>("modelsReady");
        QTest::addColumn<int>("next");
        QTest::addColumn<QString>("nextName");
        QTest::newRow("take notes") << int(Notes::Idle) << true << int(Notes::Recording) << "Stop notes";
        QTest::newRow("models missing") << int(Notes::Idle) << false << int(Notes::Recording) << "Stop notes";
        QTest::newRow("recording") << int(Notes::Recording) << true << int(Notes::Idle) << "Take Notes";
        QTest::newRow("paused") << int(Notes::Paused) << true << int(Notes::Idle) << "Take Notes";
    }
    void theNotesButtonIsRenamedOnlyWhenItsNameChanges()
    {
        QFETCH(int, notes);
        QFETCH(bool, modelsReady);
        QFETCH(int, next);
        QFETCH(QString, nextName);
        MeetingsTitleRow row;
        row.setNotes(Notes(notes), modelsReady, 65);
        QObject *button = row.notesButtonWidget();
        test::AccessibilityEvents told;
        row.setNotes(Notes(notes), modelsReady, 65);
        QCOMPARE(told.objects(QAccessible::NameChanged).count(button), 0);
        row.setNotes(Notes(next), true, 65);
        QCOMPARE(row.notesButtonWidget()->accessibleName(), nextName);
        QVERIFY(told.objects(QAccessible::NameChanged).count(button) > 0);
    }

    // The stop button's time is the recording clock's, changing when that clock publishes, so
    // it reads the same as the widget's and the menu's at every moment.
    void stopButtonFollowsTheRecordingClock()
    {
        MeetingsHomeState state = withMeetings();
        state.notes = Notes::Recording;
        state.recordedSeconds = 5;
        Page page(state);
        QVERIFY(QTest::qWaitForWindowExposed(page.view.get()));
        auto *time = page.view->titleRow()->findChild<MeetingClockText *>();
        QVERIFY(time);
        QCOMPARE(time->text(), LiveIndicatorMath::clockText(5));
        page.source.publishClock(6);
        QCOMPARE(time->text(), LiveIndicatorMath::clockText(6));
        page.source.publishClock(3725);
        QCOMPARE(time->text(), LiveIndicatorMath::clockText(3725));
    }

    void shortcutsAskTheServices()
    {
        Page page(withMeetings());
        QVERIFY(QTest::qWaitForWindowExposed(page.view.get()));
        QTest::keySequence(page.view->window(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(page.starts, 1);
        QTest::keySequence(page.view->window(), QKeySequence(Qt::CTRL | Qt::Key_K));
        QCOMPARE(page.navigator.searchRequest(), MeetingSearchSeed{});

        // Models not ready: Ctrl+N does nothing; recording: it stops.
        MeetingsHomeState state = withMeetings();
        state.modelsReady = false;
        page.source.setState(state);
        QTest::keySequence(page.view->window(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(page.starts, 1);
        state.notes = Notes::Recording;
        page.source.setState(state);
        QTest::keySequence(page.view->window(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(page.stops, 1);
        QCOMPARE(page.view->titleRow()->notesButtonWidget()->accessibleName(), QStringLiteral("Stop notes"));
    }

    // The gear turns a sixth of a turn on the pointer and back, on the injected clock; under
    // reduced motion the design system's short fade takes the turn's place.
    void gearTurnsWhileHovered_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void gearTurnsWhileHovered()
    {
        QFETCH(bool, reduced);
        ManualClock clock;
        MeetingsTitleRow row(nullptr, clock);
        env::set(&row, qhReduceMotion, reduced);
        auto *gear = row.settingsButton();
        QCOMPARE(gear->turn(), 0.0);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(gear, &enter);
        clock.advance(std::chrono::milliseconds(200));
        QTRY_COMPARE(gear->turn(), 60.0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(gear, &leave);
        clock.advance(std::chrono::milliseconds(200));
        QTRY_COMPARE(gear->turn(), 0.0);
    }

    void routeMotion_data() { motion_check::addRows(homeRouteMotion()); }
    void routeMotion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(homeRouteMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void motion_data() { motion_check::addRows(titleRowMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(titleRowMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void stopFormShowsTheLiveDotAndClock()
    {
        ManualClock clock;
        MeetingsTitleRow row(nullptr, clock);
        row.setNotes(Notes::Idle, true, 0);
        QVERIFY(!row.stopLabel()->isVisibleTo(&row));
        QCOMPARE(row.notesButtonWidget()->text(), QStringLiteral("Take Notes"));
        row.setNotes(Notes::Recording, true, 65);
        QVERIFY(row.stopLabel()->isVisibleTo(&row));
        QVERIFY(row.liveDot()->isVisibleTo(&row));
        QVERIFY(row.notesButtonWidget()->text().isEmpty());
        // The label fits inside the button, which is as wide as it needs.
        QVERIFY(row.notesButtonWidget()->rect().contains(row.stopLabel()->geometry()));
        row.setNotes(Notes::Idle, true, 0);
        QVERIFY(!row.stopLabel()->isVisibleTo(&row));
        QCOMPARE(row.notesButtonWidget()->text(), QStringLiteral("Take Notes"));
    }

    // The stop form is one button to a reader, "Stop notes": the dot, the clock, "·" and "Stop"
    // drawn on it are not met again inside it (the clock there renames itself every second).
    void theStopFormIsOneButtonToAReader()
    {
        ManualClock clock;
        MeetingsTitleRow row(nullptr, clock);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        row.setNotes(Notes::Recording, true, 65);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(row.notesButtonWidget());
        QVERIFY(button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Stop notes"));
        QStringList shown;
        for (int i = 0; i < button->childCount(); ++i)
            if (!button->child(i)->state().invisible)
                shown << button->child(i)->text(QAccessible::Name);
        QCOMPARE(shown, QStringList());
    }

    void arrowsAndReturnWalkTheList()
    {
        Page page(withMeetings());
        QVERIFY(QTest::qWaitForWindowExposed(page.view.get()));
        page.view->activateWindow();
        QTRY_VERIFY(page.view->hasFocus());
        // Nothing stored: the preview shows the first meeting, and Down moves on from it.
        QTest::keyClick(page.view.get(), Qt::Key_Down);
        QCOMPARE(page.navigator.selection(), Selection::meeting(idOf(QStringLiteral("Planning"))));
        QTest::keyClick(page.view.get(), Qt::Key_Down);
        QCOMPARE(page.navigator.selection(), Selection::meeting(idOf(QStringLiteral("Planning"))));
        QTest::keyClick(page.view.get(), Qt::Key_Up);
        QCOMPARE(page.navigator.selection(), Selection::meeting(idOf(QStringLiteral("Standup"))));
        QTest::keyClick(page.view.get(), Qt::Key_Down);
        QTest::keyClick(page.view.get(), Qt::Key_Return);
        QCOMPARE(page.navigator.currentRoute(), Route::meeting(idOf(QStringLiteral("Planning"))));
        QCOMPARE(page.navigator.chrono(), (std::vector<QUuid>{idOf(QStringLiteral("Standup")), idOf(QStringLiteral("Planning"))}));
    }

    // The arrows bring the row they select into view, an upcoming event's as a past meeting's.
    void arrowsScrollTheSelectedRowIntoView()
    {
        MeetingsHomeState state = withMeetings();
        const QDateTime now(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC);
        for (int i = 0; i < 30; ++i) {
            MeetingStore::IndexEntry entry;
            entry.id = idOf(QStringLiteral("Older %1").arg(i));
            entry.title = QStringLiteral("Older %1").arg(i);
            entry.startedAt = now.addDays(-3 - i);
            state.entries.push_back(entry);
        }
        state.calendarConnected = true;
        state.upcomingLoaded = true;
        UpcomingMeetingEvent event;
        event.event.identifier = QStringLiteral("review");
        event.event.title = QStringLiteral("Review");
        event.event.start = now.addSecs(3600);
        event.event.end = now.addSecs(7200);
        UpcomingDay day;
        day.date = QDateTime(now.date(), QTime(0, 0), Qt::UTC);
        day.events = {event};
        state.upcomingDays = {day};

        ManualClock clock(now);
        MeetingsNavigator navigator;
        MeetingCoordinator coordinator(MeetingCoordinator::Dependencies{}, clock);
        FixedMeetingsHomeSource source(state);
        MeetingsHomeFactories factories;
        factories.upcomingSection = [&](const MeetingsUpcomingInputs &, QWidget *parent) -> QWidget * {
            UpcomingRow::Services services{navigator, coordinator};
            services.clock = &clock;
            return new UpcomingRow(event, true, services, parent);
        };
        MeetingsHomeView view(navigator, source, clock, factories, {});
        view.resize(800, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar *bar = view.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);

        // The last past meeting, with the page at its top: Up from beyond the list's end...
        navigator.select(Selection::meeting(idOf(QStringLiteral("Older 29"))));
        bar->setValue(0);
        QVERIFY(view.moveSelection(-1));
        QCOMPARE(navigator.selection(), Selection::meeting(idOf(QStringLiteral("Older 28"))));
        QVERIFY(bar->value() > 0);
        // ...and from the first past meeting up to the event, with the page scrolled away from it.
        navigator.select(Selection::meeting(idOf(QStringLiteral("Standup"))));
        bar->setValue(bar->maximum());
        QVERIFY(view.moveSelection(-1));
        QCOMPARE(navigator.selection(), Selection::upcoming(event.id()));
        auto *row = view.findChild<UpcomingRow *>();
        QVERIFY(row);
        const QRect shown(row->mapTo(view.scrollArea()->viewport(), QPoint()), row->size());
        QVERIFY(view.scrollArea()->viewport()->rect().contains(shown));
    }

    // A folder's page lists its meetings in a day list of its own: the keys walk them and bring
    // the one they land on into view there too.
    void arrowsScrollAFoldersRowIntoView()
    {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        std::vector<MeetingStore::IndexEntry> filed;
        for (int i = 0; i < 30; ++i)
            filed.push_back(listed(QStringLiteral("Filed %1").arg(i), 24 * (i + 1)));
        state.entries = filed;
        state.meetingsInFolder = [filed](const QUuid &) { return filed; };

        ManualClock clock(QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC));
        MeetingsNavigator navigator;
        navigator.open(Route::folder(idOf(QStringLiteral("Clients"))));
        FixedMeetingsHomeSource source(state);
        MeetingsHomeFactories factories;
        factories.folderView = [&](const QUuid &, QWidget *parent) -> QWidget * {
            auto *page = new QWidget(parent);
            (new QVBoxLayout(page))->addWidget(new MeetingDayList(filed, navigator, clock, {}, page));
            return page;
        };
        MeetingsHomeView view(navigator, source, clock, factories, {});
        view.resize(800, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar *bar = view.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);

        navigator.select(Selection::meeting(idOf(QStringLiteral("Filed 29"))));
        bar->setValue(0);
        QVERIFY(view.moveSelection(-1));
        QCOMPARE(navigator.selection(), Selection::meeting(idOf(QStringLiteral("Filed 28"))));
        auto *days = view.findChild<MeetingDayList *>();
        QVERIFY(days);
        QWidget *row = days->rowFor(idOf(QStringLiteral("Filed 28")));
        QVERIFY(row);
        const QRect shown(row->mapTo(view.scrollArea()->viewport(), QPoint()), row->size());
        QVERIFY(view.scrollArea()->viewport()->rect().contains(shown));
    }

    // The keys move the selection while the keyboard stays on the page: the row they land on is
    // a screen reader's focus, said as it becomes it, and no row is once the page lets go.
    void theKeysMoveAReadersFocus()
    {
        test::AccessibilityEvents told;

        const QDateTime now(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC);
        test::UpcomingHome home(withMeetings(), now);
        MeetingsHomeView &view = *home.view;
        auto *field = new QLineEdit(&view);
        field->setGeometry(0, 0, 120, 24);
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QTRY_VERIFY(view.hasFocus());

        QWidget *upcoming = view.findChild<UpcomingRow *>();
        QWidget *standup = view.pastNotes()->rowFor(idOf(QStringLiteral("Standup")));
        QWidget *planning = view.pastNotes()->rowFor(idOf(QStringLiteral("Planning")));
        QVERIFY(upcoming && standup && planning);
        const auto readerOn = [](QWidget *row) { return QAccessible::queryAccessibleInterface(row)->state().focused; };
        // Nothing stored: the keys start from the event the preview shows, and the reader is on it.
        QTRY_VERIFY(readerOn(upcoming));
        told.clear();
        QTest::keyClick(&view, Qt::Key_Down);
        QVERIFY(readerOn(standup) && !readerOn(upcoming));
        QTest::keyClick(&view, Qt::Key_Down);
        QVERIFY(readerOn(planning) && !readerOn(standup));
        QCOMPARE(told.objects(QAccessible::Focus), (QList<QObject *>{standup, planning}));
        // The keyboard elsewhere: the row is no longer where a reader is.
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!readerOn(planning));
    }

    // The expanded upcoming card scrolls its own list once it is half the page high: a row that
    // list has clipped is scrolled into its view as well as into the page's.
    void arrowsScrollRowsTheUpcomingListClips()
    {
        MeetingsHomeState state = withMeetings();
        const QDateTime now(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC);
        state.calendarConnected = true;
        state.upcomingLoaded = true;
        UpcomingDay day;
        day.date = QDateTime(now.date(), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < 6; ++i) {
            UpcomingMeetingEvent event;
            event.event.identifier = QStringLiteral("event %1").arg(i);
            event.event.title = QStringLiteral("Event %1").arg(i);
            event.event.start = now.addSecs(3600 * (i + 1));
            event.event.end = event.event.start.addSecs(1800);
            day.events << event;
        }
        state.upcomingDays = {day};

        ManualClock clock(now);
        MeetingsNavigator navigator;
        MeetingCoordinator coordinator(MeetingCoordinator::Dependencies{}, clock);
        FixedMeetingsHomeSource source(state);
        MeetingsHomeFactories factories;
        // The card's list: its own scroll area, two rows high.
        factories.upcomingSection = [&](const MeetingsUpcomingInputs &inputs, QWidget *parent) -> QWidget * {
            inputs.setShowsAll(true); // expanded: every event is in the keys' order
            auto *list = new QScrollArea(parent);
            list->setObjectName(QStringLiteral("upcomingList"));
            list->setWidgetResizable(true);
            list->setFixedHeight(110);
            auto *rows = new QWidget;
            auto *column = new QVBoxLayout(rows);
            UpcomingRow::Services services{navigator, coordinator};
            services.clock = &clock;
            for (const UpcomingMeetingEvent &event : std::as_const(day.events))
                column->addWidget(new UpcomingRow(event, true, services, rows));
            list->setWidget(rows);
            return list;
        };
        MeetingsHomeView view(navigator, source, clock, factories, {});
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *list = view.findChild<QScrollArea *>(QStringLiteral("upcomingList"));
        QVERIFY(list);

        navigator.select(Selection::upcoming(day.events.first().id()));
        for (int i = 0; i < 5; ++i)
            QVERIFY(view.moveSelection(1));
        QCOMPARE(navigator.selection(), Selection::upcoming(day.events.last().id()));
        UpcomingRow *last = nullptr;
        for (UpcomingRow *row : list->findChildren<UpcomingRow *>())
            if (row->key() == day.events.last().id())
                last = row;
        QVERIFY(last);
        const auto shownIn = [last](QWidget *viewport) {
            return viewport->rect().contains(QRect(last->mapTo(viewport, QPoint()), last->size()));
        };
        QVERIFY(shownIn(list->viewport()));
        QVERIFY(shownIn(view.scrollArea()->viewport()));
    }

    // The expanded upcoming list may take half the page's height, as tall as the page is now.
    void upcomingListBoundFollowsThePageHeight()
    {
        MeetingsHomeState state = withMeetings();
        state.calendarConnected = true;
        ManualClock clock(QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC));
        MeetingsNavigator navigator;
        MeetingCoordinator coordinator(MeetingCoordinator::Dependencies{}, clock);
        FixedUpcomingEvents events;
        UpcomingMeetings upcoming(events, [] { return true; }, []() -> QCoro::Task<void> { co_return; },
                                  [&] { return clock.wallNow(); }, clock, QTimeZone::utc());
        FixedMeetingsHomeSource source(state);
        MeetingsHomeFactories factories;
        factories.upcomingSection = [&](const MeetingsUpcomingInputs &inputs, QWidget *parent) -> QWidget * {
            UpcomingRow::Services services{navigator, coordinator};
            services.clock = &clock;
            return new UpcomingSection(upcoming, services, inputs.maxListHeight, parent);
        };
        MeetingsHomeView view(navigator, source, clock, factories, {});
        view.resize(800, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *section = qobject_cast<UpcomingSection *>(view.upcomingSection());
        QVERIFY(section);
        QCOMPARE(section->maxListHeight(), 250.0);
        view.resize(800, 1000);
        QTRY_COMPARE(section->maxListHeight(), 500.0);
    }

    void aFocusedTextFieldKeepsItsKeys()
    {
        Page page(withMeetings());
        QVERIFY(QTest::qWaitForWindowExposed(page.view.get()));
        page.view->activateWindow();
        QHExpandingSearchField *search = page.view->pastNotes()->searchField();
        search->setSearching(true);
        QTRY_VERIFY(search->editor()->hasFocus());
        QVERIFY(!page.view->moveSelection(1));
        QVERIFY(!page.view->openSelection());
        QCOMPARE(page.navigator.selection(), std::nullopt);
        // Down in the field hands the keyboard to the lists and selects the first meeting.
        QTest::keyClick(search->editor(), Qt::Key_Down);
        QTRY_VERIFY(page.view->hasFocus());
        QCOMPARE(page.navigator.selection(), Selection::meeting(idOf(QStringLiteral("Standup"))));
    }

    // An arrow the search field leaves alone is the field's still: the page neither moves its
    // selection nor scrolls under the field.
    void anArrowTheSearchFieldLeavesAloneScrollsNothing()
    {
        MeetingsHomeState state = withMeetings();
        const QDateTime now(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC);
        for (int i = 0; i < 30; ++i) {
            MeetingStore::IndexEntry entry;
            entry.id = idOf(QStringLiteral("Older %1").arg(i));
            entry.title = QStringLiteral("Older %1").arg(i);
            entry.startedAt = now.addDays(-3 - i);
            state.entries.push_back(entry);
        }
        ManualClock clock(now);
        MeetingsNavigator navigator;
        FixedMeetingsHomeSource source(state);
        MeetingsHomeView view(navigator, source, clock, MeetingsHomeFactories{}, {});
        view.resize(800, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QScrollBar *bar = view.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QHExpandingSearchField *search = view.pastNotes()->searchField();
        search->setSearching(true);
        QTRY_VERIFY(search->editor()->hasFocus());
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        QTest::keyClick(search->editor(), Qt::Key_Up);
        QCOMPARE(bar->value(), scrolled);
        QCOMPARE(navigator.selection(), std::nullopt);
        QVERIFY(search->editor()->hasFocus());
    }

    // A popover that blocks the page holds the keys back from the lists, and a key that cannot act
    // is passed on; one that lets the page be used leaves them working.
    void blockedOrIdleKeysArePassedOn_data()
    {
        QTest::addColumn<bool>("meetings");
        QTest::addColumn<int>("popover"); // 0 none, 1 blocking, 2 allowing outside interaction
        QTest::addColumn<bool>("acts");
        QTest::newRow("no popover") << true << 0 << true;
        QTest::newRow("blocking popover") << true << 1 << false;
        QTest::newRow("popover allowing the page") << true << 2 << true;
        QTest::newRow("nothing to walk") << false << 0 << false;
    }
    void blockedOrIdleKeysArePassedOn()
    {
        QFETCH(bool, meetings);
        QFETCH(int, popover);
        QFETCH(bool, acts);
        ManualClock clock{QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC)};
        MeetingsNavigator navigator;
        FixedMeetingsHomeSource source;
        MeetingsHomeState state = withMeetings();
        if (!meetings)
            state.entries.clear();
        source.setState(state);
        QHPopoverCenter popovers;
        MeetingsHomeView view(navigator, source, clock, MeetingsHomeFactories{}, {}, &popovers);
        view.resize(1126, 798);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        QTRY_VERIFY(view.hasFocus());
        if (popover) {
            QHPopoverPresentation shown;
            shown.id = QUuid::createUuid();
            shown.allowsOutsideInteraction = popover == 2;
            popovers.present(shown);
        }
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&view, &press);
            QCOMPARE(press.isAccepted(), acts);
        }
        QCOMPARE(navigator.selection().has_value(), acts);
    }

    // A row's press hands the keyboard back to the page's lists through the page's focus object:
    // idle until the page was first shown, then giving the page the keyboard (from the search
    // field here), so the next arrow key moves on from the row.
    void aPressedUpcomingRowGivesTheListsTheKeyboard()
    {
        const QDateTime now(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC);
        test::UpcomingHome home(withMeetings(), now);
        home.factories.upcomingSection = [&home](const MeetingsUpcomingInputs &inputs, QWidget *parent) -> QWidget * {
            UpcomingRow::Services services{home.navigator, home.coordinator};
            services.clock = &home.clock;
            MeetingsListFocus *focus = inputs.listFocus;
            services.listFocus = [focus] { returnFocusToLists(focus); };
            return new UpcomingRow(home.event, true, services, parent);
        };
        home.view = std::make_unique<MeetingsHomeView>(home.navigator, home.source, home.clock, home.factories, MeetingsHomeActions{});
        MeetingsHomeView &view = *home.view;
        auto *row = view.findChild<UpcomingRow *>();
        QVERIFY(row);
        row->activate(); // before the page was shown: the selection only
        QCOMPARE(home.navigator.selection(), Selection::upcoming(home.event.id()));
        QVERIFY(!view.hasFocus());

        view.resize(1126, 798);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QHExpandingSearchField *search = view.pastNotes()->searchField();
        search->setSearching(true);
        QTRY_VERIFY(search->editor()->hasFocus());
        // A reader's press (a click would give the page the keyboard by Qt's own click focus).
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row);
        QVERIFY(face && face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(view.hasFocus());
        QVERIFY(view.moveSelection(1));
        QCOMPARE(home.navigator.selection(), Selection::meeting(idOf(QStringLiteral("Standup"))));
    }

    // The calendar's access changing while the page is up reads the upcoming meetings again; the
    // page being made and shown does not.
    void aCalendarChangeReloadsTheUpcomingMeetings()
    {
        FixedMeetingsHomeSource source(withMeetings());
        ManualClock clock{QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC)};
        MeetingsNavigator navigator;
        int reloads = 0;
        MeetingsHomeActions actions;
        actions.reloadUpcoming = [&] { ++reloads; };
        MeetingsHomeView view(navigator, source, clock, MeetingsHomeFactories{}, actions);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        MeetingsHomeState state = withMeetings();
        source.setState(state); // another publish, the calendar as it was
        QCOMPARE(reloads, 0);
        state.calendarConnected = true;
        source.setState(state);
        QCOMPARE(reloads, 1);
        state.calendarConnected = false;
        source.setState(state);
        QCOMPARE(reloads, 2);
    }

    void filterAndTabs()
    {
        Page page(withMeetings());
        PastNotesSection *past = page.view->pastNotes();
        QVERIFY(past);
        QCOMPARE(past->content(), PastNotesSection::Content::Days);
        past->searchField()->setText(QStringLiteral("nothing like it"));
        QCOMPARE(past->content(), PastNotesSection::Content::NoResults);
        past->searchField()->setText(QStringLiteral("   "));
        QCOMPARE(past->content(), PastNotesSection::Content::Days);

        // Another part switches the tab: the section follows, without its search field.
        past->searchField()->setText(QStringLiteral("standup"));
        page.navigator.setHomeTab(MeetingsNavigator::HomeTab::Folders);
        QCOMPARE(past->content(), PastNotesSection::Content::Folders);
        QVERIFY(!past->searchField()->isVisibleTo(past));
    }

    // The search field keeps 4 points of room below it beside the tabs: its middle stands 2
    // points above theirs.
    void theSearchFieldStandsOnItsRoomBesideTheTabs()
    {
        Page page(withMeetings());
        QVERIFY(QTest::qWaitForWindowExposed(page.view.get()));
        PastNotesSection *past = page.view->pastNotes();
        QVERIFY(past);
        const auto middle = [past](const QWidget *w) { return w->mapTo(past, QPoint()).y() + w->height() / 2.0; };
        QTRY_VERIFY(past->searchField()->height() > 0 && past->tabs()->height() > 0);
        const double rise = middle(past->tabs()) - middle(past->searchField());
        QVERIFY2(std::abs(rise - 2) <= 0.5, qPrintable(QString::number(rise)));
    }

    // A folder's page hangs Back and its glyph before the column's edge: the column keeps that
    // room, so nothing of them is cut off, and the page's text lines up with the title above, in
    // a window wider than the column and in one narrower.
    void theFolderPageHangsPastTheColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("column centred") << 1400;
        QTest::newRow("column filling") << 700;
    }
    void theFolderPageHangsPastTheColumn()
    {
        QFETCH(int, width);
        ManualClock clock(QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC));
        MeetingsNavigator navigator;
        navigator.open(Route::folder(idOf(QStringLiteral("Clients"))));
        FixedMeetingsHomeSource source(withMeetings());
        MeetingsHomeFactories factories;
        factories.folderView = [](const QUuid &, QWidget *parent) -> QWidget * {
            auto *page = new QWidget(parent);
            page->setMinimumHeight(120);
            return page;
        };
        MeetingsHomeView view(navigator, source, clock, factories, {});
        view.resize(width, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget *page = view.folderView();
        QVERIFY(page);
        const int title = view.titleRow()->mapTo(&view, QPoint()).x();
        QCOMPARE(page->mapTo(&view, QPoint()).x(), title - 4);
        QCOMPARE(page->width(), view.titleRow()->width() + 4);
        QCOMPARE(page->visibleRegion().boundingRect().left(), 0);
    }

    // The past notes' tabs reach their padding past the column's edge, which the column keeps
    // room for: the first tab is whole to the pointer, its title in line with the page's title.
    void thePastNotesTabsHangPastTheColumn()
    {
        Page page(withMeetings());
        QVERIFY(QTest::qWaitForWindowExposed(page.view.get()));
        PastNotesSection *past = page.view->pastNotes();
        QVERIFY(past);
        QHTabButton *first = past->tabs()->buttons().first();
        QTRY_VERIFY(first->width() > 0);
        QCOMPARE(first->visibleRegion().boundingRect(), first->rect());
        QCOMPARE(first->mapTo(page.view.get(), first->titleRect().topLeft().toPoint()).x(),
                 page.view->titleRow()->mapTo(page.view.get(), QPoint()).x());
    }

    // The search is the page's: into a folder and back, the section made again shows the search
    // that still filters it, open with its words, not a shortened list under a closed field.
    void theSearchOutlivesTheSection()
    {
        Page page(withMeetings());
        QVERIFY(QTest::qWaitForWindowExposed(page.view.get()));
        PastNotesSection *past = page.view->pastNotes();
        QVERIFY(past);
        past->searchField()->setSearching(true);
        past->searchField()->setText(QStringLiteral("standup"));
        // A folder card's click hands the keyboard to the lists, then opens the folder.
        page.view->setFocus(Qt::MouseFocusReason);
        page.navigator.open(Route::folder(idOf(QStringLiteral("Folder"))));
        page.navigator.goBack();
        PastNotesSection *again = page.view->pastNotes();
        QVERIFY(again && again != past);
        QCOMPARE(again->dayList()->rowFor(idOf(QStringLiteral("Planning"))), nullptr);
        QCOMPARE(again->searchField()->text(), QStringLiteral("standup"));
        QVERIFY(again->searchField()->isSearching());
        // The keyboard came back to the lists, not into the field opened again.
        QTRY_VERIFY(page.view->hasFocus());
    }

    // Back on the home route, the home takes the keyboard onto its lists, unless it was put out of
    // sight (its Meetings page left for another page and not yet deleted): then the keyboard stays
    // on the page the user is on. A window closed for now is no such case: the lists hold the
    // window's keyboard for when it comes back.
    void aRouteHomeTakesTheKeyboardOnlyWhereTheHomeIsToBeSeen_data()
    {
        QTest::addColumn<bool>("pageLeft");
        QTest::newRow("the Meetings page left for another") << true;
        QTest::newRow("the window closed for now") << false;
    }
    void aRouteHomeTakesTheKeyboardOnlyWhereTheHomeIsToBeSeen()
    {
        QFETCH(bool, pageLeft);
        ManualClock clock{QDateTime(QDate(2026, 3, 12), QTime(15, 0), Qt::UTC)};
        MeetingsNavigator navigator;
        FixedMeetingsHomeSource source;
        source.setState(withMeetings());
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *elsewhere = new QPushButton(QStringLiteral("Another page"), &window);
        auto *meetingsPage = new QWidget(&window);
        (new QVBoxLayout(meetingsPage))->addWidget(new MeetingsHomeView(navigator, source, clock, MeetingsHomeFactories{}, {}, nullptr, meetingsPage));
        column->addWidget(elsewhere);
        column->addWidget(meetingsPage, 1);
        auto *home = meetingsPage->findChild<MeetingsHomeView *>();
        window.resize(1126, 900);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(home->hasFocus());
        navigator.open(Route::meeting(idOf(QStringLiteral("Planning"))));
        elsewhere->setFocus(Qt::OtherFocusReason);
        if (pageLeft) {
            meetingsPage->hide();
            navigator.goBack();
            QVERIFY(elsewhere->hasFocus());
            QCOMPARE(window.focusWidget(), elsewhere);
        } else {
            // The window gives its keyboard holder back as it comes to the front again.
            window.hide();
            navigator.goBack();
            QCOMPARE(window.focusWidget(), home);
        }
    }

    void keeping_data() { keep_check::addRows(homeKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(homeKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The page around the past notes changes while shown: the list's own rows (none asked for)
    // stand in the section the home lists, shown and inside the scroll area's view.
    void pastRowsStayShownAsTheLayoutChanges_data()
    {
        QTest::addColumn<bool>("loadedFirst");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<bool>("ask");
        QTest::newRow("the setup banner appears above") << true << true << false;
        QTest::newRow("the ask bar becomes available") << true << false << true;
        QTest::newRow("the library loads") << false << false << false;
        QTest::newRow("the library loads with the banner") << false << true << false;
    }
    void pastRowsStayShownAsTheLayoutChanges()
    {
        QFETCH(bool, loadedFirst);
        QFETCH(bool, banner);
        QFETCH(bool, ask);
        MeetingsHomeState state = withMeetings();
        state.libraryLoaded = loadedFirst;
        Page page(state);
        QVERIFY(QTest::qWaitForWindowExposed(page.view.get()));
        const auto shownRow = [&page]() -> QWidget * {
            PastNotesSection *past = page.view->pastNotes();
            if (!past || !past->isVisible())
                return nullptr;
            for (auto *row : past->findChildren<QAbstractButton *>())
                if (row->isVisible() && row->accessibleName().startsWith(QStringLiteral("Standup"))
                    && !row->visibleRegion().isEmpty())
                    return row;
            return nullptr;
        };
        if (loadedFirst)
            QTRY_VERIFY(shownRow());
        state.libraryLoaded = true;
        state.setupNeedsAttention = banner;
        state.askConfigured = ask;
        page.source.setState(state);
        QTRY_VERIFY(shownRow());
    }

    // Factories given to a shown home replace everything the earlier ones made: the rows the
    // past notes list, the banner and the ask bar all come from the new ones, and a row shows.
    void newFactoriesMakeTheBlocksAgain()
    {
        const auto made = [](const QString &by) {
            const auto tagged = [by](QWidget *widget) {
                widget->setProperty("madeBy", by);
                return widget;
            };
            MeetingsHomeFactories factories;
            factories.setupBanner = [tagged](QWidget *parent) { return tagged(new QLabel(QStringLiteral("Banner"), parent)); };
            factories.askBar = [tagged](QWidget *parent) { return tagged(new QLabel(QStringLiteral("Ask"), parent)); };
            factories.past.meetingRow = [tagged](const MeetingStore::IndexEntry &entry, auto, QWidget *parent) {
                auto *row = new QPushButton(entry.title.value_or(QString()), parent);
                row->setAccessibleName(row->text());
                return tagged(row);
            };
            return factories;
        };
        MeetingsHomeState state = withMeetings();
        state.setupNeedsAttention = true;
        state.askConfigured = true;
        Page page(state);
        page.view->setFactories(made(QStringLiteral("first")));
        QVERIFY(QTest::qWaitForWindowExposed(page.view.get()));
        const auto shownRow = [&page]() -> QWidget * {
            PastNotesSection *past = page.view->pastNotes();
            for (auto *row : past ? past->findChildren<QPushButton *>() : QList<QPushButton *>())
                if (row->isVisible() && row->accessibleName() == QStringLiteral("Standup") && !row->visibleRegion().isEmpty())
                    return row;
            return nullptr;
        };
        QTRY_VERIFY(shownRow());
        QCOMPARE(shownRow()->property("madeBy").toString(), QStringLiteral("first"));

        page.view->setFactories(made(QStringLiteral("second")));
        QTRY_VERIFY(shownRow());
        QCOMPARE(shownRow()->property("madeBy").toString(), QStringLiteral("second"));
        QVERIFY(page.view->banner() && page.view->askBar());
        QCOMPARE(page.view->banner()->property("madeBy").toString(), QStringLiteral("second"));
        QCOMPARE(page.view->askBar()->property("madeBy").toString(), QStringLiteral("second"));
        QTRY_VERIFY(page.view->askBar()->isVisible());
    }

    // Changed in place, the list shows what a list built afresh would: the days' headings and
    // the meetings' titles in order.
    void theListChangedInPlaceReadsAsBuiltAfresh()
    {
        MeetingsHomeState state = withMeetings();
        Page page(state);
        state.entries.insert(state.entries.begin(), listed(QStringLiteral("Retro"), 1));
        state.entries[2].title = QStringLiteral("Planning, moved");
        state.entries.push_back(listed(QStringLiteral("Kickoff"), 80));
        page.source.setState(state);
        state.entries.erase(state.entries.begin() + 2);
        page.source.setState(state);
        Page fresh(state);
        QTRY_COMPARE(reading(page.view->pastNotes()->dayList()), reading(fresh.view->pastNotes()->dayList()));
        QCOMPARE(reading(fresh.view->pastNotes()->dayList()).size(), 5); // two days, three meetings
        QVERIFY(!page.view->pastNotes()->dayList()->rowFor(idOf(QStringLiteral("Planning"))));
    }

    void clickingARowOpensItWithTheListedOrder()
    {
        Page page(withMeetings());
        QVERIFY(QTest::qWaitForWindowExposed(page.view.get()));
        QWidget *row = page.view->pastNotes()->rowFor(idOf(QStringLiteral("Standup")));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(page.navigator.currentRoute(), Route::meeting(idOf(QStringLiteral("Standup"))));
        QCOMPARE(page.navigator.chrono().size(), size_t(2));
    }

    // The meetings tour points at these four blocks.
    void tourTargetsOnTheHome()
    {
        MeetingsHomeState state = withMeetings();
        state.askConfigured = true;
        ManualClock clock;
        MeetingsNavigator navigator;
        FixedMeetingsHomeSource source(state);
        MeetingsHomeFactories factories;
        factories.upcomingSection = [](const MeetingsUpcomingInputs &, QWidget *parent) { return new QWidget(parent); };
        factories.askBar = [](QWidget *parent) { return new QWidget(parent); };
        MeetingsHomeView view(navigator, source, clock, factories, {});
        QStringList targets;
        for (QWidget *widget : view.findChildren<QWidget *>())
            if (const QString target = widget->property("qhTourTarget").toString(); !target.isEmpty())
                targets << target;
        targets.sort();
        QCOMPARE(targets, (QStringList{QStringLiteral("meetingsAsk"), QStringLiteral("meetingsList"),
                                       QStringLiteral("meetingsTakeNotes"), QStringLiteral("meetingsUpcoming")}));
    }

    void emptyLibraryShowsTheWelcomeOnly()
    {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        state.askConfigured = true;
        int built = 0;
        MeetingsNavigator navigator;
        FixedMeetingsHomeSource source(state);
        MeetingsHomeFactories factories;
        bool offersCalendar = false;
        factories.welcome = [&](const MeetingsWelcomeInputs &inputs, QWidget *parent) -> QWidget * {
            ++built;
            offersCalendar = inputs.showsConnectCalendar;
            return new QWidget(parent);
        };
        factories.askBar = [](QWidget *parent) { return new QWidget(parent); };
        ManualClock clock;
        MeetingsHomeView view(navigator, source, clock, factories, {});
        QCOMPARE(built, 1);
        QVERIFY(offersCalendar); // no calendar: the welcome offers it
        QVERIFY(view.welcome());
        QCOMPARE(view.welcome()->property("qhTourTarget").toString(), QStringLiteral("meetingsWelcome"));
        QVERIFY(!view.pastNotes());
        QVERIFY(!view.askBar()); // no meetings to ask about
    }

    // The welcome follows the models and the calendar in place: the button the keyboard is on
    // stays, Take Notes comes alive once the models are ready, Connect Calendar goes once connected.
    void theWelcomeFollowsItsStateInPlace()
    {
        MeetingsHomeState state;
        state.libraryLoaded = true;
        int built = 0;
        MeetingsNavigator navigator;
        FixedMeetingsHomeSource source(state);
        MeetingsHomeFactories factories;
        factories.welcome = [&](const MeetingsWelcomeInputs &inputs, QWidget *parent) -> QWidget * {
            ++built;
            return new MeetingsWelcome(inputs.showsConnectCalendar, inputs.canTakeNotes, parent);
        };
        ManualClock clock;
        MeetingsHomeView view(navigator, source, clock, factories, {});
        view.resize(900, 700);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto *welcome = qobject_cast<MeetingsWelcome *>(view.welcome());
        QVERIFY(welcome);
        QVERIFY(!welcome->takeNotesButton()->isEnabled());
        welcome->tourButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(welcome->tourButton()->hasFocus());

        state.modelsReady = true;
        source.setState(state);
        QCOMPARE(view.welcome(), welcome);
        QVERIFY(welcome->takeNotesButton()->isEnabled());
        state.calendarConnected = true;
        source.setState(state);
        QCOMPARE(view.welcome(), welcome);
        QVERIFY(!welcome->connectCalendarButton()->isVisibleTo(welcome));
        QCOMPARE(built, 1);
        QVERIFY(welcome->tourButton()->hasFocus());
    }

    // A block that reads its service afresh when shown (the setup banner) may change the home's
    // layout from inside the page's show: an ask bar it drops lives until the show is over (its
    // layer is still showing its children), then goes; one still available stays, the same bar.
    void aLayoutChangedWhileTheHomeIsShownDropsTheAskBarLater_data()
    {
        QTest::addColumn<bool>("askStays");
        QTest::newRow("the ask bar stays available") << true;
        QTest::newRow("the ask bar goes") << false;
    }
    void aLayoutChangedWhileTheHomeIsShownDropsTheAskBarLater()
    {
        QFETCH(bool, askStays);
        struct ReadsOnShow : QWidget {
            std::function<void()> shown;
            using QWidget::QWidget;
            void showEvent(QShowEvent *event) override
            {
                QWidget::showEvent(event);
                if (shown)
                    std::exchange(shown, nullptr)();
            }
        };
        MeetingsHomeState state = withMeetings();
        state.askConfigured = true;
        state.setupNeedsAttention = true;
        ManualClock clock;
        MeetingsNavigator navigator;
        FixedMeetingsHomeSource source(state);
        MeetingsHomeFactories factories;
        factories.setupBanner = [&source, askStays](QWidget *parent) {
            auto *banner = new ReadsOnShow(parent);
            banner->shown = [&source, askStays] {
                MeetingsHomeState next = source.state();
                next.setupNeedsAttention = false;
                next.askConfigured = askStays;
                source.setState(next);
            };
            return banner;
        };
        factories.askBar = [](QWidget *parent) { return new QWidget(parent); };
        MeetingsHomeView view(navigator, source, clock, factories, {});
        view.resize(1126, 798);
        QPointer<QWidget> first = view.askBar();
        QVERIFY(first);
        view.show();
        QVERIFY2(first, "the ask bar was deleted while its layer showed it");
        QVERIFY(!view.banner());
        if (askStays) {
            QCOMPARE(view.askBar(), first.data());
            QVERIFY(first->isVisible());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(first);
            return;
        }
        QVERIFY(!first->isVisible());
        QVERIFY(!view.askBar());
        QTRY_VERIFY(!first);
    }
};

QTEST_MAIN(tst_MeetingsHomeView)
#include "tst_MeetingsHomeView.moc"
