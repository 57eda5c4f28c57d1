/*
 * Drives a MeetingTasksTab over a working MeetingsLibrary that holds one meeting. Fixture turns
 * short specs into stored user tasks, indexes them and builds the tab on first use; tests then
 * press its buttons or call its rows' callbacks. They compare shown(), what the tab lists, with
 * stored(), what the library holds. A change shows in the rows before its save has ended, so tests
 * call settle() before they judge the saved result. The tab and the tests share one toast centre,
 * undo stack and clock, which lets undo by toast and undo by stack be checked against each other.
 * Two tables of scenes pass the same tab to the motion and keeping checks.
 */
#include "../../../meetings/library/LibraryFixture.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"

#include "meetings/library/MeetingsLibrary.h"
#include "meetings/records/MeetingEdits.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/kit/MeetingSkeletons.h"
#include "ui/meetings/tasks/MeetingTasksTab.h"
#include "ui/meetings/tasks/TaskRow.h"
#include "ui/meetings/tasks/TaskViewKit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;
using library::TaskItem;
using namespace Qt::StringLiterals;

namespace {

// A user task of the fixture meeting: text, then flags in a small notation: "x" done, "a"
// archived, "s" with a source line, "d" due the day after the clock's today.
struct Spec {
    QString text;
    // Flags combine in any order, since each is looked for by itself: "ax" is a task both archived
    // and done.
    QString flags;
};

struct Fixture : LibraryFixture {
    MeetingsLibrary model{*store, *people, clock, QStringLiteral("Ada")};
    ToastCenter toasts{clock};
    QUndoStack stack;
    QUuid meeting;
    QStringList shownLines;
    int myTasksOpened = 0;
    // Declared last so that it is destroyed first, while the model, toasts and stack it points at
    // still exist.
    std::unique_ptr<MeetingTasksTab> tab;

    explicit Fixture(const std::vector<Spec> &specs, bool load = true)
    {
        MeetingEdits edits;
        int i = 0;
        for (const Spec &spec : specs) {
            // Creation times start an hour before the clock's now and rise by one second a task:
            // the third gets now - 3598 s. The times therefore differ and follow the order of the
            // specs, which is the order the tests expect in the rows.
            MeetingUserTask task = *MeetingUserTask::make(spec.text, clock.wallNow().addSecs(-3600 + i++));
            task.done = spec.flags.contains(u'x');
            if (spec.flags.contains(u'a'))
                task.archivedAt = clock.wallNow();
            if (spec.flags.contains(u's'))
                task.source = QStringLiteral("line-7");
            // Today is taken in the system's time zone before the day is added. With a clock at
            // 23:30 UTC on 4 May and a zone one hour ahead, today is already 5 May and the task
            // falls due on 6 May.
            if (spec.flags.contains(u'd'))
                task.dueDay = clock.wallNow().toTimeZone(QTimeZone::systemTimeZone()).date().addDays(1).toString(Qt::ISODate);
            edits.userTasks.push_back(task);
        }
        MeetingRecord record = readyRecord(QStringLiteral("Weekly sync"), json::toReferenceSeconds(clock.wallNow().addDays(-1)));
        meeting = addMeeting(record, transcriptJson({{"S0", "hello"}, {"S1", "hi"}}), {}, edits.toJson());
        // Without this step the meeting is stored but not indexed, the state the placeholder test
        // starts from.
        if (load) {
            // Connected before refresh() starts, so that a signal sent while the task is awaited
            // still counts.
            QSignalSpy indexed(&model, &MeetingsLibrary::indexingFinished);
            QCoro::waitFor(model.refresh());
            QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, 10000);
        }
    }

    // The tab is built on the first call and returned by later ones, so withStack has an effect on
    // the first call alone. row() and shown() use the tab directly and need this to have run.
    MeetingTasksTab &view(bool withStack = true)
    {
        if (!tab) {
            MeetingTasksServices services;
            services.library = &model;
            services.toasts = &toasts;
            services.undoStack = withStack ? &stack : nullptr;
            services.clock = &clock;
            services.openMyTasks = [this] { ++myTasksOpened; };
            tab = std::make_unique<MeetingTasksTab>(meeting, [this](const QString &line) { shownLines << line; }, services);
            tab->resize(800, 600);
            tab->show();
        }
        return *tab;
    }

    // Asks whether saves are waiting, without waiting itself; settle() below is the one that runs
    // until the pending writes are done.
    bool settled() const { return model.pendingTasks().isEmpty(); }
    void settle() { QCoro::waitFor(model.pendingWrites()); }

    // The first task with this text, archived ones included, or a default TaskItem if there is
    // none. Texts in one fixture should therefore differ.
    TaskItem task(const QString &text) const
    {
        for (const TaskItem &t : model.tasks(meeting))
            if (t.text == text)
                return t;
        return {};
    }
    // Looks the text up in the library first and then asks the tab for that identity. The result
    // can be null, as for a task the current list leaves out, and the scenes below wait on that.
    TaskRow *row(const QString &text) const { return tab->row(task(text).identity()); }
    // The rows shown, each as its text with "✓" when done.
    QString shown() const
    {
        QStringList out;
        for (TaskRow *r : tab->rows())
            out << r->task().text + (r->task().isDone ? QStringLiteral("✓") : QString());
        return out.join(u' ');
    }
    // Lists open and archived tasks alike in the library's order, with the tick before the archive
    // mark: a done and archived "Two" reads "Two✓(a)".
    QString stored() const
    {
        QStringList out;
        for (const TaskItem &t : model.tasks(meeting))
            out << t.text + (t.isDone ? QStringLiteral("✓") : QString()) + (t.isArchived ? QStringLiteral("(a)") : QString());
        return out.join(u' ');
    }
};

