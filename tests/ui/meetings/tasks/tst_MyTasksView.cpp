/*
 * Exercises the tasks page end to end: tests put meetings with tasks into a PageFixture, load
 * them, act on the page through clicks, keys and its own methods, then compare what it shows,
 * selects and reports. The fixture ties the page to a store that works on its own thread, to an
 * undo stack, to toasts and to a clock the tests advance by hand. The page answers a change at
 * once and the store saves it later, so plain comparisons look at the immediate answer, while the
 * QTRY forms and settled() wait for the stored one. Tests that must see the first before the
 * second hold the store's thread with a semaphore. The helpers at the top build scenes for the
 * table-driven checks of kept state and of motion.
 */
#include "PageFixture.h"
#include "design/AccessibilityEvents.h"
#include <QApplication>

#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/lists/QHBorderedList.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/meetings/tasks/TaskSection.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSemaphore>

using namespace qh;
using namespace qh::test;
using Mode = MyTasksView::Mode;

namespace {

// Sends one key press straight to the target and returns once it has been handled, so the target
// needs neither the keyboard focus nor an active window. There is no release event. Callers that
// press a letter pass its text too, so that a handler may go by the key or by the text.
void key(QWidget *target, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(target, &press);
}

// The tasks page over two of the user's tasks, the first one's row held while a task of another
// meeting comes in: its checkbox pressed and focused, and the wording selected while it is renamed.
const QList<keep_check::Row> &tasksKeeping()
{
    // Builds a fresh fixture on each call, so the two rows share no tasks, selection or rename.
    // The fixture is held by a shared pointer because the scene has to outlive this function.
    const auto scene = [](bool renaming) {
        auto f = std::make_shared<PageFixture>();
        f->meeting(QStringLiteral("Sync"), {{QStringLiteral("Send the notes"), false, QStringLiteral("S0")},
                                            {QStringLiteral("Book the room"), false, QStringLiteral("S0")}});
        f->load();
        MyTasksView &page = f->page();
        keep_check::Scene scene;
        // Keeps the fixture, and with it the page and the store, alive as long as the scene. The
        // plain pointers put into the scene below rest on this.
        scene.keep = f;
        const QString id = f->idOf(QStringLiteral("Send the notes"));
        const bool shown = QTest::qWaitForWindowExposed(&page) && QTest::qWaitFor([&] { return page.row(id) != nullptr; });
        // The aliasing constructor: the pointer leads to the view but counts as an owner of the
        // whole fixture, so letting go of it never deletes the view by itself. A null root tells
        // that the page was not exposed or its row did not come in time.
        scene.root = shown ? std::shared_ptr<QWidget>(f, f->view.get()) : nullptr;
        TaskRow *row = page.row(id);
        // The wait above can run out, and then there is no row. This return has to come before the
        // row is used for its rename field or its checkbox.
        if (!row)
            return scene;
        // A rename needs the wording as the thing selected, the other case needs the checkbox as
        // the thing pressed and focused. Only the fields that belong to the case are filled in;
        // the others keep their defaults.
        if (renaming) {
            page.setEditing(id, true);
            scene.selectable = row->renameField();
        } else {
            scene.pressed = row->checkbox();
            scene.focused = row->checkbox();
        }
        PageFixture *fixture = f.get();
        // The change under test: a second meeting with one task arrives while the row is held. It
        // returns only when the fixture knows the new task's id or the wait runs out, so that the
        // comparison afterwards does not look at the page before the task is there. The captured
        // plain pointer is good as long as the scene's keep is.
        scene.publish = [fixture] {
            fixture->meeting(QStringLiteral("Review"), {{QStringLiteral("Read the draft"), false, QStringLiteral("S0")}});
            fixture->load();
            (void)QTest::qWaitFor([fixture] { return !fixture->idOf(QStringLiteral("Read the draft")).isEmpty(); });
        };
        return scene;
    };
    // Built once, on the first call, and holding only recipes: a scene with its window comes into
    // being when a row's function is called. As the list does not change afterwards, an index
    // handed out by the data slot still means the same row in the test.
    static const QList<keep_check::Row> table{
        {"tasks page", "a task of another meeting comes in", [scene] { return scene(false); }},
        {"tasks page, renaming", "a task of another meeting comes in", [scene] { return scene(true); }},
    };
    return table;
}

// The tasks page over two tasks, the first one selected first when `selected`; the change is
// the scene's. The row's own selected look is drawn at once: the part of the picture it covers
// may snap.
struct BarScene {
    motion_check::Scene scene;
    // The first task's row in the page's coordinates. It stays a null rectangle when the page or
    // the row did not appear in time.
    QRect row;
};

// Sets the page up to the moment before the change and leaves the change itself to the caller.
// Each call makes its own fixture, and barMotion() calls it twice for a row of its table: once for
// the rectangle alone, once for the scene that is played.
BarScene barScene(bool selected, const std::function<void(MyTasksView &, const QString &)> &change)
{
    auto f = std::make_shared<PageFixture>();
    f->meeting(QStringLiteral("Sync"), {{QStringLiteral("Send the notes")}, {QStringLiteral("Book the room"), false, {}, 1}});
    f->load();
    MyTasksView &page = f->page();
    const QString id = f->idOf(QStringLiteral("Send the notes"));
    BarScene out;
    // Both waits must succeed before anything below runs, since the row is used further down
    // without another check. On failure the result is empty: no root, no change and a null
    // rectangle.
    if (!QTest::qWaitForWindowExposed(&page) || !QTest::qWaitFor([&] { return page.row(id) != nullptr; }))
        return out;
    // For the case that clears the selection, the task has to be selected before the scene is
    // handed over, so that the change is the clearing alone. The other case starts with nothing
    // selected, and its change is this same click.
    if (selected)
        page.clickRow(id, ListClick::Command);
    TaskRow *row = page.row(id);
    out.row = QRect(row->mapTo(&page, QPoint(0, 0)), row->size());
    out.scene.keep = f;
    out.scene.root = std::shared_ptr<QWidget>(f, f->view.get());
    out.scene.moves = &page;
    MyTasksView *shown = &page;
    // The id and the change are copied into the closure, because the change came in by reference
    // and the scene is played after this function has returned. The page is held by plain pointer;
    // the scene's keep looks after its lifetime.
    out.scene.change = [shown, id, change] { change(*shown, id); };
    return out;
}

const QList<motion_check::Row> &barMotion()
{
    using motion_check::Row;
    const auto row = [](bool selected, const char *trigger, std::function<void(MyTasksView &, const QString &)> change) {
        // A whole scene is built here just to measure the row, and its fixture goes again at the
        // end of the statement. The rectangle is then used for a picture of another fixture, so
        // both must lay the page out alike: same tasks, same window size.
        const QRect snaps = barScene(selected, change).row;
        return Row{"tasks page", trigger, QHAnimation::timingCurve(QHMotion::ease, 0.13), "the selection bar (a fade and a 12-point rise)",
                   QHReducedMotion::Fade, [selected, change] { return barScene(selected, change).scene; }, std::nullopt, {snaps}};
    };
    // Filling the table opens windows, because each row measures its rectangle as it is made. That
    // is why it is a static inside the function: it is filled on the first call, when the
    // application object exists, and not again on the later ones.
    static const QList<Row> table{
        row(false, "a task is selected", [](MyTasksView &page, const QString &id) { page.clickRow(id, ListClick::Command); }),
        row(true, "the selection is cleared", [](MyTasksView &page, const QString &) { page.clearSelection(); }),
    };
    return table;
}

// The page's menu buttons over a task of the user's, the first one selected for the bar's: the
// pointer entering one of them. They are the kit's buttons, so their fill eases in on the kit
// buttons' hover spring like the bar's other buttons beside them.
const QList<motion_check::Row> &menuButtonMotion()
{
    using motion_check::Row;
    using Pick = std::function<QAbstractButton *(MyTasksView &)>;
    // Takes a function that finds the button and not the button itself, since the button belongs
    // to a page that does not exist until the scene is built.
    const auto scene = [](const Pick &pick) {
        auto f = std::make_shared<PageFixture>();
        f->meeting(QStringLiteral("Sync"), {{QStringLiteral("Send the notes")}});
        f->load();
        MyTasksView &page = f->page();
        const QString id = f->idOf(QStringLiteral("Send the notes"));
        motion_check::Scene out;
        if (!QTest::qWaitForWindowExposed(&page) || !QTest::qWaitFor([&] { return page.row(id) != nullptr; }))
            return out;
        // The bar's Assign and Date buttons are looked at with a task selected. The whose-tasks
        // button goes through the same steps, so that the three rows start from the same page.
        page.clickRow(id, ListClick::Command);
        // The bar stands in full before the pointer comes.
        f->clock.advance(std::chrono::seconds(1));
        // Moving the clock can leave events in the queue. They are worked off here, before the
        // button is picked, so that they do not run in the middle of the measured motion.
        QCoreApplication::processEvents();
        QAbstractButton *button = pick(page);
        out.keep = f;
        out.root = std::shared_ptr<QWidget>(f, f->view.get());
        out.moves = button;
        // Stands in for the pointer: the enter event goes directly to the button, wherever the
        // real cursor is. It carries the button's centre three times, in the button's, the
        // window's and the screen's coordinates, as QEnterEvent expects.
        out.change = [button] {
            const QPointF centre = QRectF(button->rect()).center();
            QEnterEvent enter(centre, button->mapTo(button->window(), centre), button->mapToGlobal(centre));
            QCoreApplication::sendEvent(button, &enter);
        };
        return out;
    };
    const auto row = [scene](const char *view, Pick pick) {
        return Row{view, "the pointer enters", QHMotion::spring400(), "the fill", QHReducedMotion::Keep,
                   [scene, pick] { return scene(pick); }};
    };
    // The three functions may return different button classes; Pick turns each result into a
    // QAbstractButton pointer, which is what lets one scene serve them all.
    static const QList<Row> table{
        row("tasks page, whose-tasks button", [](MyTasksView &page) { return page.whoseButton(); }),
        row("selection bar, Assign", [](MyTasksView &page) { return page.selectionBar()->assignButton()->button(); }),
        row("selection bar, Date", [](MyTasksView &page) { return page.selectionBar()->dateButton()->button(); }),
    };
    return table;
}

} // namespace

