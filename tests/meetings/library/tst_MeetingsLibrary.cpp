/*
 * Drives a MeetingsLibrary over meetings written by the fixture and checks the rows, tasks, search
 * matches, deletions and navigation it publishes. Each test builds its own ModelFixture, and most
 * add meetings and then call load(), which waits for the list and for the indexing. The library's
 * slower methods return coroutine tasks: QCoro::waitFor() runs the event loop until one is done,
 * while a task kept in a variable lets the test look at what is shown before the save lands. Order
 * and time are steered by hand, through a semaphore that blocks a job on the index and through
 * f.clock, which moves when a test advances it.
 */
#include "LibraryFixture.h"

#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;
using library::TaskItem;
using library::UserNote;

namespace {

// The model is built from members of the base fixture. These are constructed before it and
// destroyed after it, so the store, the people and the clock outlive the model that was given
// them.
struct ModelFixture : LibraryFixture {
    MeetingsLibrary model{*store, *people, clock, QStringLiteral("Ada")};

    // The spy exists before refresh() starts, so an indexingFinished sent while the refresh is
    // still being awaited is counted too. Made after the wait, it could miss that signal and run
    // into the 10 s limit. The method can be called again later in a test: each call has a fresh
    // spy and waits for a signal of its own.
    void load()
    {
        QSignalSpy indexed(&model, &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(model.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(indexed.count() > 0, 10000);
    }
    // Keeps the order of the list, which the tests compare as well. An entry without a title gives
    // an empty string, so the result has one item per row.
    QStringList titles() const
    {
        QStringList out;
        for (const auto &e : model.entries())
            out << e.title.value_or(QString());
        return out;
    }
    // Looks at the disk, not at the model. QUuid::toString() gives lower-case digits while the
    // folder looked for has upper-case ones, so toUpper() matters where file names are
    // case-sensitive.
    bool inTrash(const QUuid &id) const { return QFileInfo::exists(root() + QStringLiteral("/.trash/") + id.toString(QUuid::WithoutBraces).toUpper()); }
};

// A note of this kind turns up among its meeting's tasks once the meeting is indexed. The fresh id
// keeps two notes with the same text apart.
UserNote todo(const QString &text)
{
    UserNote note;
    note.id = QUuid::createUuid();
    note.text = text;
    note.kind = UserNote::Kind::Todo;
    return note;
}

// Notes when the pending writes begun before it are over.
QCoro::Task<void> noteWhenWritesAreOver(MeetingsLibrary &model, bool &over)
{
    // QCoro tasks start at once, so the caller gets the task back with this wait already begun.
    // Model and flag are held by reference and must live until the task is over.
    co_await model.pendingWrites();
    over = true;
}

} // namespace

// QTest runs the private slots in the order they are declared. Whatever a test needs is local to
// it, so one can be moved or run alone without changing another.
class tst_MeetingsLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty library has to count as loaded and indexed as well. After that the order is newest
    // first: the record starting at 800000001 stands above the one at 800000000, although it was
    // added second.
    void listsAndIndexes()
    {
        ModelFixture f;
        f.load();
        QVERIFY(f.model.hasLoaded() && f.model.hasIndexed());
        QVERIFY(f.model.entries().empty());

        const QUuid older = f.addMeeting(readyRecord(QStringLiteral("Older"), 800000000), {}, {}, {}, userNotesJson({todo(QStringLiteral("Call back"))}));
        f.addMeeting(readyRecord(QStringLiteral("Newer"), 800000001));
        QSignalSpy tasks(&f.model, &MeetingsLibrary::indexedTasksChanged);
        f.load();
        QCOMPARE(f.titles(), (QStringList{QStringLiteral("Newer"), QStringLiteral("Older")}));
        QTRY_COMPARE(f.model.indexedTasks().size(), size_t(1));
        QCOMPARE(f.model.indexedTasks().front().meetingID, older);
        QVERIFY(f.model.digests().contains(older));

        // Requests during one synchronisation lead to exactly one more.
        // The index is held busy so that every request lands during the first synchronisation.
        QSemaphore busy;
        // The semaphore starts with no permits, so the job blocks in acquire() until the release
        // below. Work queued on the index after it has to wait.
        f.model.index().run([&](MeetingLibraryIndex &) { busy.acquire(); });
        QSignalSpy finished(&f.model, &MeetingsLibrary::indexingFinished);
        // The first of the four requests starts a synchronisation; the other three find it under
        // way and share one follow-up. That makes two finished signals instead of four.
        for (int i = 0; i < 4; ++i)
            f.model.reindex();
        busy.release();
        QTRY_COMPARE(finished.count(), 2);
        // QTRY_COMPARE returns as soon as the count reaches 2 and would not see a third signal.
        // The short wait gives one the time to arrive before the count is compared again.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 2);
    }

