/*
 * Checks applyingCorrections, which lays a meeting's edits over its generated notes and returns
 * the result as a new document. Corrected texts stand in place of the generated ones, while
 * summaryPresentation tells what happened: which correction was applied where, the words it
 * replaced, its mentions, and the detached corrections that found no place. Action items take
 * their text from the task edits and not from summary corrections. Most tests build corrections
 * with a local helper that relies on the field address; the one on regenerated notes needs a real
 * anchor.
 */
#include "SummaryFixture.h"

#include "meetings/summary/MeetingSummaryAnchoring.h"
#include "meetings/summary/MeetingSummaryCorrections.h"

#include <QTest>

using namespace qh;
using namespace qh::summarytest;
using Kind = MeetingSummaryField::Kind;
using F = MeetingSummaryField;
using MeetingSummaryCorrections::applyingCorrections;

namespace {

// The original words match nothing in the fixture, so a correction that lands got there by its
// address within the same generation. Sources and heading are not filled in, which makes this
// helper unfit for tests that cross generations.
MeetingSummaryCorrection correction(const F &field, const QString &text, const QString &generation = QStringLiteral("g1"))
{
    MeetingSummaryCorrection c;
    c.id = QUuid::createUuid();
    c.generation = generation;
    c.field = field;
    c.text = text;
    c.originalText = QStringLiteral("whatever");
    return c;
}

} // namespace

