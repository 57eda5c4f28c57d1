/*
 * Checks how an edited summary field is recorded in a meeting's edits, and what happens when the
 * notes or the edits have changed since the field was shown. Several tests drive the Save helper,
 * which builds the shown document from the stored notes and the edits so far and passes both to
 * recordEdit, so the steps of a test build on each other and cannot be reordered. Others call
 * recordEdit directly with an older shown document. The last test goes through E::save and a
 * store, down to the edits file on disk.
 */
#include "SummaryFixture.h"

#include "../store/StoreFixture.h"

#include "meetings/summary/MeetingSummaryCorrections.h"
#include "meetings/summary/MeetingSummaryEdit.h"

#include <QTest>

using namespace qh;
using namespace qh::summarytest;
using Kind = MeetingSummaryField::Kind;
using F = MeetingSummaryField;
using MeetingSummaryCorrections::applyingCorrections;
namespace E = MeetingSummaryEdit;

namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Holds the notes and edits of one test. The edits carry over from call to call, while the notes
// stay as the fixture made them unless a test replaces them.
struct Save {
    MeetingNotesDocument stored = notes();
    MeetingEdits edits;

    // Saves `text` over `field` as shown from the edits as they are now.
    Result<void, MeetingSummarySaveError> operator()(const F &field, const QString &text, const QString &base,
                                                     const E::Mentions &mentions = std::nullopt)
    {
        // Built before recordEdit changes the edits, so no other save lies between what is shown
        // and what is recorded. Tests of that case pass an older document themselves.
        const MeetingNotesDocument shown = applyingCorrections(stored, edits);
        return E::recordEdit(stored, field, text, mentions, base, shown, edits, kNow);
    }
    MeetingNotesDocument shown() const { return applyingCorrections(stored, edits); }
};

// One mention over the first word of "Costs rise". It tells a text that merely equals the notes'
// words from one that also carries mention data.
E::Mentions someMention()
{
    return std::vector<MeetingMentionSpan>{{0, QStringLiteral("Costs"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true}};
}

} // namespace