    void searchesContent()
    {
        ModelFixture f;
        // The first two lines have the same speaker and text, the third differs. All three contain
        // the searched word, yet two matches are expected: the repeated line is shown once.
        const QUuid budget = f.addMeeting(readyRecord(QStringLiteral("Budget"), 800000000),
                                          transcriptJson({{"S0", "the forecast is due"}, {"S0", "the forecast is due"}, {"S1", "a new forecast"}}));
        const QUuid plan = f.addMeeting(readyRecord(QStringLiteral("Forecast planning"), 800000100));
        f.load();
        // The blanks around the query are dropped and the rest matches the beginning of a word, so
        // "forec" finds "forecast" in one meeting's transcript and "Forecast" in the other's
        // title.
        QCoro::waitFor(f.model.search(QStringLiteral("  forec ")));
        const auto &matches = f.model.searchMatches();
        QCOMPARE(matches.size(), 2);
        // A meeting found by its title alone has an entry with no lines. value() would also return
        // an empty list for an absent key; the size of 2 checked before shows that the entry is
        // there.
        QVERIFY(matches.value(plan).empty());
        const auto lines = matches.value(budget);
        QCOMPARE(lines.size(), size_t(2));
        QVERIFY(lines[0].snippet != lines[1].snippet);
        QCOMPARE(lines[0].kind, MeetingTextIndex::Kind::Transcript);
        // A query of nothing but white space clears the matches of the search before it instead of
        // leaving them on show.
        QCoro::waitFor(f.model.search(QStringLiteral(" \n ")));
        QVERIFY(f.model.searchMatches().isEmpty());

        // matches() needs no index. Without a title the app name is compared, ignoring case, so
        // "zoom" finds "ZOOM Rooms". A blank query matches the entry, and an entry with neither
        // title nor app name does not match a word.
        MeetingStore::IndexEntry untitled;
        untitled.appName = QStringLiteral("ZOOM Rooms");
        QVERIFY(MeetingsLibrary::matches(untitled, QStringLiteral("zoom")));
        QVERIFY(MeetingsLibrary::matches(untitled, QStringLiteral(" \t")));
        QVERIFY(!MeetingsLibrary::matches(MeetingStore::IndexEntry{}, QStringLiteral("zoom")));
    }

    // A renamed meeting's row has its new title at once; a refresh that read the index before the
    // rename and lands afterwards does not put the old title back.
    void aSavedRecordShowsAtOnce()
    {
        ModelFixture f;
        const QUuid id = f.addMeeting(readyRecord(QStringLiteral("Old name"), 800000000));
        f.addMeeting(readyRecord(QStringLiteral("Other"), 800000100));
        f.load();
        // Made after load(), so the signals of the first listing are not counted.
        QSignalSpy changed(&f.model, &MeetingsLibrary::entriesChanged);
        auto refreshing = f.model.refresh(); // reads the index on the store's thread first
        const auto renamed = f.call([&](MeetingStore &s) { return s.setTitle(QStringLiteral("New name"), id); });
        QVERIFY(renamed);
        // Puts the saved record into its row without reading the store. The titles are compared
        // before the refresh is awaited, so the new name can only come from this call.
        f.model.showSaved(*renamed);
        QCOMPARE(f.titles(), (QStringList{QStringLiteral("Other"), QStringLiteral("New name")}));
        QCOMPARE(changed.count(), 1);
        QCoro::waitFor(std::move(refreshing));
        QCOMPARE(f.titles(), (QStringList{QStringLiteral("Other"), QStringLiteral("New name")}));
        // Saved again unchanged, or a meeting the list does not hold: nothing to publish.
        f.model.showSaved(*renamed);
        MeetingRecord unknown = *renamed;
        unknown.id = QUuid::createUuid();
        f.model.showSaved(unknown);
        // Still the one signal from the first showSaved(): neither the refresh that landed in
        // between nor the two calls above have published anything.
        QCOMPARE(changed.count(), 1);
    }