// Sends the press straight to the widget and returns once it is handled, so it needs neither
// keyboard focus nor an active window.
void key(QWidget *target, Qt::Key k, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

// Delivers the event alone, without moving the real focus. The reason is the point of it: the new
// task's row treats a click elsewhere differently from another window coming forward.
void loseFocus(QWidget *target, Qt::FocusReason reason = Qt::MouseFocusReason)
{
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(target, &out);
}

// Asks whether the widget would show if its window did, so the answer does not depend on the
// window being on screen. A null widget counts as not visible, which lets tests pass controls that
// may not exist.
bool visible(QWidget *w)
{
    return w && w->isVisibleTo(w->window());
}

// A meeting's Tasks tab over an open and an archived task, showing the archived one first when
// `archived`; the change presses the footer's switch. The heading, the header's links and the
// footer's own text change at once (texts replaced): the parts of the picture they cover may
// snap; the list between them cross-fades.
struct SwitchScene {
    motion_check::Scene scene;
    QList<QRect> snaps;
};

SwitchScene switchScene(bool archived)
{
    auto f = std::make_shared<Fixture>(std::vector<Spec>{{QStringLiteral("Send the notes"), {}}, {QStringLiteral("Kept"), QStringLiteral("a")}});
    MeetingTasksTab &tab = f->view();
    SwitchScene out;
    // If the window is not exposed or the row does not come up in time, the scene goes back empty,
    // with no root and no change to run.
    if (!QTest::qWaitForWindowExposed(&tab) || !QTest::qWaitFor([&] { return f->row(QStringLiteral("Send the notes")) != nullptr; }))
        return out;
    // For the way back, the tab is switched before the scene is handed over, so that the change
    // itself starts from the archived list.
    if (archived) {
        tab.toggleArchived();
        (void)QTest::qWaitFor([&] { return f->row(QStringLiteral("Kept")) != nullptr; });
    }
    // The footer stands lower while the "Add a Task" area is shown (the open tasks) and moves at
    // once to where the other list ends.
    QWidget *header = tab.heading()->parentWidget();
    QWidget *footer = tab.archivedButton()->parentWidget();
    // The area's height plus the column's gap of 8, which is how far the footer moves. If the area
    // is 32 high, that is 40: the footer's rectangle is stretched 40 upwards when the area is
    // about to go and 40 downwards when it is about to come back, so it covers the footer both
    // before and after the switch.
    const int addArea = tab.addButton()->parentWidget()->height() + 8;
    out.snaps = {header->geometry(), footer->geometry().adjusted(0, archived ? 0 : -addArea, 0, archived ? addArea : 0)};
    out.scene.keep = f;
    // Points at the tab but shares ownership of the fixture, so the tab is not deleted by itself
    // and holding the root keeps the library, toasts and stack alive too.
    out.scene.root = std::shared_ptr<QWidget>(f, f->tab.get());
    out.scene.moves = &tab;
    // A plain pointer is enough for the callback, since the scene that carries it also keeps the
    // fixture.
    MeetingTasksTab *shown = &tab;
    out.scene.change = [shown] { shown->archivedButton()->click(); };
    return out;
}

// The table is a local static, built on the first call and not at program start, because filling
// it creates widgets and those need the application object.
const QList<motion_check::Row> &switchRows()
{
    using motion_check::Row;
    const auto row = [](bool archived, const char *trigger) {
        // Each row builds the scene twice: once here, to measure the rectangles that may snap, and
        // again through the lambda when the check asks for a scene. Both use the same specs and
        // the same size, so the measured rectangles fit the later one.
        return Row{"meeting tasks tab", trigger, QHAnimation::spring(0.07905, 1), "the listed tasks (a cross-fade)", QHReducedMotion::Fade,
                   [archived] { return switchScene(archived).scene; }, QHAnimation::timingCurve(QHMotion::easeOut, 0.12),
                   switchScene(archived).snaps};
    };
    static const QList<Row> table{
        row(false, "Show Archived is pressed"),
        row(true, "Back to Tasks is pressed"),
    };
    return table;
}

// A meeting's Tasks tab, a task's row held while another task is added to the meeting: its
// checkbox pressed and focused, and the wording selected while it is renamed.
const QList<keep_check::Row> &tabKeeping()
{
    const auto scene = [](bool renaming) {
        auto f = std::make_shared<Fixture>(std::vector<Spec>{{QStringLiteral("Send the notes"), {}}, {QStringLiteral("Ship it"), {}}});
        MeetingTasksTab &tab = f->view();
        keep_check::Scene scene;
        scene.keep = f;
        const bool shown = QTest::qWaitForWindowExposed(&tab) && QTest::qWaitFor([&] { return f->row(QStringLiteral("Ship it")) != nullptr; });
        // The root stays null if the tab did not come up in time. Otherwise it shares ownership of
        // the fixture, as in switchScene().
        scene.root = shown ? std::shared_ptr<QWidget>(f, f->tab.get()) : nullptr;
        TaskRow *row = f->row(QStringLiteral("Ship it"));
        if (!row)
            return scene;
        if (renaming) {
            // The row is put into rename mode before its field is taken, as the field is what the
            // check selects text in.
            tab.setEditing(row->task().identity(), true);
            scene.selectable = row->renameField();
        } else {
            scene.pressed = row->checkbox();
            scene.focused = row->checkbox();
        }
        Fixture *fixture = f.get();
        // Waits for the save and then for the new row to appear, so that what was held is looked
        // at after the list has changed. The plain pointer stays valid because the scene keeps the
        // fixture.
        scene.publish = [fixture] {
            QCoro::waitFor(fixture->model.addTask(QStringLiteral("Book the room"), fixture->meeting));
            (void)QTest::qWaitFor([fixture] { return fixture->row(QStringLiteral("Book the room")) != nullptr; });
        };
        return scene;
    };
    static const QList<keep_check::Row> table{
        {"meeting tasks tab", "another task is added", [scene] { return scene(false); }},
        {"meeting tasks tab, renaming", "another task is added", [scene] { return scene(true); }},
    };
    return table;
}

} // namespace

