/*
 * Applies task changes to meetings in a store and reads back what was written. The fixture creates
 * meetings with three note items and sends a change with a list of tasks through
 * applyTaskChange(), together with the function that finds tasks of replaced notes. The tests
 * cover notes items, the user's own tasks and lines of the user's notes, whose state lives in
 * different places. The result is false as soon as one meeting fails, while the others are still
 * saved.
 */
#include "DocumentFixture.h"

#include "meetings/document/MeetingTaskCarryOver.h"
#include "meetings/library/MeetingTaskChanges.h"
#include "meetings/notes/MeetingUserNote.h"

#include <QFileInfo>
#include <QTest>

using namespace qh;
using namespace qh::test;
using library::TaskItem;

namespace {

// The index counts from 0 and the key from 1, so index 2 in g1 gives "g1/a3". The generation need
// not be that of the stored notes, which is how a test makes a stale task.
TaskItem notesItem(const QUuid &meeting, const QString &generation, qint64 index, const QString &text)
{
    TaskItem item;
    item.meetingID = meeting;
    item.origin = {TaskItem::Origin::Kind::Notes, index, {}};
    item.key = QStringLiteral("%1/a%2").arg(generation).arg(index + 1);
    item.text = text;
    return item;
}

struct Fixture {
    LibraryFixture f;
    // Fixed, so stored times can be compared exactly.
    const QDateTime now = json::fromReferenceSeconds(800005000);
    // Notes of version 1 are needed only where ticks under the old bare keys matter.
    QUuid meeting(const MeetingEdits &edits = {}, qint64 notesVersion = 2, const Json &userNotes = {})
    {
        return f.addMeeting(readyRecord(QStringLiteral("M")), {},
                            aiNotes(QStringLiteral("g1"), {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}, notesVersion),
                            edits.toJson(), userNotes);
    }
    // Reads through the store again, so a test sees what was saved and not the object it passed
    // in.
    MeetingEdits edits(const QUuid &id)
    {
        return f.call([&](MeetingStore &s) { return s.edits(id); }).value();
    }
    bool save(const MeetingTaskChange &change, const std::vector<TaskItem> &items)
    {
        return f.call([&](MeetingStore &s) { return applyTaskChange(s, change, items, now, MeetingTaskCarryOver::taskReanchor()); });
    }
    qint64 editsStamp(const QUuid &id) { return QFileInfo(f.path(id, QStringLiteral("edits.json"))).lastModified().toMSecsSinceEpoch(); }
};

} // namespace