    void refreshesFasterWhileBusy()
    {
        ModelFixture f;
        MeetingRecord live = readyRecord(QStringLiteral("Live"), 800000000);
        live.phase = MeetingPhase::Recording;
        f.addMeeting(live);
        // Calls to beginRefreshing() are counted, so two of them need two calls to
        // endRefreshing(). After the first end the refreshing has to go on for the other holder.
        f.model.beginRefreshing();
        f.model.beginRefreshing();
        // The clock has not been moved and load() was not called, so this row comes from a refresh
        // made as soon as refreshing began.
        QTRY_COMPARE(f.model.entries().size(), size_t(1));
        f.model.endRefreshing();
        QVERIFY(f.model.isRefreshing());
        f.addMeeting(readyRecord(QStringLiteral("Second"), 800000100));
        // With a meeting still recording in the list, two seconds on the test clock are enough for
        // the next refresh to come due and find the second meeting.
        f.clock.advance(2s);
        QTRY_COMPARE(f.model.entries().size(), size_t(2));
        f.model.endRefreshing();
        // One end more than there were begins. It has to leave the refreshing stopped.
        f.model.endRefreshing();
        QVERIFY(!f.model.isRefreshing());
    }

    void taskEdits()
    {
        ModelFixture f;
        // The two tasks come from different places: A's from a to-do among the user's notes, B's
        // from the user tasks in its edits. tasks() lists both.
        const QUuid a = f.addMeeting(readyRecord(QStringLiteral("A"), 800000000), {}, {}, {}, userNotesJson({todo(QStringLiteral("First"))}));
        MeetingEdits edits;
        edits.userTasks.push_back(*MeetingUserTask::make(QStringLiteral("Second"), f.clock.wallNow()));
        f.addMeeting(readyRecord(QStringLiteral("B"), 800000100), {}, {}, edits.toJson());
        f.load();
        QTRY_COMPARE(f.model.tasks().size(), size_t(2));
        const TaskItem first = f.model.tasks(a).front();

        // Shown at once, merged, cleaned up only by the last save that touched it.
        auto tick = f.model.apply(MeetingTaskChange::done(true), {first});
        auto rename = f.model.apply(MeetingTaskChange::text(QStringLiteral("  Renamed \n")), {first});
        const auto pending = f.model.pendingTasks().value(MeetingsLibrary::pendingKey(first));
        QCOMPARE(pending.isDone, true);
        QCOMPARE(pending.text, QStringLiteral("Renamed"));
        // Two edits have touched the task, so its pending entry carries token 2. When the save of
        // the tick ends, the entry belongs to the later rename and stays; the end of the rename
        // removes it.
        QCOMPARE(pending.token, 2);
        QCOMPARE(f.model.tasks(a).front().text, QStringLiteral("Renamed"));
        QCoro::waitFor(tick);
        QVERIFY(f.model.pendingTasks().contains(MeetingsLibrary::pendingKey(first)));
        QCoro::waitFor(rename);
        QVERIFY(f.model.pendingTasks().isEmpty());
        const TaskItem saved = f.model.tasks(a).front();
        QVERIFY(saved.isDone);
        QCOMPARE(saved.text, QStringLiteral("Renamed"));

        // Deleting hides a task at once; restoring before the save brings it back.
        auto remove = f.model.apply(MeetingTaskChange::of(MeetingTaskChange::Kind::Deleted), {saved});
        QCOMPARE(f.model.tasks().size(), size_t(1));
        // Restoring needs the copy taken earlier, because tasks() no longer lists the deleted
        // task. Neither save has been awaited yet, so the counts of 1 and then 2 come from the
        // pending changes alone.
        auto restore = f.model.apply(MeetingTaskChange::of(MeetingTaskChange::Kind::Restored), {saved});
        QCOMPARE(f.model.tasks().size(), size_t(2));
        QCoro::waitFor(remove);
        QCoro::waitFor(restore);
        QCOMPARE(f.model.tasks().size(), size_t(2));

        // An owner that is none of the meeting's voices keeps its token but shows no name.
        auto owner = f.model.apply(MeetingTaskChange::owner(QStringLiteral("S9")), {saved});
        const TaskItem owned = f.model.tasks(a).front();
        QVERIFY(!owned.owner && owned.ownerToken == QStringLiteral("S9") && owned.ownerSetByUser && !owned.isMine);
        QCoro::waitFor(owner);

        // A failed save counts once, whatever it touched.
        f.call([&](MeetingStore &s) { s.markReadOnly(a); });
        // The change covers the tasks of both meetings, of which a alone is read-only. Its failure
        // raises the count to 1, no pending entry is left behind, and a's task shows its stored
        // state again, not archived.
        QCoro::waitFor(f.model.apply(MeetingTaskChange::archived(true), f.model.tasks()));
        QCOMPARE(f.model.taskSaveFailures(), 1);
        QVERIFY(f.model.pendingTasks().isEmpty());
        QVERIFY(!f.model.tasks(a).front().isArchived);

        // An edit of no tasks has to end normally and leave nothing pending.
        QCoro::waitFor(f.model.apply(MeetingTaskChange::done(true), {}));
        QCOMPARE(f.model.pendingTasks().size(), 0);
        // Text made of blanks adds no task. The meeting is still read-only, so the unchanged count
        // of 1 also shows that no failed save came of it.
        QCoro::waitFor(f.model.addTask(QStringLiteral("   "), a));
        QCOMPARE(f.model.taskSaveFailures(), 1);
    }