class tst_MyTasksView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls the slot with the _data ending first and then runs the test once for each row
    // it added. The test gets only an index and looks the row up in the same static list, so the
    // two must go on using the same function.
    void keeping_data() { keep_check::addRows(tasksKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(tasksKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // "Archive All" fades in and out with the header's hover motion.
    void sectionButtonFollowsTheHoverMotion()
    {
        using namespace motion_check;
        const Row row{"task section", "the pointer enters its header", QHMotion::ease150(), "the Archive All button",
                      QHReducedMotion::Keep, [] {
                          // The section stands alone in a small window, without a page or a store.
                          // The header gets its title, a count of 2 and an action that does
                          // nothing, as only the button's appearance is looked at.
                          auto *section = new TaskSectionView(QStringLiteral("today"));
                          section->setHeader(QStringLiteral("Today"), 2, false, [] {});
                          Scene scene;
                          scene.root = window(section, {420, 90});
                          scene.moves = section;
                          // Sets the tracker's state directly in place of moving a pointer over
                          // the header. The motion checked is thus the one that follows from being
                          // hovered, and does not depend on where the cursor stands.
                          scene.change = [section] { section->findChild<QHHoverTracker *>()->setHovered(true); };
                          return scene;
                      }};
        const QString fault = check(row);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The selection bar comes in as the first task is selected and goes as the last one leaves.
    void selectionBarMotion_data() { motion_check::addRows(barMotion()); }
    void selectionBarMotion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(barMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void menuButtonsEaseTheirFill_data() { motion_check::addRows(menuButtonMotion()); }
    void menuButtonsEaseTheirFill()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(menuButtonMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The whose-tasks button is renamed only when its text changes: a refresh of the list (a task
    // ticked off) tells a screen reader nothing about it.
    void whoseButtonNameToldOnlyWhenItChanges()
    {
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("Send the notes")}});
        f.load();
        MyTasksView &page = f.page();
        QTRY_VERIFY(page.row(f.idOf(QStringLiteral("Send the notes"))));
        // Listening starts only after the row is there, so that names given while the page was
        // being built are not counted. The counts add up from here on: the refresh must leave 0,
        // and the one change of text must bring the total to exactly 1.
        test::AccessibilityEvents heard;
        QObject *whose = page.whoseButton();
        page.toggleDone(f.tasks({QStringLiteral("Send the notes")}));
        QTRY_VERIFY(f.settled());
        QCoreApplication::processEvents();
        QCOMPARE(heard.objects(QAccessible::NameChanged).count(whose), 0);
        page.setOnlyMine(false);
        QCOMPARE(page.whoseButton()->text(), QStringLiteral("Everyone’s"));
        QCOMPARE(heard.objects(QAccessible::NameChanged).count(whose), 1);
    }

    void emptyStates()
    {
        PageFixture f;
        // The library's first read waits behind other work on the store's thread: on a busy
        // machine it could otherwise be over before the page is first looked at.
        QSemaphore gate;
        // The semaphore starts at zero, so this job holds the store's thread until the release
        // below. The job uses the semaphore by reference, and so the test waits for the job to end
        // before it goes on.
        auto blocking = f.store->run([&gate](MeetingStore &) { gate.acquire(); });
        MyTasksView &page = f.page();
        QCOMPARE(page.presentation().empty, MyTasksPresentation::Empty::of(MyTasksPresentation::Empty::Kind::loading));
        QVERIFY(qobject_cast<TaskRowsSkeleton *>(page.emptyState()));
        gate.release();
        QCoro::waitFor(blocking);
        f.load();
        QCOMPARE(page.emptyTitle(), QStringLiteral("No tasks yet"));
        page.setMode(Mode::archived);
        QCOMPARE(page.emptyTitle(), QStringLiteral("Nothing archived"));
        page.setMode(Mode::open);

        // Both tasks belong to S1 and none to the user's own voice S0, so the page has tasks but
        // none to show. The button's 2 is the number of these hidden tasks, and pressing it lists
        // both.
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("Theirs"), false, QStringLiteral("S1")},
                                           {QStringLiteral("Also theirs"), false, QStringLiteral("S1")}});
        f.load();
        QTRY_COMPARE(page.emptyTitle(), QStringLiteral("Nothing for you here"));
        QVERIFY(page.hiddenNoteText().isEmpty()); // never beside an empty state
        QCOMPARE(page.whoseTooltip(), QStringLiteral("Yours and the ones nobody took"));
        auto *show = page.emptyState()->findChild<QHButton *>();
        QVERIFY(show);
        QCOMPARE(show->text(), QStringLiteral("Show Everyone’s (2)"));
        show->click();
        QVERIFY(!page.onlyMine());
        QCOMPARE(page.whoseButton()->text(), QStringLiteral("Everyone’s"));
        QCOMPARE(page.whoseTooltip(), QStringLiteral("Everyone’s tasks"));
        QCOMPARE(f.shown(), QStringLiteral("added-today: Theirs Also theirs"));

        page.setQuery(QStringLiteral("nothing like it"));
        QCOMPARE(page.emptyTitle(), QStringLiteral("No tasks match your search."));
        // The list kit's no-results card, as the other list pages show it.
        auto *noResults = page.emptyState()->findChild<ListNoResults *>();
        QVERIFY(noResults);
        QCOMPARE(noResults->message(), QStringLiteral("No tasks match your search."));
    }

    // "Show Everyone’s" pressed from the keyboard, in the empty state or in the hidden-tasks note,
    // goes away with what held it: the keyboard goes on to the list, where Down selects a task.
    void showEveryoneFromTheKeyboardLeavesItOnTheList_data()
    {
        QTest::addColumn<bool>("mineToo");
        QTest::newRow("the hidden-tasks note") << true;
        QTest::newRow("the empty state") << false;
    }
    void showEveryoneFromTheKeyboardLeavesItOnTheList()
    {
        QFETCH(bool, mineToo);
        PageFixture f;
        std::vector<PageTask> tasks{{QStringLiteral("Theirs"), false, QStringLiteral("S1")}};
        // One extra task decides where the button is. With a task of the user's the list is not
        // empty, and the button sits in the note about the 1 hidden task; without it the page is
        // empty, and the button sits in the empty state.
        if (mineToo)
            tasks.insert(tasks.begin(), PageTask{QStringLiteral("Mine"), false, QStringLiteral("S0")});
        f.meeting(QStringLiteral("Sync"), tasks);
        f.load();
        MyTasksView &page = f.page();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QAbstractButton *show = nullptr;
        if (mineToo) {
            QTRY_COMPARE(page.hiddenNoteText(), QStringLiteral("1 task for others is hidden."));
            show = page.showEveryoneButton();
        } else {
            QTRY_COMPARE(page.emptyTitle(), QStringLiteral("Nothing for you here"));
            show = page.emptyState()->findChild<QHButton *>();
        }
        QVERIFY(show);
        show->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), show);
        // Space goes through the button's own key handling, which a call to click() would pass by.
        // The focus is compared right after it without waiting, so the page has to hand the
        // keyboard on while it handles the press.
        QTest::keyClick(show, Qt::Key_Space);
        QVERIFY(!page.onlyMine());
        QCOMPARE(QApplication::focusWidget(), page.list());
        QTest::keyClick(page.list(), Qt::Key_Down);
        QCOMPARE(page.selection().ids.size(), 1);
    }

    // A button pressed from the keyboard that goes with what it did (a section's "Archive All",
    // the selection bar's once the selection is gone) leaves the keyboard on the list.
    void buttonsThatGoLeaveTheKeyboardOnTheList_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("Archive All") << QStringLiteral("section");
        QTest::newRow("Archive 1") << QStringLiteral("archive");
        QTest::newRow("Delete 1") << QStringLiteral("delete");
        QTest::newRow("clear the selection") << QStringLiteral("clear");
    }
    void buttonsThatGoLeaveTheKeyboardOnTheList()
    {
        QFETCH(QString, which);
        PageFixture f;
        // The 10 puts the second task into a section of its own. Archiving the first section
        // whole, or archiving or deleting the one selected task, therefore still leaves a task for
        // the Down key to select at the end.
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("Today's")}, {QStringLiteral("Older"), false, {}, 10}});
        f.load();
        MyTasksView &page = f.page();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QTRY_COMPARE(page.sections().size(), 2);
        QAbstractButton *button = nullptr;
        if (which == QLatin1String("section")) {
            button = page.sections().front()->archiveAllButton();
        } else {
            page.clickRow(f.idOf(QStringLiteral("Today's")), ListClick::Plain);
            TaskSelectionBar *bar = page.selectionBar();
            // The casts give the three branches one common type, which the conditional operator
            // needs when the buttons' classes differ.
            button = which == QLatin1String("archive") ? static_cast<QAbstractButton *>(bar->archiveButton())
                   : which == QLatin1String("delete")  ? static_cast<QAbstractButton *>(bar->deleteButton())
                                                       : static_cast<QAbstractButton *>(bar->clearButton());
        }
        button->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(page.selection().ids.isEmpty());
        QCOMPARE(QApplication::focusWidget(), page.list());
        // And it stays there once the bar has faded out and the section's view is gone.
        f.clock.advance(std::chrono::seconds(1));
        // processEvents() does not carry out deferred deletions, so they are asked for by name.
        // Without this a section view given to deleteLater() could still be alive, and the focus
        // check below would not show what happens when it goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!page.selectionBar()->isVisible());
        QCOMPARE(QApplication::focusWidget(), page.list());
        QTest::keyClick(page.list(), Qt::Key_Down);
        QCOMPARE(page.selection().ids.size(), 1);
    }

    void hiddenNoteAndWhoseMenu()
    {
        PageFixture f;
        // One task of each kind: the user's own, nobody's and another's. The page starts with the
        // first two, which leaves 1 hidden, and choosing the second menu item brings the list to
        // all three and takes the note away.
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("Mine"), false, QStringLiteral("S0")},
                                           {QStringLiteral("Nobody's")},
                                           {QStringLiteral("Theirs"), false, QStringLiteral("S1")}});
        f.load();
        MyTasksView &page = f.page();
        QTRY_COMPARE(f.shown(), QStringLiteral("added-today: Mine Nobody's"));
        QCOMPARE(page.hiddenNoteText(), QStringLiteral("1 task for others is hidden."));
        const QList<QHMenuItem> whose = page.whoseItems();
        QCOMPARE(whose.size(), 2);
        QVERIFY(std::get<QHMenuItem::Choice>(whose[0].row).isSelected);
        std::get<QHMenuItem::Choice>(whose[1].row).perform();
        QCOMPARE(f.shown(), QStringLiteral("added-today: Mine Nobody's Theirs"));
        QVERIFY(page.hiddenNoteText().isEmpty());
    }

    // Done tasks the page met already done sink to the end; one ticked here keeps its place.
    void doneBeforeKeepsTickedTasksInPlace()
    {
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("Done already"), true}, {QStringLiteral("Open one")}});
        f.load();
        MyTasksView &page = f.page();
        QCOMPARE(f.shown(), QStringLiteral("added-today: Open one Done already"));
        // A gap is given as the index of the row it stands above. With "Open one" at 0 and "Done
        // already" at 1, the list {1} means a gap between them.
        QCOMPARE(page.sections().front()->gaps(), (QList<int>{1}));
        // The gap: 12 points between the rows' usual 4-point spacing on each side.
        const QList<TaskRow *> rows = page.sections().front()->rows();
        QTRY_COMPARE(rows[1]->y() - (rows[0]->y() + rows[0]->height()), 20);

        // Now both tasks are done, yet the order stays. It is compared twice, right after the tick
        // and again once the save has settled, because the stored task coming back must not move
        // the row either.
        page.toggleDone(f.tasks({QStringLiteral("Open one")}));
        QCOMPARE(f.shown(), QStringLiteral("added-today: Open one Done already"));
        QVERIFY(page.row(f.idOf(QStringLiteral("Open one")))->task().isDone);
        QTRY_VERIFY(f.settled());
        QCOMPARE(f.shown(), QStringLiteral("added-today: Open one Done already"));
        // Unticked here, the task keeps its place at the end too.
        page.toggleDone(f.tasks({QStringLiteral("Done already")}));
        QTRY_VERIFY(f.settled());
        QCOMPARE(f.shown(), QStringLiteral("added-today: Open one Done already"));
        page.toggleDone(f.tasks({QStringLiteral("Done already")}));
        QTRY_VERIFY(f.settled());

        // A task that first reaches the index already done joins the end at once.
        f.meeting(QStringLiteral("Later"), {{QStringLiteral("Arrived done"), true}, {QStringLiteral("Arrived open")}});
        f.load();
        QTRY_COMPARE(page.presentation().taskIDs().size(), 4);
        const QStringList order = page.presentation().taskIDs();
        // Compared as sets because only the two places at the end matter here, not which of the
        // two done tasks comes first.
        QCOMPARE((QSet<QString>{order[2], order[3]}), (QSet<QString>{f.idOf(QStringLiteral("Done already")), f.idOf(QStringLiteral("Arrived done"))}));
        page.toggleDone(f.tasks({QStringLiteral("Arrived done")}));
        page.toggleDone(f.tasks({QStringLiteral("Arrived done")}));
        QTRY_VERIFY(f.settled());

        // Going to another mode and back makes the page take stock again. By now "Open one", "Done
        // already" and "Arrived done" are done, so doneBefore holds 3, including the one ticked
        // here. "Arrived open" stands alone at index 0, which puts the gap above index 1.
        page.setMode(Mode::byDue);
        page.setMode(Mode::open);
        QCOMPARE(page.sections().front()->gaps(), (QList<int>{1})); // the open one above, a gap
        QCOMPARE(page.doneBefore().size(), 3);
        QCOMPARE(f.stack.undoText(), QStringLiteral("Mark as Done"));
    }

    void deleteWithToastUndo()
    {
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("One")}, {QStringLiteral("Two")}, {QStringLiteral("Three")}});
        f.load();
        MyTasksView &page = f.page();
        page.clickRow(f.idOf(QStringLiteral("One")), ListClick::Plain);
        // Two tasks are deleted though only one is selected: the page acts on the list it is
        // given, and the deleted task leaves the selection as well.
        page.deleteTasks(f.tasks({QStringLiteral("One"), QStringLiteral("Two")}));
        QVERIFY(page.selection().ids.isEmpty());
        QCOMPARE(f.shown(), QStringLiteral("added-today: Three"));
        QVERIFY(f.toasts.current() && f.toasts.current()->undo);
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Deleted 2 tasks."));
        QVERIFY(!f.toasts.current()->undo->takesCommandZ);
        QCOMPARE(f.stack.undoText(), QStringLiteral("Delete Tasks"));
        QTRY_VERIFY(f.settled());
        // Undoing from the toast also takes the entry off the undo stack, hence the count of 0.
        // Otherwise the same deletion could be undone a second time from there. The settled()
        // before it lets the deletion reach the store first.
        f.toasts.undo();
        QCOMPARE(f.stack.count(), 0);
        QTRY_COMPARE(page.presentation().taskIDs().size(), 3);

        // Nothing given, nothing done.
        page.deleteTasks({});
        // With empty lists neither call may raise a toast. The earlier toast went with its undo,
        // so one found here would come from these two calls.
        page.setArchived({}, true);
        QVERIFY(!f.toasts.current());
    }

    void archiveThroughTheMenuUndoAndRedo()
    {
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("One")}, {QStringLiteral("Two")}});
        f.load();
        MyTasksView &page = f.page();
        page.setArchived(f.tasks({QStringLiteral("One")}), true);
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Archived 1 task."));
        QCOMPARE(f.shown(), QStringLiteral("added-today: Two"));
        QTRY_VERIFY(f.settled());
        // Each step waits for the store to settle before the next, so that an undo or redo does
        // not overlap the save before it. After the undo the list is waited for, while after the
        // redo it is compared at once.
        f.stack.undo();
        QTRY_COMPARE(f.shown(), QStringLiteral("added-today: One Two"));
        QTRY_VERIFY(f.settled());
        f.stack.redo();
        QCOMPARE(f.shown(), QStringLiteral("added-today: Two"));
        QCOMPARE(f.stack.undoText(), QStringLiteral("Archive Tasks"));
        QTRY_VERIFY(f.settled());
        page.setMode(Mode::archived);
        QCOMPARE(f.shown(), QStringLiteral("added-today: One"));
        QCOMPARE(page.sections().front()->archiveAllButton()->text(), QStringLiteral("Restore All"));
    }

    // A task being renamed takes the window's new look: left in the light look's ink its text
    // would stand near black on the dark page.
    void aRenamedTaskFollowsTheWindowsLook()
    {
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("Stored text")}});
        f.load();
        MyTasksView &page = f.page();
        AppAppearanceAnchor anchor(&page);
        TaskRow *row = page.row(f.idOf(QStringLiteral("Stored text")));
        row->title()->onClick(Qt::NoModifier);
        QVERIFY(row->isRenaming());
        // Reads the palette anew on each call, so the same check serves before and after the
        // change of look. The field stays open throughout: the new ink must reach a rename already
        // under way, not just the next one.
        const auto ink = [row] { return row->renameField()->palette().color(QPalette::Text); };
        QCOMPARE(ink(), QHColor::foreground.resolve(QHAppearance::light));
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(ink(), QHColor::foreground.resolve(QHAppearance::dark));
        QCOMPARE(row->renameField()->palette().color(QPalette::PlaceholderText),
                 QHColor::foregroundTertiary.resolve(QHAppearance::dark));
    }

    // A write that fails shows the stored text again and says so.
    void failedSaveShowsWhatIsStored()
    {
        PageFixture f;
        const QUuid meeting = f.meeting(QStringLiteral("Sync"), {{QStringLiteral("Stored text")}});
        f.load();
        // Done after loading and before the rename, so the page has the task as usual and only the
        // write fails.
        f.store->markReadOnly(meeting);
        MyTasksView &page = f.page();
        const QString id = f.idOf(QStringLiteral("Stored text"));
        TaskRow *row = page.row(id);
        row->title()->onClick(Qt::NoModifier);
        QCOMPARE(page.editingID(), id);
        QVERIFY(row->isRenaming());
        row->renameField()->setPlainText(QStringLiteral("New text"));
        // The save waits behind a gate until the page's own answer has been looked at (see
        // dateMenuAndOpening).
        QSemaphore gate;
        // A failed QCOMPARE returns from the test on the spot. Without this guard the store's
        // thread would then stay blocked on the semaphore. On the normal way out it releases a
        // second time, which only leaves an unused permit.
        const auto unblock = qScopeGuard([&gate] { gate.release(); });
        auto blocking = f.store->run([&gate](MeetingStore &) { gate.acquire(); });
        row->commitRename();
        // The page shows the new text before the store has answered. Once the gate opens and the
        // write fails, the same row must go back to "Stored text", with the error toast, and the
        // rename must be over.
        QCOMPARE(page.row(id)->task().text, QStringLiteral("New text"));
        gate.release();
        QCoro::waitFor(blocking);
        QTRY_VERIFY(f.toasts.current().has_value());
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Couldn’t save the change to the task."));
        QCOMPARE(f.toasts.current()->kind, ToastCenter::Toast::Kind::error);
        QCOMPARE(page.row(id)->task().text, QStringLiteral("Stored text"));
        QVERIFY(!page.editingID());
    }

    void selectionByClicksAndKeys()
    {
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("A")}, {QStringLiteral("B"), false, {}, 1}, {QStringLiteral("C"), false, {}, 2},
                                           {QStringLiteral("D"), false, {}, 3}, {QStringLiteral("E"), false, {}, 4}});
        f.load();
        MyTasksView &page = f.page();
        // Nothing selected: neither the bar nor its shadow stands on the page.
        const auto shadows = page.findChildren<QHShadowBackdrop *>();
        QVERIFY(std::none_of(shadows.begin(), shadows.end(), [](QHShadowBackdrop *b) { return b->isVisible(); }));
        const auto id = [&](const char *t) { return f.idOf(QString::fromLatin1(t)); };
        const auto selected = [&] {
            QStringList out;
            for (const auto &t : page.selectedTasks())
                out << t.text;
            return out.join(u' ');
        };
        // The command clicks select A, E and B, with B last. The shift click on D then takes the
        // range from B to D and drops what lay outside it, so A and E are gone and 3 remain.
        page.clickRow(id("A"), ListClick::Command);
        page.clickRow(id("E"), ListClick::Command);
        page.clickRow(id("B"), ListClick::Command);
        page.clickRow(id("D"), ListClick::Shift);
        QCOMPARE(selected(), QStringLiteral("B C D"));
        QVERIFY(page.showsSelectionBar() && page.selectionBar()->isVisible());
        QCOMPARE(page.selectionBar()->countText(), QStringLiteral("3 selected"));

        QWidget *list = page.list();
        // Ctrl+A turns the selection round here. Of the five tasks B, C and D are selected, so the
        // first press gives A and E, and the second gives B, C and D back.
        key(list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selected(), QStringLiteral("A E"));
        key(list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selected(), QStringLiteral("B C D"));

        // A plain click leaves just the clicked task selected, and a plain click on the only
        // selected task clears the selection. J moves on from C to D in between.
        page.clickRow(id("C"), ListClick::Plain);
        QCOMPARE(selected(), QStringLiteral("C"));
        key(list, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
        QCOMPARE(selected(), QStringLiteral("D"));
        page.clickRow(id("D"), ListClick::Plain);
        QCOMPARE(selected(), QString());
        QVERIFY(!page.showsSelectionBar());

        // The Delete key keeps the next task below selected.
        page.clickRow(id("B"), ListClick::Plain);
        page.clickRow(id("C"), ListClick::Shift);
        // Deletes B and C, and the selection passes to D, the next one below. Archiving D with "e"
        // further down is different: E still stands below it, but nothing is selected afterwards.
        key(list, Qt::Key_Delete);
        QCOMPARE(selected(), QStringLiteral("D"));

        // "e" archives in Open, not while renaming or with a modifier.
        key(list, Qt::Key_E, Qt::ShiftModifier, QStringLiteral("E"));
        QCOMPARE(selected(), QStringLiteral("D"));
        page.setEditing(id("A"), true);
        key(list, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
        QCOMPARE(selected(), QStringLiteral("D"));
        page.setEditing(id("A"), false);
        key(list, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
        QCOMPARE(selected(), QString());
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Archived 1 task."));

        // A search hides selected tasks: they leave the selection.
        page.clickRow(id("A"), ListClick::Command);
        page.clickRow(id("E"), ListClick::Command);
        // Only A and E are left in the list by now. The search matches E alone, so A leaves the
        // selection and the bar's count falls from 2 to 1. Changing the mode then empties the
        // selection altogether.
        page.setQuery(QStringLiteral("e"));
        QCOMPARE(selected(), QStringLiteral("E"));
        QCOMPARE(page.selectionBar()->countText(), QStringLiteral("1 selected"));
        page.setMode(Mode::byDue);
        QVERIFY(page.selection().ids.isEmpty());
    }

    // A search that drops the last selected task leaves another selected far up the list: the list
    // follows the selection to it, as it does for a click or a key.
    void aSearchThatTrimsTheSelectionShowsWhatStaysSelected()
    {
        PageFixture f;
        std::vector<PageTask> tasks;
        // Makes "keep 00" to "keep 13", padded to two digits, with "drop" after them. The last
        // argument grows by one each time and gives the tasks their order. Together with the low
        // window this keeps "keep 01" and "drop" from being in view at once, which the test checks
        // before it searches.
        for (int i = 0; i < 14; ++i)
            tasks.push_back({QStringLiteral("keep %1").arg(i, 2, 10, QLatin1Char('0')), false, {}, i});
        tasks.push_back({QStringLiteral("drop"), false, {}, 14});
        f.meeting(QStringLiteral("Sync"), tasks);
        f.load();
        MyTasksView &page = f.page();
        page.resize(1000, 400);
        const auto shownInView = [&](const char *text) {
            QCoreApplication::processEvents(); // the rows' places are laid out
            TaskRow *row = page.row(f.idOf(QString::fromLatin1(text)));
            if (!row || !row->isVisible())
                return false;
            QWidget *viewport = page.scrollArea()->viewport();
            // The row's rectangle in the viewport's coordinates. A row counts as in view when any
            // part of it overlaps the viewport, so one cut off at the edge passes too.
            const QRect at(row->mapTo(viewport, QPoint(0, 0)), row->size());
            return viewport->rect().intersects(at);
        };
        QTRY_VERIFY(shownInView("keep 01"));
        page.clickRow(f.idOf(QStringLiteral("keep 01")), ListClick::Command);
        page.clickRow(f.idOf(QStringLiteral("drop")), ListClick::Command);
        QTRY_VERIFY(shownInView("drop") && !shownInView("keep 01"));
        page.setQuery(QStringLiteral("keep"));
        QCOMPARE(page.selectedTasks().size(), size_t(1));
        QTRY_VERIFY(shownInView("keep 01"));
    }

    void editingBindingHoldsOneTask()
    {
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("First")}, {QStringLiteral("Second")}});
        f.load();
        MyTasksView &page = f.page();
        const QString first = f.idOf(QStringLiteral("First"));
        const QString second = f.idOf(QStringLiteral("Second"));
        page.setEditing(first, true);
        page.setEditing(second, true);
        // The first row ends its rename after the second has taken over. Such a late end may clear
        // only its own id: if it cleared whatever is being edited, the second task's rename would
        // stop here.
        page.setEditing(first, false);
        QCOMPARE(page.editingID(), second);
        QVERIFY(page.row(second)->isRenaming() && !page.row(first)->isRenaming());
    }

    // A click on another task's text, while one is being renamed, starts on that task and keeps
    // what was typed into the first.
    void startingAnotherRenameKeepsTheFirst()
    {
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("First")}, {QStringLiteral("Second")}});
        f.load();
        MyTasksView &page = f.page();
        const QString first = f.idOf(QStringLiteral("First"));
        const QString second = f.idOf(QStringLiteral("Second"));
        page.row(first)->title()->onClick(Qt::NoModifier);
        page.row(first)->renameField()->setPlainText(QStringLiteral("First, renamed"));
        // No commit is called for the first row: starting the second rename has to save the typed
        // text by itself. The editing id moves at once, while the first row's text is waited for.
        page.row(second)->title()->onClick(Qt::NoModifier);
        QCOMPARE(page.editingID(), second);
        QTRY_COMPARE(page.row(first)->task().text, QStringLiteral("First, renamed"));
        QVERIFY(page.row(second)->isRenaming() && !page.row(first)->isRenaming());
    }

    void assignMenuAndAssignToMe()
    {
        PageFixture f;
        f.meeting(QStringLiteral("With me"), {{QStringLiteral("Here")}});
        // The last argument makes a meeting without voices, so its task has nobody to be assigned
        // to. That is what sets the two menus and the results of assignToMe() apart below.
        f.meeting(QStringLiteral("Without voices"), {{QStringLiteral("There")}}, false);
        f.load();
        MyTasksView &page = f.page();
        QTRY_VERIFY(!f.model.digests().isEmpty());
        const auto ids = [](const QList<QHMenuItem> &items) {
            QStringList out;
            for (const auto &item : items)
                out << item.id();
            return out;
        };
        const auto one = page.assignItems(f.tasks({QStringLiteral("Here")}));
        QCOMPARE(ids(one).size(), 4); // header, two voices, nobody
        QVERIFY(ids(one).contains(QStringLiteral("voice-S0")) && ids(one).last() == QStringLiteral("nobody"));
        const auto both = page.assignItems(f.tasks({QStringLiteral("Here"), QStringLiteral("There")}));
        // For tasks of two meetings the menu offers no single voices: after the header, which
        // mid(1) skips, come only "me" and "nobody".
        QCOMPARE(ids(both).mid(1), (QStringList{"me", "nobody"}));

        page.assignToMe(f.tasks({QStringLiteral("Here"), QStringLiteral("There")}));
        QCOMPARE(f.tasks({QStringLiteral("Here")}).front().ownerToken, QStringLiteral("S0"));
        QVERIFY(!f.tasks({QStringLiteral("There")}).front().ownerToken);
        QVERIFY(!f.toasts.current()); // the meeting without voices keeps its owner, without a message
        // One call makes one undo entry, though it was given two tasks and changed only one of
        // them.
        QCOMPARE(f.stack.count(), 1);
        QCOMPARE(f.stack.undoText(), QStringLiteral("Assign Task"));
        QTRY_VERIFY(f.settled());
        // Back to the inferred owner, which the library knows once the change is saved.
        f.stack.undo();
        QTRY_VERIFY(!f.tasks({QStringLiteral("Here")}).front().ownerSetByUser);
    }

    void dateMenuAndOpening()
    {
        PageFixture f;
        f.meeting(QStringLiteral("Sync"), {{QStringLiteral("One")}});
        f.load();
        MyTasksView &page = f.page();
        const auto items = page.dateItems(f.tasks({QStringLiteral("One")}));
        QStringList ids;
        for (const auto &item : items)
            ids << item.id();
        QCOMPARE(ids, (QStringList{"header.Date", "today", "tomorrow", "next-week", "divider.none", "none"}));
        // The save waits behind a gate on the store's thread, so that the page's own answer is
        // what is looked at: on the test display the event loop turned before the check, and
        // the stored task that then replaced it reads its day from the task.
        QSemaphore gate;
        const auto unblock = qScopeGuard([&gate] { gate.release(); });
        auto blocking = f.store->run([&gate](MeetingStore &) { gate.acquire(); });
        // Index 5 is the "none" item in the order just checked: header, today, tomorrow, next
        // week, divider, none. Choosing it leaves the task without a day but marked as set by the
        // user, which tells it apart from a task whose date was never touched.
        std::get<QHMenuItem::Action>(items[5].row).perform();
        const auto task = f.tasks({QStringLiteral("One")}).front();
        QVERIFY(task.dueSetByUser && !task.dueDay);
        QCOMPARE(f.stack.undoText(), QStringLiteral("Set Date"));
        gate.release();
        QCoro::waitFor(blocking);
        QTRY_VERIFY(f.settled());
        QVERIFY(!f.tasks({QStringLiteral("One")}).front().dueDay);

        // Without a second argument the page asks for the meeting's Tasks tab. With one it asks
        // for no tab and passes the id on, so that the place in the meeting decides.
        page.open(task, std::nullopt);
        page.open(task, QStringLiteral("m10000"));
        QCOMPARE(f.opened.size(), 2);
        QCOMPARE(std::get<1>(f.opened[0]), std::optional<MeetingPageTab>(MeetingPageTab::Tasks));
        QCOMPARE(std::get<1>(f.opened[1]), std::optional<MeetingPageTab>());
        QCOMPARE(std::get<2>(f.opened[1]), std::optional<QString>(QStringLiteral("m10000")));
    }

    void refreshesOnlyWhileShown()
    {
        PageFixture f;
        MyTasksView &page = f.page();
        QTRY_VERIFY(f.model.isRefreshing());
        page.hide();
        QVERIFY(!f.model.isRefreshing());
        page.show();
        QTRY_VERIFY(f.model.isRefreshing());
        // Destroys the view while the model lives on in the fixture, so the refreshing must end
        // with the page and not only when it is hidden. The page reference is dead from here on
        // and must not be used again.
        f.view.reset();
        QVERIFY(!f.model.isRefreshing());
    }
};

// Supplies main(), which creates the application and runs the private slots. The moc file is
// included after it because the class is declared in this source file and not in a header, and the
// generated code needs the full class above it.
QTEST_MAIN(tst_MyTasksView)
#include "tst_MyTasksView.moc"