// Lets states_data() carry a list of specs as a column of its test table.
Q_DECLARE_METATYPE(std::vector<Spec>)

class tst_MeetingTasksTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keeping_data() { keep_check::addRows(tabKeeping()); }
    void keeping()
    {
        // The number of the row in tabKeeping(), which is the same static table in both functions,
        // so index and content agree.
        QFETCH(int, row);
        // The check answers with a description of what went wrong, and an empty one means it
        // passed; the text becomes the failure message.
        const QString fault = keep_check::check(tabKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Qt Test runs this before the first test, wherever it is declared. The fixed locale keeps
    // expected texts independent of the machine's language.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void emptyText_data()
    {
        QTest::addColumn<bool>("showsArchived");
        QTest::addColumn<bool>("anyArchived");
        QTest::addColumn<QString>("notesPending");
        QTest::addColumn<QString>("text");
        const QString waiting = QStringLiteral("Waiting for a connection");
        // The rows give an order of precedence. The archived list has one text whether or not
        // anything is archived. In the open list, archived tasks decide before pending notes do,
        // and the pending reason is used when nothing is archived, with a full stop added:
        // "Waiting for a connection" becomes "Waiting for a connection."
        QTest::newRow("open, none archived")
            << false << false << QString() << QStringLiteral("No tasks came up in this meeting.");
        QTest::newRow("open, some archived")
            << false << true << QString() << QStringLiteral("Every task here is archived.");
        QTest::newRow("archived shown") << true << true << QString() << QStringLiteral("No archived tasks.");
        QTest::newRow("archived shown, none left")
            << true << false << QString() << QStringLiteral("No archived tasks.");
        QTest::newRow("notes still to come")
            << false << false << waiting << QStringLiteral("Waiting for a connection.");
        QTest::newRow("notes still to come, some archived")
            << false << true << waiting << QStringLiteral("Every task here is archived.");
    }
    void emptyText()
    {
        QFETCH(bool, showsArchived);
        QFETCH(bool, anyArchived);
        QFETCH(QString, notesPending);
        QFETCH(QString, text);
        // An empty column stands for no pending reason and is passed as nullopt, not as an empty
        // reason.
        QCOMPARE(
            MeetingTasksTab::emptyText(showsArchived, anyArchived,
                                       notesPending.isEmpty() ? std::nullopt : std::optional<QString>(notesPending)),
            text);
    }

    void newTaskPieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("one word") << QStringLiteral("Call Bo") << QStringList{QStringLiteral("Call Bo")};
        // The text splits into "Call Bo", an empty line and "  Send deck  ". The empty one is
        // dropped and the spaces around the last are kept, since trimming is not done at this
        // step.
        QTest::newRow("blank line and spaces kept")
            << QStringLiteral("Call Bo\n\n  Send deck  ") << QStringList{QStringLiteral("Call Bo"), QStringLiteral("  Send deck  ")};
        // The pair must not leave an empty task between the two lines.
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        // Beyond the usual line feed these are the vertical tab, form feed, next line, line
        // separator and paragraph separator. Text pasted from other programs can hold them.
        QTest::newRow("every line break")
            << u"a\u000Bb\u000Cc\u0085d\u2028e\u2029f"_s
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"),
                           QStringLiteral("f")};
        // Pieces made up of Unicode spaces count as blank too, so a no-break space or an em space
        // does not make a task.
        QTest::newRow("only spaces, tabs and no-break spaces") << u" \t\u00A0\u2003\n "_s << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
    }
    void newTaskPieces()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QCOMPARE(MeetingTasksTab::newTaskPieces(text), pieces);
    }

    // The open and the archived tasks cross-fade on the tab's spring (the short ease-out under
    // reduce motion).
    void switchCrossFades_data() { motion_check::addRows(switchRows()); }
    void switchCrossFades()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(switchRows().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void switchMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("seconds");
        // The same spring and ease-out that switchRows() expects, here read from the animator
        // itself and not from the moving picture.
        QTest::newRow("motion on: a quick critically damped spring") << false << int(QHAnimation::Kind::Spring) << 0.07905;
        QTest::newRow("reduce motion: the short ease-out") << true << int(QHAnimation::Kind::TimingCurve) << 0.12;
    }
    // The curve is chosen from the setting at the moment of the press.
    void switchMotion()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(int, kind);
        QFETCH(double, seconds);
        Fixture f({{QStringLiteral("Kept"), QStringLiteral("a")}});
        MeetingTasksTab &tab = f.view();
        // Set on the tab before the switch and after the tab was built, so a curve fixed at
        // construction would fail the second row.
        env::set(&tab, qhReduceMotion, reduceMotion);
        tab.toggleArchived();
        // Read straight after the switch, before the event loop can run the short animation to its
        // end.
        const auto running = tab.switchAnimator()->runningAnimation();
        QVERIFY(running);
        QCOMPARE(int(running->kind), kind);
        // The two kinds keep their time in different fields: the spring in its response, with a
        // damping of 1 meaning no overshoot, and the timing curve in its duration.
        if (running->kind == QHAnimation::Kind::Spring) {
            QCOMPARE(running->response, seconds);
            QCOMPARE(running->dampingFraction, 1.0);
        } else {
            QCOMPARE(running->duration, seconds);
            // 0 and 0.58 are the horizontal control points of the standard ease-out curve, which
            // tell it from a linear or ease-in-out one of the same length.
            QCOMPARE(running->curve.x1, 0.0);
            QCOMPARE(running->curve.x2, 0.58);
        }
    }

    void states_data()
    {
        QTest::addColumn<std::vector<Spec>>("tasks");
        QTest::addColumn<bool>("archivedShown");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("markAll");
        QTest::addColumn<bool>("archiveAll");
        QTest::addColumn<QString>("empty"); // none: no empty text
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("archivedButton"); // none: hidden
        QTest::addColumn<bool>("addArea");

        // The rows follow a few rules. Mark All as Done needs an unfinished task in the open list,
        // Archive All needs any task there, and the archived list offers neither. The footer's
        // button is hidden when the open list is shown and nothing is archived. The Add a Task
        // area goes with the open list.
        QTest::newRow("no tasks") << std::vector<Spec>{} << false << u"Tasks"_s << false << false << u"No tasks came up in this meeting."_s
                                  << u""_s << u""_s << true;
        // The count takes in done and unfinished archived tasks alike, hence 2.
        QTest::newRow("all archived") << std::vector<Spec>{{"One", "a"}, {"Two", "ax"}} << false << u"Tasks"_s << false << false
                                      << u"Every task here is archived."_s << u""_s << u"Show Archived (2)"_s << true;
        QTest::newRow("all archived, shown") << std::vector<Spec>{{"One", "a"}, {"Two", "ax"}} << true << u"Archived"_s << false
                                             << false << u""_s << u"One Two✓"_s << u"Back to Tasks"_s << false;
        QTest::newRow("all open done") << std::vector<Spec>{{"One", "x"}, {"Two", "x"}} << false << u"Tasks"_s << false << true << u""_s
                                       << u"One✓ Two✓"_s << u""_s << true;
        QTest::newRow("mixed, order kept") << std::vector<Spec>{{"Zed", ""}, {"Old", "a"}, {"Alpha", "x"}} << false << u"Tasks"_s
                                           << true << true << u""_s << u"Zed Alpha✓"_s << u"Show Archived (1)"_s << true;
        // Even with nothing archived the switch stays visible here, as it is the way back to the
        // open tasks.
        QTest::newRow("nothing archived, archived shown") << std::vector<Spec>{{"One", ""}} << true << u"Archived"_s << false
                                                          << false << u"No archived tasks."_s << u""_s << u"Back to Tasks"_s << false;
    }
    void states()
    {
        QFETCH(std::vector<Spec>, tasks);
        QFETCH(bool, archivedShown);
        QFETCH(QString, heading);
        QFETCH(bool, markAll);
        QFETCH(bool, archiveAll);
        QFETCH(QString, empty);
        QFETCH(QString, rows);
        QFETCH(QString, archivedButton);
        QFETCH(bool, addArea);
        Fixture f(tasks);
        MeetingTasksTab &tab = f.view();
        if (archivedShown)
            tab.toggleArchived();
        QCOMPARE(tab.heading()->text(), heading);
        QVERIFY(tab.heading()->isHeading());
        QCOMPARE(visible(tab.markAllButton()), markAll);
        QCOMPARE(visible(tab.archiveAllButton()), archiveAll);
        // The fixture has indexed the meeting by now, so the list must stand on real data even
        // when it is empty.
        QVERIFY(!tab.placeholder());
        QCOMPARE(visible(tab.emptyLabel()), !empty.isEmpty());
        if (!empty.isEmpty())
            QCOMPARE(tab.emptyLabel()->text(), empty);
        QCOMPARE(f.shown(), rows);
        QCOMPARE(visible(tab.archivedButton()), !archivedButton.isEmpty());
        if (!archivedButton.isEmpty())
            QCOMPARE(tab.archivedButton()->text(), archivedButton);
        QCOMPARE(visible(tab.addButton()), addArea);
        QVERIFY(visible(tab.viewAllButton()));
        // What follows the header stands the column's 8 points below it, with nothing between.
        QWidget *header = tab.heading()->parentWidget();
        // Picks whatever comes first under the header: the empty text, else the first row, else
        // the Add a Task button. A hidden widget that still took up room between them would push
        // this one down.
        QWidget *next = !empty.isEmpty() ? tab.emptyLabel()->parentWidget()
            : !tab.rows().isEmpty()      ? static_cast<QWidget *>(tab.rows().front())
                                         : tab.addButton();
        // Retried because the layout may settle only once events have run. With a header at y 0
        // and 28 high, the next widget must start at 36.
        QTRY_COMPARE(next->mapTo(&tab, QPoint()).y(), header->y() + header->height() + 8);
        for (TaskRow *row : tab.rows()) {
            // Rows here belong to the one meeting on screen, so they carry no meeting title, no
            // link to a meeting and no selection, unlike what the shared row type allows.
            QVERIFY(!row->inputs().meetingTitle);
            QVERIFY(!row->inputs().onOpenMeeting);
            QVERIFY(!row->inputs().isSelected);
        }
    }

    // While the meeting is not indexed a placeholder stands in the slot; once it is, it goes.
    void placeholderUntilIndexed()
    {
        Fixture f({{QStringLiteral("One"), QString()}}, false);
        MeetingTasksTab &tab = f.view();
        QVERIFY(tab.placeholder());
        QCOMPARE(tab.placeholder()->rows(), 3);
        QVERIFY(!visible(tab.emptyLabel()));
        // Adding a task does not wait for the index, so its button is there beside the
        // placeholder.
        QVERIFY(visible(tab.addButton()));
        QCoro::waitFor(f.model.refresh());
        // Retried because the tab may follow the library a little after refresh() has ended.
        QTRY_VERIFY(!tab.placeholder());
        QVERIFY(!tab.isRefreshing());
        QCOMPARE(f.shown(), QStringLiteral("One"));
    }

    void rowsCarryDueLabelsAndVoices()
    {
        Fixture f({{QStringLiteral("Ship it"), QStringLiteral("d")}, {QStringLiteral("Undated"), QString()}});
        f.view();
        const auto due = f.row(QStringLiteral("Ship it"))->dueLabel();
        QVERIFY(due);
        QCOMPARE(due->text, QStringLiteral("Tomorrow"));
        QCOMPARE(due->state, TaskDueLabel::State::upcoming);
        QVERIFY(!f.row(QStringLiteral("Undated"))->dueLabel());
        QCOMPARE(f.row(QStringLiteral("Ship it"))->inputs().voices, f.model.digests().value(f.meeting).voices);
        // Needed beside the comparison above, which two empty lists would also pass.
        QVERIFY(!f.row(QStringLiteral("Ship it"))->inputs().voices.empty());
    }

    // Three open tasks, one of them done: two change, the toast counts two, and its Undo opens
    // exactly those two again and takes the change off the stack.
    void markAllDoneAndUndoByToast()
    {
        // "Two" is done from the start. An undo that simply reopened every task would leave it
        // unticked and fail the last comparisons.
        Fixture f({{QStringLiteral("One"), QString()}, {QStringLiteral("Two"), QStringLiteral("x")}, {QStringLiteral("Three"), QString()}});
        MeetingTasksTab &tab = f.view();
        tab.markAllButton()->click();
        QCOMPARE(f.shown(), QStringLiteral("One✓ Two✓ Three✓")); // at once, before the save
        QVERIFY(!visible(tab.markAllButton()));
        QVERIFY(f.toasts.current());
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Marked 2 tasks as done."));
        QCOMPARE(f.toasts.current()->kind, ToastCenter::Toast::Kind::info);
        QVERIFY(f.toasts.current()->undo && !f.toasts.current()->undo->takesCommandZ);
        QCOMPARE(f.toasts.current()->undo->title, QStringLiteral("Undo"));
        QCOMPARE(f.stack.undoText(), QStringLiteral("Mark as Done"));
        // Lets the first save end before the undo, so the undo works on a stored change and not on
        // one still waiting.
        f.settle();
        f.toasts.undo();
        QCOMPARE(f.shown(), QStringLiteral("One Two✓ Three"));
        QVERIFY(!f.stack.canUndo());
        f.settle();
        QCOMPARE(f.stored(), QStringLiteral("One Two✓ Three"));
    }

    // A control that goes with what it did hands the keyboard on: Mark All as Done to Archive
    // All, Archive All to the archived tasks' switch, and the new task's field, closed by Escape,
    // back to Add a Task.
    void aControlThatGoesHandsTheKeyboardOn_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("successor");
        QTest::newRow("Mark All as Done") << QStringLiteral("Mark All as Done") << QStringLiteral("Archive All");
        QTest::newRow("Archive All") << QStringLiteral("Archive All") << QStringLiteral("Show Archived (2)");
        QTest::newRow("Escape in the new task") << QStringLiteral("New task") << QStringLiteral("Add a Task");
    }
    void aControlThatGoesHandsTheKeyboardOn()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, successor);
        Fixture f({{QStringLiteral("One"), QString()}, {QStringLiteral("Two"), QString()}});
        MeetingTasksTab &tab = f.view();
        tab.activateWindow();
        // QApplication::focusWidget() below is null unless a window of the application is active,
        // so the test cannot go on before this.
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        if (pressed == QLatin1String("New task")) {
            tab.openNewTask();
            QVERIFY(tab.newTaskField() && tab.newTaskField()->hasFocus());
            QTest::keyClick(tab.newTaskField(), Qt::Key_Escape);
        } else {
            QHButton *button = pressed == QLatin1String("Archive All") ? tab.archiveAllButton() : tab.markAllButton();
            // Focus and Space act as a keyboard user would. Calling click() would not give the
            // button the focus that it has to hand on.
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
            // The press has hidden the button itself; without a handover the focus could be left
            // on a control nobody sees.
            QVERIFY(!visible(button));
        }
        // The cast gives null when the focus is nowhere or on something other than a button, and
        // the next check catches that.
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        QVERIFY(focused && visible(focused));
        QCOMPARE(focused->text(), successor);
    }

    void archiveAllUndoRedoThenToast()
    {
        Fixture f({{QStringLiteral("One"), QString()}, {QStringLiteral("Two"), QStringLiteral("x")}});
        MeetingTasksTab &tab = f.view();
        tab.archiveAllButton()->click();
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Archived 2 tasks."));
        QCOMPARE(tab.emptyLabel()->text(), QStringLiteral("Every task here is archived."));
        QCOMPARE(tab.archivedButton()->text(), QStringLiteral("Show Archived (2)"));
        QCOMPARE(f.stack.undoText(), QStringLiteral("Archive Tasks"));
        // Undo and redo run before any settle(), so each must apply on top of a change whose save
        // may still be pending.
        f.stack.undo();
        QCOMPARE(f.shown(), QStringLiteral("One Two✓"));
        QCOMPARE(f.stack.redoText(), QStringLiteral("Archive Tasks"));
        f.stack.redo();
        QCOMPARE(f.shown(), QString());
        // Leaves the change undone on the stack while its toast is still there to be pressed, the
        // state the next steps need.
        f.stack.undo();
        f.settle();
        // The toast's Undo after Ctrl+Z already undid it: the tasks stay restored, and the redo
        // is gone.
        f.toasts.undo();
        f.settle();
        QCOMPARE(f.stored(), QStringLiteral("One Two✓"));
        QVERIFY(!f.stack.canRedo());
        QVERIFY(!f.stack.canUndo());
    }

    void restoringTheLastArchivedTaskStaysInArchived()
    {
        Fixture f({{QStringLiteral("Open"), QString()}, {QStringLiteral("Old"), QStringLiteral("a")}});
        MeetingTasksTab &tab = f.view();
        tab.archivedButton()->click();
        QCOMPARE(f.shown(), QStringLiteral("Old"));
        // On an archived row the same callback restores, which is why the toast below speaks of a
        // restored task.
        f.row(QStringLiteral("Old"))->inputs().onArchive();
        QVERIFY(tab.showsArchived());
        QCOMPARE(tab.emptyLabel()->text(), QStringLiteral("No archived tasks."));
        QCOMPARE(tab.archivedButton()->text(), QStringLiteral("Back to Tasks"));
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Restored 1 task."));
        QCOMPARE(f.stack.undoText(), QStringLiteral("Restore Tasks"));
        // Back in the open list the restored task stands after "Open", in its old order by
        // creation. With nothing archived any more, the switch is hidden.
        tab.archivedButton()->click();
        QCOMPARE(f.shown(), QStringLiteral("Open Old"));
        QVERIFY(!visible(tab.archivedButton()));
    }

    // Each row change reaches the library under its name; Ctrl+Z puts the task back.
    void rowChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("undoName");
        QTest::addColumn<QString>("toast"); // none: no toast
        QTest::addColumn<QString>("after");
        // The action column picks a row callback in the test, and the last column is what stored()
        // gives after the save. Archiving and deleting bring a toast; the other changes can be
        // undone through the stack alone.
        QTest::newRow("tick") << u"toggle"_s << u"Mark as Done"_s << u""_s << u"Task✓ Done✓"_s;
        QTest::newRow("untick") << u"untoggle"_s << u"Mark as Not Done"_s << u""_s << u"Task Done"_s;
        QTest::newRow("rename") << u"rename"_s << u"Edit Task"_s << u""_s << u"Renamed Done✓"_s;
        QTest::newRow("archive") << u"archive"_s << u"Archive Tasks"_s << u"Archived 1 task."_s << u"Task(a) Done✓"_s;
        QTest::newRow("delete") << u"delete"_s << u"Delete Tasks"_s << u"Deleted 1 task."_s << u"Done✓"_s;
        // Neither an owner nor a date appears in stored(), so this row and the next expect
        // unchanged text and the test looks at the fields themselves.
        QTest::newRow("owner") << u"owner"_s << u"Assign Task"_s << u""_s << u"Task Done✓"_s;
        QTest::newRow("day") << u"day"_s << u"Set Date"_s << u""_s << u"Task Done✓"_s;
    }
    void rowChanges()
    {
        QFETCH(QString, action);
        QFETCH(QString, undoName);
        QFETCH(QString, toast);
        QFETCH(QString, after);
        Fixture f({{QStringLiteral("Task"), QString()}, {QStringLiteral("Done"), QStringLiteral("x")}});
        f.view();
        const QString before = f.stored();
        // Unticking starts from the task that is already done; the other actions use the open one.
        const TaskRowInputs &in = f.row(action == QLatin1String("untoggle") ? QStringLiteral("Done") : QStringLiteral("Task"))->inputs();
        if (action == QLatin1String("toggle") || action == QLatin1String("untoggle"))
            in.onToggle();
        else if (action == QLatin1String("rename"))
            in.onRename(QStringLiteral("Renamed"));
        else if (action == QLatin1String("archive"))
            in.onArchive();
        else if (action == QLatin1String("delete"))
            in.onDelete();
        else if (action == QLatin1String("owner"))
            in.onOwner(QStringLiteral("S1"));
        else if (action == QLatin1String("day"))
            in.onDay(QStringLiteral("2027-02-01"));
        QCOMPARE(f.stack.undoText(), undoName);
        QCOMPARE(f.toasts.current().has_value(), !toast.isEmpty());
        if (!toast.isEmpty())
            QCOMPARE(f.toasts.current()->message, toast);
        f.settle();
        QCOMPARE(f.stored(), after);
        if (action == QLatin1String("owner"))
            QCOMPARE(f.task(QStringLiteral("Task")).ownerToken, QStringLiteral("S1"));
        if (action == QLatin1String("day"))
            QCOMPARE(f.task(QStringLiteral("Task")).dueDay, QStringLiteral("2027-02-01"));
        f.stack.undo();
        f.settle();
        // Compared as a whole, so a deleted or renamed task must come back in its old place and
        // with its old marks.
        QCOMPARE(f.stored(), before);
        // stored() leaves out the date, so its removal by undo has to be checked separately.
        QVERIFY(!f.task(QStringLiteral("Task")).dueDay);
    }

    // Without the window's stack a change still applies and its toast still undoes it.
    void withoutAnUndoStack()
    {
        Fixture f({{QStringLiteral("One"), QString()}});
        MeetingTasksTab &tab = f.view(false);
        tab.archiveAll();
        // The fixture's stack was not given to the tab, so it must stay untouched.
        QCOMPARE(f.stack.count(), 0);
        QCOMPARE(f.shown(), QString());
        f.settle();
        f.toasts.undo();
        f.settle();
        QCOMPARE(f.stored(), QStringLiteral("One"));
    }

    void nothingToChangeDoesNothing()
    {
        Fixture f({{QStringLiteral("One"), QStringLiteral("x")}});
        MeetingTasksTab &tab = f.view();
        // Called directly, because the button is hidden when every open task is done and could not
        // be pressed.
        tab.markAllDone(); // every open task is done already
        QCOMPARE(f.stack.count(), 0);
        QVERIFY(!f.toasts.current());
        // settled() and not settle(): the claim is that no save was queued, which waiting for one
        // would hide.
        QVERIFY(f.settled());
    }

    void returnAddsAndKeepsTheRowOpen()
    {
        Fixture f({});
        MeetingTasksTab &tab = f.view();
        tab.addButton()->click();
        // newTask() has three states: none while the row is closed, an empty string while it is
        // open with nothing typed, and otherwise the text typed so far.
        QCOMPARE(tab.newTask(), std::optional<QString>(QString()));
        NewTaskField *field = tab.newTaskField();
        QVERIFY(field);
        QCOMPARE(field->placeholderText(), QStringLiteral("New task"));
        // The window's own focus widget is set even if the window is not active, so this test does
        // not have to wait for activation.
        QCOMPARE(tab.window()->focusWidget(), field);
        QVERIFY(!visible(tab.addButton()));

        QTest::keyClicks(field, QStringLiteral("Call Bo"));
        QCOMPARE(tab.newTask(), std::optional<QString>(QStringLiteral("Call Bo")));
        key(field, Qt::Key_Return);
        QCOMPARE(tab.newTask(), std::optional<QString>(QString()));
        // The same field object must remain, emptied and focused, so that the next task can be
        // typed without a click.
        QCOMPARE(tab.newTaskField(), field);
        QVERIFY(field->toPlainText().isEmpty());
        QCOMPARE(tab.window()->focusWidget(), field);
        // The field is cleared at once, but the new task reaches the list through the library, so
        // its row is waited for.
        QTRY_COMPARE(f.shown(), QStringLiteral("Call Bo"));

        // Only spaces: the row closes and nothing is added.
        QTest::keyClicks(field, QStringLiteral("   "));
        key(field, Qt::Key_Return);
        QVERIFY(!tab.newTask());
        QVERIFY(!tab.newTaskField());
        QVERIFY(visible(tab.addButton()));
        // Waits for anything the blank text might have queued, so that the unchanged list means
        // nothing was added.
        f.settle();
        QCOMPARE(f.stored(), QStringLiteral("Call Bo"));
    }

    // Pasted lines become one task each, in order, trimmed by the library; blank lines none.
    void pastedLinesAddOneTaskEach()
    {
        Fixture f({{QStringLiteral("Before"), QString()}});
        MeetingTasksTab &tab = f.view();
        tab.openNewTask();
        // Puts the whole text in at once, as a paste does, with its line breaks inside the field;
        // Return then splits it as newTaskPieces() does.
        tab.newTaskField()->insertPlainText(QStringLiteral("Draft plan\n\n  Send deck  "));
        key(tab.newTaskField(), Qt::Key_Return);
        f.settle();
        QCOMPARE(f.stored(), QStringLiteral("Before Draft plan Send deck"));
    }

    // A task added right after an edit is written after it: the two saves never overlap.
    void newTasksQueueBehindEdits()
    {
        Fixture f({{QStringLiteral("One"), QString()}});
        MeetingTasksTab &tab = f.view();
        tab.rename(f.task(QStringLiteral("One")), QStringLiteral("Uno"));
        // Follows the rename with no settle() between them. Were both saves to start from the same
        // old state, one could overwrite the other and "Uno" or "Two" would be missing.
        tab.addText(QStringLiteral("Two"));
        f.settle();
        QCOMPARE(f.stored(), QStringLiteral("Uno Two"));
        QCOMPARE(f.model.taskSaveFailures(), 0);
    }

    void escapeDropsAndLeavingKeeps_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("stored");
        QTest::newRow("escape drops the text") << u"escape"_s << u""_s;
        QTest::newRow("clicking elsewhere keeps it") << u"click"_s << u"Kept"_s;
        // Nothing is stored in this case because the text is still in the open field, not because
        // it was dropped.
        QTest::newRow("another window coming forward keeps the row open") << u"window"_s << u""_s;
    }
    void escapeDropsAndLeavingKeeps()
    {
        QFETCH(QString, how);
        QFETCH(QString, stored);
        Fixture f({});
        MeetingTasksTab &tab = f.view();
        tab.openNewTask();
        QTest::keyClicks(tab.newTaskField(), QStringLiteral("Kept"));
        if (how == QLatin1String("escape"))
            key(tab.newTaskField(), Qt::Key_Escape);
        else
            loseFocus(tab.newTaskField(), how == QLatin1String("click") ? Qt::MouseFocusReason : Qt::ActiveWindowFocusReason);
        // The row stays open in the window case alone; Escape and a click elsewhere both close it
        // and differ in what is stored.
        QCOMPARE(tab.newTask().has_value(), how == QLatin1String("window"));
        f.settle();
        QTRY_COMPARE(f.stored(), stored);
    }

    void archivedModeHidesTheNewTaskArea()
    {
        Fixture f({{QStringLiteral("Old"), QStringLiteral("a")}});
        MeetingTasksTab &tab = f.view();
        tab.openNewTask();
        tab.toggleArchived();
        // True whether the field was removed or merely hidden, since visible() answers false for
        // null as well.
        QVERIFY(!visible(tab.newTaskField()));
        QVERIFY(!visible(tab.addButton()));
    }

    // One row renames at a time; the first row ending its editing leaves the second's alone.
    void renameModeMovesBetweenRows()
    {
        Fixture f({{QStringLiteral("One"), QString()}, {QStringLiteral("Two"), QString()}});
        MeetingTasksTab &tab = f.view();
        TaskRow *one = f.row(QStringLiteral("One"));
        TaskRow *two = f.row(QStringLiteral("Two"));
        one->inputs().setEditing(true);
        QCOMPARE(tab.editingID(), f.task(QStringLiteral("One")).identity());
        // inputs() is read again after every step, because the tab changes what its rows are given
        // when the edited task changes.
        QVERIFY(one->inputs().isEditing);
        two->inputs().setEditing(true);
        QCOMPARE(tab.editingID(), f.task(QStringLiteral("Two")).identity());
        QVERIFY(!one->inputs().isEditing);
        QVERIFY(two->inputs().isEditing);
        // The first row reports the end of its editing after the second has begun. The tab must
        // compare the row with the one being edited, or this late call would close the wrong
        // field.
        one->inputs().setEditing(false);
        QCOMPARE(tab.editingID(), f.task(QStringLiteral("Two")).identity());
        two->inputs().setEditing(false);
        QVERIFY(!tab.editingID());
    }

    void onlyATaskWithASourceLeadsToTheTranscript()
    {
        Fixture f({{QStringLiteral("Cited"), QStringLiteral("s")}, {QStringLiteral("Typed"), QString()}});
        f.view();
        // The callback itself is empty for a task without a source, so such a row has nothing to
        // call.
        QVERIFY(!f.row(QStringLiteral("Typed"))->inputs().onOpenSource);
        f.row(QStringLiteral("Cited"))->inputs().onOpenSource();
        QCOMPARE(f.shownLines, QStringList{QStringLiteral("line-7")});
    }

    void viewAllOpensMyTasks()
    {
        Fixture f({});
        f.view().viewAllButton()->click();
        QCOMPARE(f.myTasksOpened, 1);
    }

    // A save that fails says so once per failure; failures from before the tab say nothing.
    void saveFailuresShowAnErrorToast()
    {
        Fixture f({{QStringLiteral("One"), QString()}});
        // From here on writes to this meeting fail, both the one made before the tab exists and
        // the one made through it.
        f.store->markReadOnly(f.meeting);
        // Raises the failure count to 1 before the tab is built, so the tab has to take the
        // present count as its starting point and not compare with 0.
        QCoro::waitFor(f.model.apply(MeetingTaskChange::done(true), f.model.tasks(f.meeting)));
        QCOMPARE(f.model.taskSaveFailures(), 1);
        MeetingTasksTab &tab = f.view();
        QVERIFY(!f.toasts.current());
        tab.rename(f.task(QStringLiteral("One")), QStringLiteral("Uno"));
        f.settle();
        QTRY_VERIFY(f.toasts.current());
        QCOMPARE(f.toasts.current()->message, QStringLiteral("Couldn’t save the change to the task."));
        QCOMPARE(f.toasts.current()->kind, ToastCenter::Toast::Kind::error);
        // A failed change left nothing to take back, so its toast offers no Undo.
        QVERIFY(!f.toasts.current()->undo);
        // The new wording must not remain in the library's list once the save has failed.
        QCOMPARE(f.stored(), QStringLiteral("One"));
    }
};

QTEST_MAIN(tst_MeetingTasksTab)
#include "tst_MeetingTasksTab.moc"