    // A new task is stored at once, not after the edits' saves queued before it: an edit of
    // another meeting held in its re-read does not hold the new task back.
    void anAddedTaskWaitsForNoEditsSave()
    {
        ModelFixture f;
        const QUuid a = f.addMeeting(readyRecord(QStringLiteral("A"), 800000000), {}, {}, {}, userNotesJson({todo(QStringLiteral("First"))}));
        const QUuid b = f.addMeeting(readyRecord(QStringLiteral("B"), 800000100), {}, {}, MeetingEdits().toJson());
        f.load();
        QTRY_COMPARE(f.model.tasks(a).size(), size_t(1));

        QSemaphore busy;
        // Asks the store itself, which has the new task before the model needs to show it. A
        // meeting whose edits cannot be read counts as having none.
        auto userTasksOf = [&](const QUuid &id) {
            return f.call([&](MeetingStore &s) {
                const auto edits = s.edits(id);
                return edits ? edits->userTasks.size() : size_t(0);
            });
        };
        auto ticking = f.model.apply(MeetingTaskChange::done(true), f.model.tasks(a));
        f.model.index().run([&](MeetingLibraryIndex &) { busy.acquire(); });
        auto adding = f.model.addTask(QStringLiteral("  Book the room "), b);
        QTRY_COMPARE(userTasksOf(b), size_t(1));
        // The tick is still pending although b's task has been stored. Without this check the test
        // would also pass if the tick had simply finished first.
        QVERIFY(!f.model.pendingTasks().isEmpty());
        // Has to come before the two waits below, since the tick cannot finish while the index is
        // blocked.
        busy.release();
        QCoro::waitFor(std::move(ticking));
        QCoro::waitFor(std::move(adding));
        QCOMPARE(f.model.tasks(b).size(), size_t(1));
        // The blanks around the typed text were removed: "  Book the room " is stored as "Book the
        // room".
        QCOMPARE(f.model.tasks(b).front().text, QStringLiteral("Book the room"));
        QVERIFY(f.model.tasks(a).front().isDone);
        QCOMPARE(f.model.taskSaveFailures(), 0);
    }