class tst_MeetingTaskChanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changesWithoutEffectWriteNothing()
    {
        Fixture x;
        const QUuid id = x.meeting();
        // The fixture has written this file itself. Once it is removed, its mere existence shows
        // whether a change wrote anything.
        QFile::remove(x.f.path(id, QStringLiteral("edits.json")));
        const TaskItem item = notesItem(id, QStringLiteral("g1"), 0, QStringLiteral("One"));
        // Blank text, restoring a task that is not deleted and an empty list of tasks all count as
        // success, though none of them changes anything.
        QVERIFY(x.save(MeetingTaskChange::text(QStringLiteral(" \n ")), {item}));
        QVERIFY(x.save(MeetingTaskChange::of(MeetingTaskChange::Kind::Restored), {item}));
        QVERIFY(x.save(MeetingTaskChange::done(true), {}));
        QVERIFY(!QFile::exists(x.f.path(id, QStringLiteral("edits.json"))));
        QVERIFY(x.save(MeetingTaskChange::text(QStringLiteral("  Uno ")), {item}));
        // The spaces around the new text are removed before it is stored.
        QCOMPARE(x.edits(id).actionText.value(item.key), QStringLiteral("Uno"));
    }

    // In notes of version 1 the third item can be ticked under "a3" as well as "g1/a3". Opening it
    // has to clear both, or the remaining tick would still show it as done.
    void openingAnOldItemClearsItsLegacyTick()
    {
        Fixture x;
        MeetingEdits edits;
        edits.completedActions.insert(QStringLiteral("a3"), true);
        edits.completedActions.insert(QStringLiteral("g1/a3"), true);
        const QUuid id = x.meeting(edits, 1);
        QVERIFY(x.save(MeetingTaskChange::done(false), {notesItem(id, QStringLiteral("g1"), 2, QStringLiteral("Three"))}));
        QVERIFY(x.edits(id).completedActions.isEmpty());
    }

    // Removing an owner and going back to the inferred one are different changes: the first stores
    // an empty owner, the second removes the entry.
    void ownersAndDays()
    {
        Fixture x;
        MeetingUserTask task = *MeetingUserTask::make(QStringLiteral("Mine"), x.now);
        MeetingEdits edits;
        edits.userTasks.push_back(task);
        const QUuid id = x.meeting(edits);
        const TaskItem notes = notesItem(id, QStringLiteral("g1"), 0, QStringLiteral("One"));
        // Starts as a copy of the notes item; origin and key make it point to the user's task, so
        // one change covers both kinds.
        TaskItem own = notes;
        own.origin = {TaskItem::Origin::Kind::User, 0, task.id};
        own.key = QStringLiteral("user/") + json::uuidText(task.id);
        QVERIFY(x.save(MeetingTaskChange::owner(std::nullopt), {notes, own}));
        QVERIFY(x.save(MeetingTaskChange::day(std::nullopt), {notes, own}));
        MeetingEdits stored = x.edits(id);
        // The fallback "absent" tells a stored empty string from a missing entry, which would
        // otherwise look alike.
        QCOMPARE(stored.actionOwner.value(notes.key, QStringLiteral("absent")), QString());
        QCOMPARE(stored.actionDue.value(notes.key, QStringLiteral("absent")), QString());
        QCOMPARE(stored.userTasks[0].owner, QString());
        QVERIFY(!stored.userTasks[0].dueDay);
        QVERIFY(x.save(MeetingTaskChange::of(MeetingTaskChange::Kind::InferredOwner), {notes, own}));
        stored = x.edits(id);
        QVERIFY(!stored.actionOwner.contains(notes.key));
        QVERIFY(!stored.userTasks[0].owner);
    }

    // The meeting that cannot be written stands between two tasks of the good one, so this also
    // shows that a failure does not stop the tasks after it.
    void meetingsFailAlone()
    {
        Fixture x;
        const QUuid good = x.meeting();
        MeetingEdits newer;
        // Edits of version 3 make the meeting read-only: neither the change nor a new user task is
        // accepted for it.
        newer.version = 3;
        const QUuid readOnly = x.meeting(newer);
        const bool saved = x.save(MeetingTaskChange::archived(true), {notesItem(good, QStringLiteral("g1"), 0, QStringLiteral("One")),
                                                                      notesItem(readOnly, QStringLiteral("g1"), 0, QStringLiteral("One")),
                                                                      notesItem(good, QStringLiteral("g1"), 1, QStringLiteral("Two"))});
        QVERIFY(!saved);
        const MeetingEdits stored = x.edits(good);
        QCOMPARE(stored.archivedActions.value(QStringLiteral("g1/a1")), x.now);
        QCOMPARE(stored.archivedActions.value(QStringLiteral("g1/a2")), x.now);
        QVERIFY(!x.f.call([&](MeetingStore &s) { return addUserTask(s, QStringLiteral("Task"), readOnly, x.now); }));
        // The meeting is writable here, so the refusal comes from the text, which has no content.
        QVERIFY(!x.f.call([&](MeetingStore &s) { return addUserTask(s, QStringLiteral("\n\n"), good, x.now); }));
    }

    // A task read earlier may not overwrite a line whose mentions have changed since. The item
    // first lacks the stored mention and is refused.
    void staleUserNoteTextIsRefused()
    {
        Fixture x;
        MeetingUserNote line;
        line.id = QUuid::createUuid();
        line.kind = MeetingUserNote::Kind::Todo;
        line.text = QStringLiteral("Ask @Bo");
        // The label "@Bo" starts at position 4 of "Ask @Bo".
        line.mentions = {MeetingMentionSpan{4, QStringLiteral("@Bo"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true}};
        const QUuid id = x.meeting({}, 2, MeetingUserNote::listToJson({line}));
        TaskItem item;
        item.meetingID = id;
        item.origin = {TaskItem::Origin::Kind::UserNote, 0, line.id};
        item.key = QStringLiteral("note/") + json::uuidText(line.id);
        item.text = line.text;
        // Read before the mention was written.
        QVERIFY(!x.save(MeetingTaskChange::text(QStringLiteral("Ask Bo today")), {item}));
        const auto stored = x.f.call([&](MeetingStore &s) { return s.readFile(QStringLiteral("user-notes.json"), id); });
        QCOMPARE(MeetingUserNote::listFromJson(*stored).value().front().text, line.text);

        // Now the task knows the stored mentions, so the save goes through. "@Bo" is still at
        // position 4 in the new text, and the mention is kept unchanged.
        item.mentions = item.storedMentions = line.mentions;
        QVERIFY(x.save(MeetingTaskChange::text(QStringLiteral("Ask @Bo today")), {item}));
        const auto after = x.f.call([&](MeetingStore &s) { return s.readFile(QStringLiteral("user-notes.json"), id); });
        const MeetingUserNote saved = MeetingUserNote::listFromJson(*after).value().front();
        QCOMPARE(saved.text, QStringLiteral("Ask @Bo today"));
        QCOMPARE(saved.mentions, line.mentions);
    }

    // The task comes from g0 while the meeting holds g1. Its text equals that of the first item,
    // but equal text alone is not enough to find it.
    void itemsOfReplacedNotesAreFoundAgain()
    {
        Fixture x;
        const QUuid id = x.meeting();
        TaskItem stale = notesItem(id, QStringLiteral("g0"), 0, QStringLiteral("One"));
        // Without an anchor the item cannot be found: the meeting fails, nothing is written.
        QVERIFY(!x.save(MeetingTaskChange::done(true), {stale}));
        QVERIFY(x.edits(id).completedActions.isEmpty());
        // The anchor has an id but no original text, so it leads to no item of the current notes.
        MeetingSummaryCorrection anchor;
        anchor.id = QUuid::createUuid();
        stale.notesAnchor = anchor;
        // Deleting a task its notes no longer hold leaves a pending deletion.
        QVERIFY(x.save(MeetingTaskChange::of(MeetingTaskChange::Kind::Deleted), {stale}));
        // The pending deletion is kept as a correction, to be applied if later notes bring the
        // task back.
        QCOMPARE(x.edits(id).summaryCorrections.size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingTaskChanges)
#include "tst_MeetingTaskChanges.moc"