class tst_MeetingSummaryEdit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bulletCorrections()
    {
        Save save;
        QVERIFY(save(F::bullet(0, 0), QStringLiteral("Costs fall"), QStringLiteral("Costs rise")).ok());
        QCOMPARE(save.edits.summaryCorrections.size(), size_t(1));
        // A first correction leaves the version at 2. The next step sets 3 to show that a higher
        // version is not lowered.
        QCOMPARE(save.edits.version, qint64(2));
        QCOMPARE(save.shown().notes.sections[0].bullets[0].text, QStringLiteral("Costs fall"));

        // Editing again keeps the one correction and the version.
        save.edits.version = 3;
        QVERIFY(save(F::bullet(0, 0), QStringLiteral("Costs fall fast"), QStringLiteral("Costs fall")).ok());
        QCOMPARE(save.edits.summaryCorrections.size(), size_t(1));
        QCOMPARE(save.edits.version, qint64(3));

        // Back to the notes' own words: with mentions it stays, without it goes.
        QVERIFY(save(F::bullet(0, 0), QStringLiteral("Costs rise"), QStringLiteral("Costs fall fast"), someMention()).ok());
        QCOMPARE(save.edits.summaryCorrections.size(), size_t(1));
        QVERIFY(save.edits.summaryCorrections[0].mentions);
        // Text and base are already equal, yet the save has work to do: without mentions nothing
        // differs from the notes, so the correction is removed.
        QVERIFY(save(F::bullet(0, 0), QStringLiteral("Costs rise"), QStringLiteral("Costs rise")).ok());
        QVERIFY(save.edits.summaryCorrections.empty());

        // White space only: stored as the empty text, shown empty.
        QVERIFY(save(F::bullet(0, 1), QStringLiteral("  \n "), QStringLiteral("Hire two")).ok());
        // QString compares null and empty as equal, so this checks that no white space is kept,
        // not which of the two is stored.
        QCOMPARE(save.edits.summaryCorrections[0].text, QString());
        QCOMPARE(save.shown().notes.sections[0].bullets[1].text, QString());
    }

    void conflictsWithAnotherSave()
    {
        Save save;
        // Kept from before the other save, so the calls below still present "Costs rise" as shown
        // while the edits already say "Theirs".
        const MeetingNotesDocument shown = save.shown();
        // Another save lands first.
        QVERIFY(save(F::bullet(0, 0), QStringLiteral("Theirs"), QStringLiteral("Costs rise")).ok());
        const MeetingEdits onDisk = save.edits;
        // A copy is edited so that onDisk stays as the measure: neither a conflict nor a save
        // without effect may change anything, the version included.
        MeetingEdits edits = onDisk;
        QCOMPARE(E::recordEdit(save.stored, F::bullet(0, 0), QStringLiteral("Mine"), std::nullopt, QStringLiteral("Costs rise"),
                               shown, edits, kNow).error(),
                 MeetingSummarySaveError::Conflict);
        QVERIFY(edits == onDisk);
        // The same text as on disk is already in place.
        QVERIFY(E::recordEdit(save.stored, F::bullet(0, 0), QStringLiteral("Theirs"), std::nullopt, QStringLiteral("Costs rise"),
                              shown, edits, kNow).ok());
        QVERIFY(edits == onDisk);
        // A field the shown notes do not have.
        QCOMPARE(save(F::bullet(9, 9), QStringLiteral("x"), QString()).error(), MeetingSummarySaveError::Unavailable);
    }

    // Corrections whose place in the notes is gone are addressed by id instead of by position. The
    // same form of field reaches a loose correction and a task that holds one, but an empty text
    // ends differently: the correction is erased, while the task stays in the list and its key
    // goes to deletedActions.
    void detachedCorrections()
    {
        Save save;
        MeetingSummaryCorrection loose;
        loose.id = QUuid::createUuid();
        loose.generation = QStringLiteral("g0");
        loose.field = F::bullet(7, 0);
        loose.text = QStringLiteral("Old point");
        save.edits.summaryCorrections = {loose};
        MeetingUserTask task = *MeetingUserTask::make(QStringLiteral("Old task"), kNow);
        task.summaryCorrection = loose;
        // The copied correction still has the id of `loose`. With the task's id instead,
        // forCorrection(task.id) names the task and the two cannot be mixed up.
        task.summaryCorrection->id = task.id;
        save.edits.userTasks = {task};

        QVERIFY(save(F::forCorrection(loose.id), QStringLiteral("New point"), QStringLiteral("Old point")).ok());
        QCOMPARE(save.edits.summaryCorrections[0].text, QStringLiteral("New point"));
        QVERIFY(save(F::forCorrection(loose.id), QString(), QStringLiteral("New point")).ok());
        QVERIFY(save.edits.summaryCorrections.empty());
        QVERIFY(save(F::forCorrection(task.id), QString(), QStringLiteral("Old task")).ok());
        QVERIFY(save.edits.deletedActions.contains(task.key()));
        QCOMPARE(save.edits.userTasks.size(), size_t(1));
        // The correction was removed above, so its id finds nothing. That is a Conflict, while a
        // position the shown notes do not have is Unavailable.
        QCOMPARE(save(F::forCorrection(loose.id), QStringLiteral("x"), QStringLiteral("y")).error(), MeetingSummarySaveError::Conflict);
    }

    // Edits to action items are kept under the item's key in actionText and deletedActions, not in
    // summaryCorrections. The key is also in summaryActionOrigins while such an edit or deletion
    // stands, and leaves it when the text returns to the notes' own.
    void actionItemsAreTasks()
    {
        Save save;
        const QString key = save.stored.actionItemKey(1);
        QVERIFY(save(F::indexed(Kind::Action, 1), QStringLiteral("Book the hall"), QStringLiteral("Book the room")).ok());
        QCOMPARE(save.edits.actionText.value(key), QStringLiteral("Book the hall"));
        QVERIFY(save.edits.summaryActionOrigins.contains(key));
        QCOMPARE(save.edits.version, qint64(2));
        QVERIFY(save.edits.summaryCorrections.empty());

        QVERIFY(save(F::indexed(Kind::Action, 1), QStringLiteral("Book the room"), QStringLiteral("Book the hall")).ok());
        QVERIFY(!save.edits.actionText.contains(key));
        QVERIFY(!save.edits.summaryActionOrigins.contains(key));

        QVERIFY(save(F::indexed(Kind::Action, 1), QString(), QStringLiteral("Book the room")).ok());
        QVERIFY(save.edits.deletedActions.contains(key));
        QVERIFY(save.edits.summaryActionOrigins.contains(key));

        // A placeholder keeps the notes' own text stored as the user's.
        const QString first = save.stored.actionItemKey(0);
        // Text and base are the same, so an unchanged text alone is no reason to store nothing.
        // Compare "Book the room" above, where plain words of the notes clear the entry.
        QVERIFY(save(F::indexed(Kind::Action, 0), QStringLiteral("{{S1}} sends the deck"), QStringLiteral("{{S1}} sends the deck")).ok());
        QCOMPARE(save.edits.actionText.value(first), QStringLiteral("{{S1}} sends the deck"));
    }

    // The notes are made again as g2 without their first action item while the user still looks at
    // g1. The edit must not be lost, so it becomes a user task that takes owner, due day and
    // source from the shown item and kNow as its creation time.
    void vanishedActionItemBecomesATask()
    {
        Save save;
        const MeetingNotesDocument shown = save.shown();
        save.stored = notes(QStringLiteral("g2"));
        // The item shown at index 2 now sits at index 1, so an index from the shown notes no
        // longer fits the stored ones.
        save.stored.notes.actionItems.erase(save.stored.notes.actionItems.begin());
        MeetingEdits &edits = save.edits;
        QVERIFY(E::recordEdit(save.stored, F::indexed(Kind::Action, 0), QStringLiteral("Anna sends the deck"), std::nullopt,
                              QStringLiteral("{{S1}} sends the deck"), shown, edits, kNow)
                    .ok());
        QCOMPARE(edits.userTasks.size(), size_t(1));
        const MeetingUserTask &task = edits.userTasks[0];
        // The id is derived from the old item's key and is not random, so a second save of the
        // same shown item finds the task the first one made.
        QCOMPARE(task.id, MeetingSummaryAnchoring::actionCorrectionID(QStringLiteral("g1/x1")));
        QCOMPARE(*task.owner, QStringLiteral("S1"));
        QCOMPARE(*task.dueDay, QStringLiteral("2026-05-01"));
        QCOMPARE(task.createdAt, kNow);
        QCOMPARE(*task.source, QStringLiteral("u6"));
        QCOMPARE(edits.version, qint64(2));

        // The base is the text the first save put into the task, not the words of the g1 item. The
        // task is updated in place and no second one appears.
        QVERIFY(E::recordEdit(save.stored, F::indexed(Kind::Action, 0), QStringLiteral("Anna sends it"), std::nullopt,
                              QStringLiteral("Anna sends the deck"), shown, edits, kNow)
                    .ok());
        QCOMPARE(edits.userTasks.size(), size_t(1));
        QCOMPARE(edits.userTasks[0].text, QStringLiteral("Anna sends it"));
        // An item the regenerated notes still have, elsewhere, is edited there.
        QVERIFY(E::recordEdit(save.stored, F::indexed(Kind::Action, 2), QStringLiteral("Call them"), std::nullopt,
                              QStringLiteral("Call the vendor"), shown, edits, kNow)
                    .ok());
        QCOMPARE(edits.actionText.value(QStringLiteral("g2/a2")), QStringLiteral("Call them"));
        QCOMPARE(edits.userTasks.size(), size_t(1));
    }

    void savesThroughTheStore()
    {
        test::StoreFixture f;
        const QUuid id = f.create();
        const MeetingNotesDocument stored = notes();
        // The meeting exists but has no notes file yet, so the save is Unavailable although the
        // caller passes a shown document.
        const auto withoutNotes = f.call([&](MeetingStore &s) {
            return E::save(s, id, F::bullet(0, 0), QStringLiteral("x"), std::nullopt, QStringLiteral("Costs rise"), stored);
        });
        QVERIFY(!withoutNotes.ok());
        QCOMPARE(withoutNotes.error().kind, E::SaveFailure::Kind::Unavailable);
        QVERIFY(test::writeBytes(f.path(id, MeetingNotesDocument::fileName), *meetingjson::encode(stored.toJson())));
        const auto saved = f.call([&](MeetingStore &s) {
            return E::save(s, id, F::bullet(0, 0), QStringLiteral("Costs fall"), std::nullopt, QStringLiteral("Costs rise"), stored);
        });
        QVERIFY2(saved.ok(), saved.ok() ? "" : qPrintable(saved.error().error.code + QLatin1Char(' ') + saved.error().error.detail + QString::number(int(saved.error().kind))));
        QCOMPARE(saved->notes.sections[0].bullets[0].text, QStringLiteral("Costs fall"));
        const auto edits = f.call([&](MeetingStore &s) { return s.edits(id); });
        QCOMPARE(edits->summaryCorrections.size(), size_t(1));
        // Nothing changed: the edits file is not written again.
        const QByteArray before = test::readBytes(f.path(id, QStringLiteral("edits.json")));
        // Time moves on, so a file written again with a new time in it would show as different
        // bytes.
        f.clock.advance(std::chrono::seconds(5));
        QVERIFY(f.call([&](MeetingStore &s) {
                     return E::save(s, id, F::bullet(0, 0), QStringLiteral("Costs fall"), std::nullopt, QStringLiteral("Costs rise"), *saved);
                 }).ok());
        QCOMPARE(test::readBytes(f.path(id, QStringLiteral("edits.json"))), before);
    }
};

// Runs the private slots under a QCoreApplication, without a GUI. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_MeetingSummaryEdit)
#include "tst_MeetingSummaryEdit.moc"