    // An edit stored in a meeting the library has read already (a ticked action item, a named
    // voice) reaches its tasks at once: the digest is read again, not kept.
    void editedMeetingIsReadAgain()
    {
        ModelFixture f;
        const QUuid a = f.addMeeting(readyRecord(QStringLiteral("A")), transcriptJson({{"S0", "Hello"}, {"S1", "I send it"}}),
                                     notesJson(QStringLiteral("g1"), {{QStringLiteral("Send the deck"), QStringLiteral("S1"), QString()}}));
        f.load();
        QTRY_COMPARE(f.model.tasks(a).size(), size_t(1));
        QVERIFY(f.model.digests().contains(a));
        const TaskItem before = f.model.tasks(a).front();
        QVERIFY(!before.isDone);
        QVERIFY(before.owner != QStringLiteral("Maria"));

        MeetingEdits edits;
        edits.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Maria"));
        // A finished action is recorded under the key of its task, so the key has to come from the
        // task as the library listed it.
        edits.completedActions.insert(before.key, true);
        // Goes straight to the store, past the model. The library hears of the change through the
        // refreshEdited() call that follows and not before.
        QVERIFY(f.call([&](MeetingStore &s) { return s.writeFile(edits.toJson(), QStringLiteral("edits.json"), a); }));
        QCoro::waitFor(f.model.refreshEdited(a));
        // Read directly, without a retry: once refreshEdited() is over, the tasks already reflect
        // the new edits.
        const TaskItem after = f.model.tasks(a).front();
        QVERIFY(after.isDone);
        QCOMPARE(after.owner, std::optional<QString>(QStringLiteral("Maria")));
    }

    // Indexing on demand is for a meeting shown before the first synchronisation reached it: a
    // meeting the library holds already, or one still being processed, is not read for it.
    void refreshMeetingReadsOnlyAMeetingNotYetIndexed()
    {
        ModelFixture f;
        const QUuid ready = f.addMeeting(readyRecord(QStringLiteral("Ready"), 800000000));
        MeetingRecord busy = readyRecord(QStringLiteral("Busy"), 800000100);
        busy.phase = MeetingPhase::Processing;
        const QUuid processing = f.addMeeting(busy);
        f.load();
        QTRY_VERIFY(f.model.digests().contains(ready));
        // Runs on the index and waits for the answer, so jobs queued earlier are counted. The
        // number tells how many reads of that meeting were started, which shows a needless read
        // even when its result would be the same.
        const auto reads = [&](QUuid id) { return f.model.index().sync([id](MeetingLibraryIndex &i) { return i.readsStarted(id); }); };
        const qint64 before = reads(ready);
        QCOMPARE(before, 1);
        QCoro::waitFor(f.model.refreshMeeting(ready));
        QCoro::waitFor(f.model.refreshMeeting(processing));
        QCOMPARE(reads(ready), before);
        // The meeting being processed is in the list but was not read by load() either, hence zero
        // and not one.
        QCOMPARE(reads(processing), 0);
        QVERIFY(!f.model.digests().contains(processing));
    }