class tst_MeetingSummaryCorrections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyEditsChangeNothing()
    {
        const MeetingNotesDocument d = notes();
        QVERIFY(applyingCorrections(d, MeetingEdits()) == d);
    }

    void sameGenerationLandsByAddress()
    {
        const MeetingNotesDocument d = notes();
        MeetingEdits edits;
        edits.summaryCorrections = {correction(F::bullet(0, 1), QStringLiteral("Hire three"))};
        const auto shown = applyingCorrections(d, edits);
        QCOMPARE(shown.notes.sections[0].bullets[1].text, QStringLiteral("Hire three"));
        // The replaced words are kept under the same field, so the generated text can still be
        // told from the user's.
        QCOMPARE(shown.summaryPresentation.originalWords.value(F::bullet(0, 1)), QStringLiteral("Hire two"));
        QCOMPARE(shown.summaryPresentation.applied.value(F::bullet(0, 1)), edits.summaryCorrections[0].id);
        QVERIFY(shown.summaryPresentation.detached.empty());
        // The same input gives an equal document, so the result may not hold anything made up anew
        // on each run, such as a random id.
        QVERIFY(applyingCorrections(d, edits) == shown);
    }

    void unplacedCorrections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("detached");
        // A correction without a place is kept as detached for the sake of its text; an empty one
        // has nothing to keep and is dropped.
        QTest::newRow("with text") << "Kept" << 1;
        QTest::newRow("empty") << "" << 0;
    }
    void unplacedCorrections()
    {
        QFETCH(QString, text);
        QFETCH(int, detached);
        MeetingEdits edits;
        // The fixture has two sections, so index 4 addresses nothing.
        edits.summaryCorrections = {correction(F::bullet(4, 0), text)};
        const auto shown = applyingCorrections(notes(), edits);
        QCOMPARE(int(shown.summaryPresentation.detached.size()), detached);
        QVERIFY(shown.summaryPresentation.applied.isEmpty());
    }

    void twoOnOnePieceApplyNeither()
    {
        MeetingEdits edits;
        // Three corrections claim one bullet and none wins, so the generated text stays. A and B
        // go to the detached list in the order of the edits, and the empty third is dropped, which
        // gives 2 and not 3.
        edits.summaryCorrections = {correction(F::bullet(0, 0), QStringLiteral("A")), correction(F::bullet(0, 0), QStringLiteral("B")),
                                    correction(F::bullet(0, 0), QString())};
        const auto shown = applyingCorrections(notes(), edits);
        QCOMPARE(shown.notes.sections[0].bullets[0].text, QStringLiteral("Costs rise"));
        QCOMPARE(shown.summaryPresentation.detached.size(), size_t(2));
        QCOMPARE(shown.summaryPresentation.detached[0].text, QStringLiteral("A"));
        QCOMPARE(shown.summaryPresentation.detached[1].text, QStringLiteral("B"));
    }

    void gistAndMentions()
    {
        MeetingEdits edits;
        MeetingSummaryCorrection gist = correction(F::gist(), QStringLiteral("Short"));
        MeetingSummaryCorrection overview = correction(F::overview(), QStringLiteral("Long"));
        // An empty list differs from no list: the overview says it has zero mentions and gets an
        // entry, while the gist says nothing about mentions and gets none.
        overview.mentions = std::vector<MeetingMentionSpan>();
        edits.summaryCorrections = {gist, overview};
        const auto shown = applyingCorrections(notes(), edits);
        QCOMPARE(*shown.notes.gist, QStringLiteral("Short"));
        QCOMPARE(shown.summaryPresentation.originalWords.value(F::gist()), QString());
        // value() gives an empty string for an absent key too, so only contains() proves that the
        // earlier, empty gist was recorded.
        QVERIFY(shown.summaryPresentation.originalWords.contains(F::gist()));
        QVERIFY(!shown.summaryPresentation.mentions.contains(F::gist()));
        QVERIFY(shown.summaryPresentation.mentions.value(F::overview()).empty());
        QVERIFY(shown.summaryPresentation.mentions.contains(F::overview()));
    }

    void actionItemsTakeTaskEdits()
    {
        const MeetingNotesDocument d = notes();
        MeetingEdits edits;
        // Deletion wins over the text edit on the same item. The item stays in the list with an
        // empty text, so the indexes of the items after it do not shift.
        edits.deletedActions.insert(d.actionItemKey(0));
        edits.actionText.insert(d.actionItemKey(0), QStringLiteral("ignored"));
        // An item without an id is keyed by generation and position counted from one, so g1/a2 is
        // index 1, Book the room.
        edits.actionText.insert(QStringLiteral("g1/a2"), QStringLiteral("Book the hall"));
        MeetingSummaryCorrection origin = correction(F::indexed(Kind::Action, 1), QStringLiteral("Book the hall"));
        origin.mentions = std::vector<MeetingMentionSpan>{{0, QStringLiteral("Book"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true}};
        // Stored under the same key as the text edit, the origin supplies the mentions that the
        // presentation later shows for index 1.
        edits.summaryActionOrigins.insert(QStringLiteral("g1/a2"), origin);
        edits.actionText.insert(QStringLiteral("g1/a3"), QStringLiteral("Call them"));
        // A summary correction landing on an action item is never applied there.
        MeetingSummaryCorrection stray = correction(F::indexed(Kind::Action, 2), QStringLiteral("stray"));
        edits.summaryCorrections = {stray};
        MeetingNotesDocument one = d;
        // Two items remain, so the edit for g1/a3 has nothing to act on and index 2 must not
        // appear among the edited ones.
        one.notes.actionItems.pop_back();
        const auto shown = applyingCorrections(one, edits);
        const auto &p = shown.summaryPresentation;
        QCOMPARE(shown.notes.actionItems[0].text, QString());
        QCOMPARE(shown.notes.actionItems[1].text, QStringLiteral("Book the hall"));
        // The deleted item 0 counts as edited, just like the reworded item 1.
        QCOMPARE(p.editedActions, (QSet<qint64>{0, 1}));
        QCOMPARE(p.originalWords.value(F::indexed(Kind::Action, 1)), QStringLiteral("Book the room"));
        QVERIFY(p.actionOrigins.value(1) == origin);
        QVERIFY(!p.actionOrigins.contains(0));
        QCOMPARE(p.mentions.value(F::indexed(Kind::Action, 1)).size(), size_t(1));

        MeetingEdits strayOnly;
        strayOnly.summaryCorrections = {stray};
        const auto untouched = applyingCorrections(d, strayOnly);
        QCOMPARE(untouched.notes.actionItems[2].text, QStringLiteral("Call the vendor"));
        QVERIFY(untouched.summaryPresentation.editedActions.isEmpty());
        QCOMPARE(untouched.summaryPresentation.detached.size(), size_t(1));
        // The third item without an id is keyed "a3".
        const auto third = applyingCorrections(d, edits);
        QCOMPARE(third.notes.actionItems[2].text, QStringLiteral("Call them"));
    }

    void tasksWithCorrectionsStandAlone()
    {
        MeetingEdits edits;
        // There is no section 7, so this correction is detached. It comes first in the list,
        // before the one that stems from a task.
        edits.summaryCorrections = {correction(F::bullet(7, 0), QStringLiteral("Loose"))};
        MeetingUserTask task = *MeetingUserTask::make(QStringLiteral("Task text"), QDateTime::currentDateTimeUtc());
        // A user task that carries a correction is listed as detached with the task's present
        // text, not with the correction's old one. The plain task carries none and is left out,
        // hence 2 entries and not 3.
        task.summaryCorrection = correction(F::indexed(Kind::Action, 9), QStringLiteral("old"), QStringLiteral("g0"));
        edits.userTasks = {task, *MeetingUserTask::make(QStringLiteral("Plain"), QDateTime::currentDateTimeUtc())};
        auto shown = applyingCorrections(notes(), edits);
        QCOMPARE(shown.summaryPresentation.detached.size(), size_t(2));
        QCOMPARE(shown.summaryPresentation.detached[1].text, QStringLiteral("Task text"));
        // Deleting the task by its key takes its entry away again and leaves Loose alone.
        edits.deletedActions.insert(task.key());
        shown = applyingCorrections(notes(), edits);
        QCOMPARE(shown.summaryPresentation.detached.size(), size_t(1));
    }

    // Corrections made on one generation land on regenerated notes where their piece moved.
    void landsOnRegeneratedNotes()
    {
        const MeetingNotesDocument d = notes();
        MeetingEdits edits;
        // Made by the real anchoring, because landing in another generation needs the recorded
        // sources, here u2 and u3, which the helper above does not fill in.
        edits.summaryCorrections = {*MeetingSummaryAnchoring::correction(d, F::bullet(0, 1), QStringLiteral("Hire three"))};
        MeetingNotesDocument g2 = notes(QStringLiteral("g2"));
        // Intro pushes Budget from section 0 to section 1, so the piece corrected at bullet(0, 1)
        // now sits at bullet(1, 1).
        g2.notes.sections.insert(g2.notes.sections.begin(), {QStringLiteral("Intro"), {item(QStringLiteral("Hello"), {QStringLiteral("u0")})}, {}, {}});
        const auto shown = applyingCorrections(g2, edits);
        QCOMPARE(shown.notes.sections[1].bullets[1].text, QStringLiteral("Hire three"));
        QVERIFY(shown.summaryPresentation.applied.contains(F::bullet(1, 1)));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSummaryCorrections)
#include "tst_MeetingSummaryCorrections.moc"
