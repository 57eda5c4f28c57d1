/*
 * Runs task edits through TaskChanges against a library model and checks what the model shows,
 * what the undo stack holds and what is left once saving ends. The fixture stores one meeting
 * whose user tasks come from a list of texts, and waits until the model lists them. An edit shows
 * in the model before its save is over, so the tests compare right after the call and then wait
 * for settled() before the next step. The result of an edit carries the reverse changes and a
 * token, which commit() takes when the undo comes from outside the stack. Grouping of reverse
 * changes is tested on plain task values, without a library.
 */
#include "../../../meetings/library/LibraryFixture.h"

#include "meetings/library/MeetingsLibrary.h"
#include "ui/meetings/tasks/TaskChanges.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;
using library::TaskItem;

namespace {

struct Fixture : LibraryFixture {
    // Built from the base class's store, people and clock. As a member of the derived struct it is
    // made after them and destroyed before them, which the references it is given rely on.
    MeetingsLibrary model{*store, *people, clock, QStringLiteral("Ada")};
    QUuid meeting;

    explicit Fixture(const QStringList &texts)
    {
        MeetingEdits edits;
        for (const QString &text : texts)
            edits.userTasks.push_back(*MeetingUserTask::make(text, clock.wallNow()));
        meeting = addMeeting(readyRecord(QStringLiteral("Sync"), 800000000), {}, {}, edits.toJson());
        // The spy is connected before refresh() starts, so a signal sent while the refresh is
        // being waited for is counted too.
        QSignalSpy indexed(&model, &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(model.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, 10000);
        QTRY_COMPARE(model.tasks().size(), size_t(texts.size()));
    }
    // The done flags as the library shows them and as they are stored, once saving is over.
    QList<bool> done()
    {
        QList<bool> out;
        for (const TaskItem &t : model.tasks())
            out << t.isDone;
        return out;
    }
    // True once no task has an unsaved change. Waiting for it between steps keeps one step's save
    // from overlapping the next.
    bool settled() const { return model.pendingTasks().isEmpty(); }
};

} // namespace

class tst_TaskChanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void undoRedoAlternateUnderOneName()
    {
        Fixture f({QStringLiteral("One"), QStringLiteral("Two")});
        QUndoStack stack;
        std::vector<TaskItem> tasks = f.model.tasks();
        tasks[1].isDone = true; // a mixed group: each task gets back its own state
        // Applied to the model directly and not through TaskChanges::edit, so this preparation
        // adds no step to the undo stack.
        QCoro::waitFor(f.model.apply(MeetingTaskChange::done(true), {tasks[1]}));
        // Read again because the edit works out its undo from the tasks it is given: these now
        // hold false and true, which is what each undo below has to bring back.
        tasks = f.model.tasks();

        TaskChanges::edit(MeetingTaskChange::done(true), tasks, f.model, &stack, QStringLiteral("Mark as Done"));
        // Compared without waiting, as the change has to show as soon as the call returns.
        QCOMPARE(f.done(), (QList<bool>{true, true}));
        QCOMPARE(stack.undoText(), QStringLiteral("Mark as Done"));
        QTRY_VERIFY(f.settled());

        // The second round shows that an undo and a redo leave the step usable: the flags go from
        // true, true to false, true and back, twice.
        for (int round = 0; round < 2; ++round) {
            stack.undo();
            QCOMPARE(f.done(), (QList<bool>{false, true}));
            QCOMPARE(stack.redoText(), QStringLiteral("Mark as Done"));
            QTRY_VERIFY(f.settled());
            stack.redo();
            QCOMPARE(f.done(), (QList<bool>{true, true}));
            QCOMPARE(stack.undoText(), QStringLiteral("Mark as Done"));
            QTRY_VERIFY(f.settled());
        }
        // What was stored follows too.
        QCoro::waitFor(f.model.refreshTasks());
        QCOMPARE(f.done(), (QList<bool>{true, true}));
    }

    void toastUndoRevertsAndLeavesTheMenu()
    {
        Fixture f({QStringLiteral("One"), QStringLiteral("Two")});
        QUndoStack stack;
        // Copied before the edit, since the model lists no tasks once they are deleted.
        const auto before = f.model.tasks();
        const auto edit = TaskChanges::edit(MeetingTaskChange::of(MeetingTaskChange::Kind::Deleted), before, f.model,
                                            &stack, QStringLiteral("Delete Tasks"));
        QVERIFY(f.model.tasks().empty());
        QTRY_VERIFY(f.settled());

        // Undone from the menu first, so the batch waits on the redo side: the toast's Undo
        // must take it from there too.
        // A deleted task leaves the index once saved, so its restoration shows once saved too.
        stack.undo();
        QTRY_COMPARE(f.model.tasks().size(), size_t(2));
        QTRY_VERIFY(f.settled());
        stack.redo();
        QVERIFY(f.model.tasks().empty());
        QTRY_VERIFY(f.settled());

        // Applies the reverse changes and uses the token to take the edit's step off the stack.
        // With the step left there, the menu could undo the same deletion a second time.
        TaskChanges::commit(edit.undoBatch, f.model, &stack, edit.token);
        QCOMPARE(stack.count(), 0);
        QVERIFY(!stack.canUndo() && !stack.canRedo());
        QTRY_COMPARE(f.model.tasks().size(), size_t(2));
    }