    void pendingWritesWaitForTheQueuedSaves()
    {
        ModelFixture f;
        const QUuid a = f.addMeeting(readyRecord(QStringLiteral("A"), 800000000), {}, {}, {}, userNotesJson({todo(QStringLiteral("First"))}));
        f.load();
        QTRY_COMPARE(f.model.tasks().size(), size_t(1));
        // With no save in the queue the wait has to end by itself instead of hanging until the
        // next save.
        QCoro::waitFor(f.model.pendingWrites()); // nothing queued
        const TaskItem first = f.model.tasks(a).front();
        auto tick = f.model.apply(MeetingTaskChange::done(true), {first});
        auto rename = f.model.apply(MeetingTaskChange::text(QStringLiteral("Renamed")), {first});
        QVERIFY(!f.model.pendingTasks().isEmpty());
        // One wait covers both queued saves. Neither tick nor rename has been awaited here, so the
        // empty pendingTasks() and the new text below are owed to pendingWrites() alone.
        QCoro::waitFor(f.model.pendingWrites());
        QVERIFY(f.model.pendingTasks().isEmpty());
        QCOMPARE(f.model.tasks(a).front().text, QStringLiteral("Renamed"));
        QCoro::waitFor(tick);
        QCoro::waitFor(rename);

        // A new task still being stored is waited for too: whoever waits (notes about to be
        // replaced, a page about to load) finds it among the meeting's tasks.
        QSemaphore busy;
        // A failed QVERIFY returns from the test at once, and the job on the index would then stay
        // blocked. The guard is declared after the semaphore, so it runs while the semaphore still
        // exists.
        auto release = qScopeGuard([&busy] { busy.release(); }); // a failed check frees the index too
        f.model.index().run([&](MeetingLibraryIndex &) { busy.acquire(); });
        auto adding = f.model.addTask(QStringLiteral("Book the room"), a);
        bool over = false;
        auto waiting = noteWhenWritesAreOver(f.model, over);
        // The coroutine has already run up to its wait, so a false flag means that it is really
        // held by the unfinished task.
        QVERIFY(!over);
        // From here the release is made by hand. The guard would otherwise add a second permit
        // when the test ends.
        release.dismiss();
        busy.release();
        QCoro::waitFor(std::move(waiting));
        QCOMPARE(f.model.tasks(a).size(), size_t(2));
        QCoro::waitFor(std::move(adding));

        // Two turns of the saves told in one turn of the event loop (two new tasks stored at
        // once): the wait that the first ends is gone when the second reaches it.
        for (int round = 0; round < 20; ++round) {
            // Blocks the index again for this round, so the new task is still being stored when
            // the wait on it begins.
            f.model.index().run([&](MeetingLibraryIndex &) { busy.acquire(); });
            auto one = f.model.addTask(QStringLiteral("One %1").arg(round), a);
            bool done = false;
            {
                auto waitingNow = noteWhenWritesAreOver(f.model, done);
                // Serves as the context of the connection below, which therefore ends with this
                // block. The handler cannot run later, when echoed no longer exists.
                QObject echo;
                bool echoed = false;
                // Sends the signal a second time from inside its own delivery. exchange() returns
                // false on the first call and true on the nested one; without that flag the
                // handler would call itself without end.
                connect(&f.model, &MeetingsLibrary::saveTurnChanged, &echo, [&] {
                    if (!std::exchange(echoed, true))
                        Q_EMIT f.model.saveTurnChanged();
                });
                busy.release();
                QCoro::waitFor(std::move(waitingNow));
            }
            QVERIFY(done);
            // The second turn's call, posted beside the first, is delivered now.
            QCoreApplication::processEvents();
            // Ends the round's own task, so the next round starts with no save left over from this
            // one.
            QCoro::waitFor(std::move(one));
        }
    }

    void deletionAndUndo()
    {
        ModelFixture f;
        const QUuid a = f.addMeeting(readyRecord(QStringLiteral("A"), 800000000));
        const QUuid b = f.addMeeting(readyRecord(QStringLiteral("B"), 800000100));
        const QUuid recording = f.addMeeting(readyRecord(QStringLiteral("Rec"), 800000200));
        QList<QUuid> selected;
        MeetingsNavigator navigator;
        // Collects the meetings that get selected and skips the signals that clear the selection.
        // The list is declared before the navigator, so it outlives the object whose signals write
        // to it.
        connect(&navigator, &MeetingsNavigator::selectionChanged, [&] {
            if (navigator.selection())
                selected << navigator.selection()->id;
        });
        f.model.setNavigator(&navigator);
        int purges = 0;
        MeetingsLibrary::Hooks hooks;
        // Names the meeting being recorded. canDelete() refuses it, and deleteMeeting() leaves the
        // list at three rows.
        hooks.recordingMeeting = [&] { return std::optional<QUuid>(recording); };
        hooks.didPurge = [&]() -> QCoro::Task<void> {
            ++purges;
            co_return;
        };
        f.model.setHooks(hooks);
        f.load();
        QSignalSpy failed(&f.model, &MeetingsLibrary::deletionFailed);

        QVERIFY(!f.model.canDelete(recording));
        QCoro::waitFor(f.model.deleteMeeting(recording));
        QCOMPARE(f.model.entries().size(), size_t(3));

        // Undo within the window: back in the list, selected, and no purge follows.
        QCoro::waitFor(f.model.deleteMeeting(a));
        QCOMPARE(f.model.lastDeleted(), a);
        QCOMPARE(f.model.entries().size(), size_t(2));
        // Two seconds after the deletion the undo is still open.
        f.clock.advance(2s);
        QCoro::waitFor(f.model.undoDelete());
        QCOMPARE(f.model.entries().size(), size_t(3));
        QCOMPARE(selected, QList<QUuid>{a});
        // Far past the end of the undo window. A purge left scheduled by the undone deletion would
        // come due here, and the short wait lets it run before the count is checked.
        f.clock.advance(10s);
        QTest::qWait(50);
        QCOMPARE(purges, 0);

        // Two deletions 3 s apart: the first window purges nothing, the second purges both.
        QSignalSpy purged(&f.model, &MeetingsLibrary::purged);
        QCoro::waitFor(f.model.deleteMeeting(a));
        f.clock.advance(3s);
        QCoro::waitFor(f.model.deleteMeeting(b));
        // Now 8 s after the first deletion and 5 s after the second. Nothing is purged, as the
        // second deletion started the window afresh for both meetings.
        f.clock.advance(5s);
        QTest::qWait(50);
        QCOMPARE(purged.count(), 0);
        QVERIFY(f.inTrash(a));
        // Now 8 s after the second deletion, and its window is over. Both folders leave the trash
        // together, with one purged signal and one call of the didPurge hook, not one for each
        // meeting.
        f.clock.advance(3s);
        QTRY_COMPARE(purged.count(), 1);
        QVERIFY(!f.model.lastDeleted());
        QVERIFY(!f.inTrash(a) && !f.inTrash(b));
        QCOMPARE(purges, 1);
        QCOMPARE(failed.count(), 0);

        // A restore that fails is reported instead of selecting a meeting that is gone.
        const QUuid c = f.addMeeting(readyRecord(QStringLiteral("C"), 800000300));
        QCoro::waitFor(f.model.refresh());
        QCoro::waitFor(f.model.deleteMeeting(c));
        // Takes the folder out of the trash behind the library's back, so the undo has nothing
        // left to restore.
        QVERIFY(QDir(f.root() + QStringLiteral("/.trash/") + c.toString(QUuid::WithoutBraces).toUpper()).removeRecursively());
        QCoro::waitFor(f.model.undoDelete());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(1).value<MeetingsLibrary::DeletionFailure>(), MeetingsLibrary::DeletionFailure::Restore);
        // Still the single selection made by the first successful undo; the failed one selected
        // nothing.
        QCOMPARE(selected, QList<QUuid>{a});
    }

    void navigatorFollowsTheList()
    {
        ModelFixture f;
        const QUuid a = f.addMeeting(readyRecord(QStringLiteral("A"), 800000000));
        const QUuid b = f.addMeeting(readyRecord(QStringLiteral("B"), 800000100));
        MeetingsNavigator navigator;
        f.model.setNavigator(&navigator);
        f.load();
        // Gives the navigator all three things that can refer to b: a page, a place in the list to
        // walk, and a selection. The deletion below has to clear each of them.
        navigator.open(MeetingsNavigator::Route::meeting(b, MeetingPageTab::Transcript), std::vector<QUuid>{b, a});
        navigator.select(MeetingsNavigator::Selection::meeting(b));

        // A meeting that leaves the list leaves the navigator too.
        QCoro::waitFor(f.model.deleteMeeting(b));
        QCOMPARE(navigator.routes(), std::vector<MeetingsNavigator::Route>{MeetingsNavigator::Route::home()});
        QCOMPARE(navigator.selection(), std::nullopt);
        QCOMPARE(navigator.chrono(), std::vector<QUuid>{a});

        // Bringing it back selects it, so the user sees it again.
        QCoro::waitFor(f.model.undoDelete());
        QCOMPARE(navigator.selection(), MeetingsNavigator::Selection::meeting(b));

        // The library holds the navigator weakly.
        {
            MeetingsNavigator gone;
            f.model.setNavigator(&gone);
        }
        // Removing a row makes the library update its navigator, which has been destroyed by now.
        // A plain pointer would dangle here; the deletion has to go through without a navigator.
        QCoro::waitFor(f.model.deleteMeeting(a));
        QCOMPARE(f.model.entries().size(), size_t(1));
    }