    void withoutStackOnlyApplies()
    {
        Fixture f({QStringLiteral("One")});
        const auto edit = TaskChanges::edit(MeetingTaskChange::text(QStringLiteral("Renamed")), f.model.tasks(), f.model,
                                            nullptr, QStringLiteral("Edit Task"));
        QCOMPARE(f.model.tasks().front().text, QStringLiteral("Renamed"));
        // Without a stack there is still a token, but it counts no live steps; a missing token
        // means that nothing was edited, as in the test with no tasks.
        QVERIFY(edit.token && edit.token->liveSteps() == 0);
        QCOMPARE(edit.undoBatch.size(), size_t(1));
        // The reverse change carries the text from before the edit, so "Renamed" is undone by a
        // change to "One".
        QCOMPARE(edit.undoBatch.front().first, MeetingTaskChange::text(QStringLiteral("One")));
    }

    void noTasksDoNothing()
    {
        Fixture f({QStringLiteral("One")});
        QUndoStack stack;
        const auto edit = TaskChanges::edit(MeetingTaskChange::done(true), {}, f.model, &stack, QStringLiteral("Mark as Done"));
        QVERIFY(!edit.token);
        QCOMPARE(stack.count(), 0);
        QVERIFY(f.settled());
    }

    // A write that fails leaves the stored state showing again, and is counted.
    void failedSaveShowsTheStoredText()
    {
        Fixture f({QStringLiteral("One")});
        // Marked only after the fixture has stored and indexed the meeting, so setup can write and
        // the edit below cannot.
        f.store->markReadOnly(f.meeting);
        QSignalSpy failures(&f.model, &MeetingsLibrary::taskSaveFailuresChanged);
        // The save waits behind a gate on the store's thread until the edit shown has been looked
        // at: a save that fails before the edit's call returns (a store thread that ran while
        // this one waited for a processor) shows the stored text at once.
        QSemaphore gate;
        // A failed comparison returns from the test early. Without this release the store's thread
        // would then stay blocked in acquire().
        const auto unblock = qScopeGuard([&gate] { gate.release(); });
        auto blocking = f.store->run([&gate](MeetingStore &) { gate.acquire(); });
        TaskChanges::edit(MeetingTaskChange::text(QStringLiteral("Renamed")), f.model.tasks(), f.model, nullptr,
                          QStringLiteral("Edit Task"));
        QCOMPARE(f.model.tasks().front().text, QStringLiteral("Renamed"));
        gate.release();
        // The blocking job uses the gate by reference, so it has to finish before the gate goes
        // out of scope.
        QCoro::waitFor(blocking);
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(f.model.taskSaveFailures(), 1);
        QCOMPARE(f.model.tasks().front().text, QStringLiteral("One"));
    }

    // Tasks that need the same reverse change share a group, in the order each change is first
    // met. Here "a" and "d" go back to an inferred owner together, "b" goes back to S2, and "c" to
    // nobody, which makes three groups from four tasks.
    void undoGroupsRestoreHowEachValueWasSet()
    {
        TaskItem inferred;
        inferred.key = QStringLiteral("a");
        inferred.ownerToken = QStringLiteral("S1");
        TaskItem chosen;
        chosen.key = QStringLiteral("b");
        chosen.ownerToken = QStringLiteral("S2");
        chosen.ownerSetByUser = true;
        TaskItem nobody;
        nobody.key = QStringLiteral("c");
        // No owner, but chosen by the user: undo has to set "nobody" again and not fall back to
        // the inferred owner.
        nobody.ownerSetByUser = true;
        TaskItem inferredToo = inferred;
        inferredToo.key = QStringLiteral("d");
        const auto groups = taskUndoGroups(MeetingTaskChange::owner(std::nullopt), {inferred, chosen, nobody, inferredToo});
        QCOMPARE(groups.size(), size_t(3));
        QCOMPARE(groups[0].first, MeetingTaskChange::of(MeetingTaskChange::Kind::InferredOwner));
        QCOMPARE(groups[0].second.size(), size_t(2));
        QCOMPARE(groups[1].first, MeetingTaskChange::owner(QStringLiteral("S2")));
        QCOMPARE(groups[2].first, MeetingTaskChange::owner(std::nullopt));

        // The same rule for days: this task's day was not set by the user, so the undo returns to
        // the inferred day.
        const auto days = taskUndoGroups(MeetingTaskChange::day(QStringLiteral("2026-03-12")), {inferred});
        QCOMPARE(days.front().first, MeetingTaskChange::of(MeetingTaskChange::Kind::InferredDay));
        QCOMPARE(taskUndoGroups(MeetingTaskChange::of(MeetingTaskChange::Kind::Deleted), {inferred}).front().first,
                 MeetingTaskChange::of(MeetingTaskChange::Kind::Restored));
    }
};

QTEST_GUILESS_MAIN(tst_TaskChanges)
#include "tst_TaskChanges.moc"