    void deletionRefusals()
    {
        ModelFixture f;
        const QUuid a = f.addMeeting(readyRecord(QStringLiteral("A")));
        MeetingsLibrary::Hooks hooks;
        // Answers no to every deletion. The refusal is reported as UnsavedSummary, the row stays,
        // and lastDeleted() is empty, so there is nothing to undo.
        hooks.beginDeleting = [](QUuid) -> QCoro::Task<bool> { co_return false; };
        f.model.setHooks(hooks);
        f.load();
        QSignalSpy failed(&f.model, &MeetingsLibrary::deletionFailed);
        QCoro::waitFor(f.model.deleteMeeting(a));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(1).value<MeetingsLibrary::DeletionFailure>(), MeetingsLibrary::DeletionFailure::UnsavedSummary);
        QCOMPARE(f.model.entries().size(), size_t(1));
        QVERIFY(!f.model.lastDeleted());
    }

    void lastTimeOfASeries()
    {
        ModelFixture f;
        MeetingRecord earlier = readyRecord(QStringLiteral("Weekly"), 800000000);
        earlier.calendarSeriesID = QStringLiteral("series");
        earlier.calendarRecurring = true;
        earlier.calendarTitle = QStringLiteral("Weekly Sync");
        MeetingEdits edits;
        // Owned by the voice S1, so it is left out of what the user is reminded of. The task
        // without an owner is kept, which is why "Mine" alone is expected below.
        MeetingUserTask theirs = *MeetingUserTask::make(QStringLiteral("Theirs"), f.clock.wallNow());
        theirs.owner = QStringLiteral("S1");
        edits.userTasks = {theirs, *MeetingUserTask::make(QStringLiteral("Mine"), f.clock.wallNow())};
        const QUuid id = f.addMeeting(earlier, {}, notesJson(QStringLiteral("g"), {}, QString(), {QStringLiteral("Who pays?")}), edits.toJson());
        f.load();
        QTRY_VERIFY(f.model.digests().contains(id));
        // 61 s after the earlier meeting's start at 800000000, one second beyond the limit. The
        // loop further down tries 30, 59 and 60 s, and none of them finds the meeting.
        const QDateTime now = json::fromReferenceSeconds(800000061);
        auto last = QCoro::waitFor(f.model.lastTime(MeetingSeriesKey{QStringLiteral("series"), {}, {}, {}}, now));
        QVERIFY(last);
        QCOMPARE(last->tasks, QStringList{QStringLiteral("Mine")});
        QCOMPARE(last->questions, QStringList{QStringLiteral("Who pays?")});
        // Too recent (30 s, and exactly 60 s before the start); a key with a calendar only; a
        // title that matches by folding.
        for (const qint64 start : {800000030, 800000059, 800000060})
            QVERIFY(!QCoro::waitFor(f.model.lastTime(MeetingSeriesKey{QStringLiteral("series"), {}, {}, {}}, json::fromReferenceSeconds(start))));
        QVERIFY(!QCoro::waitFor(f.model.lastTime(MeetingSeriesKey{{}, {}, QStringLiteral("cal"), {}}, now)));
        // No series id is given here. " weekly sync " finds the calendar title "Weekly Sync" once
        // blanks and case are set aside.
        QVERIFY(QCoro::waitFor(f.model.lastTime(MeetingSeriesKey{{}, {}, {}, QStringLiteral(" weekly sync ")}, now)));
    }
};

// Gives the tests a QCoreApplication, whose event loop the waits and queued calls need, without a
// display. The .moc include has to follow because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(tst_MeetingsLibrary)
#include "tst_MeetingsLibrary.moc"
