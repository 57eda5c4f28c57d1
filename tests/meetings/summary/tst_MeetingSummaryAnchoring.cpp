/*
 * Checks how a correction remembers the piece of the notes it was made on and finds it again in
 * notes that were generated anew. A::correction records the piece's original words, its section
 * heading and whether its anchor was unique; A::matches and A::rowFor hold that record against the
 * rows of a document, and A::fieldMatching carries a field address from one document to another.
 * The tests take the fixture's notes, change a few texts, sources or positions, and check where a
 * piece is followed and where it is given up.
 */
#include "SummaryFixture.h"

#include "meetings/summary/MeetingSummaryAnchoring.h"
#include "meetings/summary/MeetingSummaryCorrections.h"

#include <QCryptographicHash>
#include <QTest>

#include <algorithm>

using namespace qh;
using namespace qh::summarytest;
using Kind = MeetingSummaryField::Kind;
using F = MeetingSummaryField;
namespace A = MeetingSummaryAnchoring;

namespace {

// For fields that can be corrected only. The assert is compiled out of release builds, and the
// result is dereferenced regardless, so refusals have to be tested on A::correction itself, as
// identifiers() does.
MeetingSummaryCorrection make(const MeetingNotesDocument &d, const F &field, const QString &text = QStringLiteral("new"))
{
    auto c = A::correction(d, field, text);
    Q_ASSERT(c.ok());
    return *c;
}

// The same meeting's notes regenerated: sections reordered, texts reworded, a new generation.
MeetingNotesDocument regenerated()
{
    MeetingNotesDocument d = notes(QStringLiteral("g2"));
    // Budget moves from section 0 to section 1, so the piece at bullet(0, 0) is now at bullet(1,
    // 0). Its words change in the next line but its source u1 stays, and the tests below find it
    // by that.
    std::swap(d.notes.sections[0], d.notes.sections[1]);
    d.notes.sections[1].bullets[0].text = QStringLiteral("Costs are rising");
    return d;
}

} // namespace

class tst_MeetingSummaryAnchoring : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identifiers()
    {
        const MeetingNotesDocument d = notes();
        // The id of an action's correction does not depend on the new text: two corrections of one
        // item share it.
        QCOMPARE(make(d, F::indexed(Kind::Action, 0)).id, make(d, F::indexed(Kind::Action, 0), QStringLiteral("other")).id);
        // The id is the first 16 of the 32 digest bytes over the generation and the item's id,
        // joined by a slash. Any change to that form would give the same item a different id.
        const QByteArray digest = QCryptographicHash::hash("g1/x1", QCryptographicHash::Sha256).left(16);
        QCOMPARE(make(d, F::indexed(Kind::Action, 0)).id.toRfc4122(), digest);
        // Other pieces get a fresh id each time, even for the same bullet and the same text.
        QVERIFY(make(d, F::bullet(0, 0)).id != make(d, F::bullet(0, 0)).id);
        // Section 9 does not exist, and the field in the next check names a correction instead of
        // a piece. Both are refused as Unavailable.
        QCOMPARE(A::correction(d, F::bullet(9, 0), QString()).error(), MeetingSummarySaveError::Unavailable);
        QCOMPARE(A::correction(d, F::forCorrection(QUuid::createUuid()), QString()).error(), MeetingSummarySaveError::Unavailable);
    }

    void recordsTheNotesOwnWords()
    {
        MeetingNotesDocument d = notes();
        MeetingEdits edits;
        edits.summaryCorrections = {make(d, F::bullet(0, 0), QStringLiteral("Costs fall")),
                                    make(d, F::indexed(Kind::TopicHeading, 0), QStringLiteral("Money"))};
        // The next correction is made on notes that already show Costs fall under the heading
        // Money. It must still record Costs rise and Budget, because regenerated notes can be
        // compared with generated words but not with the user's own.
        const MeetingNotesDocument shown = MeetingSummaryCorrections::applyingCorrections(d, edits);
        const auto again = make(shown, F::bullet(0, 0), QStringLiteral("Costs fall a lot"));
        QCOMPARE(again.originalText, QStringLiteral("Costs rise"));
        QCOMPARE(*again.sectionHeading, QStringLiteral("Budget"));
        // A decision belongs to no section, so there is no heading to record.
        QVERIFY(!make(d, F::indexed(Kind::Decision, 0)).sectionHeading);
    }

    void uniqueness_data()
    {
        // Setup 0 leaves the notes alone, 1 gives the Launch bullet the same source, 2 and 3 take
        // the sources from both bullets.
        QTest::addColumn<int>("setup");
        QTest::addColumn<bool>("unique");
        QTest::newRow("own sources") << 0 << true;
        QTest::newRow("shared sources elsewhere") << 1 << false;
        QTest::newRow("no sources, same words elsewhere") << 2 << false;
        QTest::newRow("no sources, own words") << 3 << true;
    }
    void uniqueness()
    {
        QFETCH(int, setup);
        QFETCH(bool, unique);
        MeetingNotesDocument d = notes();
        auto &bullet = d.notes.sections[0].bullets[0];
        // Listing u1 twice makes no difference: it still counts as the same sources as a single
        // u1.
        if (setup == 1)
            d.notes.sections[1].bullets[0].sources = {QStringLiteral("u1"), QStringLiteral("u1")};
        if (setup >= 2) {
            bullet.sources.clear();
            d.notes.sections[1].bullets[0].sources.clear();
            // With no sources the words decide. Setup 2 puts Costs rise on both bullets, which
            // makes the anchor ambiguous; setup 3 keeps them different.
            d.notes.sections[1].bullets[0].text = setup == 2 ? bullet.text : QStringLiteral("Other");
        }
        QCOMPARE(make(d, F::bullet(0, 0)).uniqueInOriginal, unique);
    }

    void matching()
    {
        MeetingNotesDocument d = notes();
        // Each of these three additions reuses a source of an existing piece of its kind (u9, u1,
        // u2), so comparing kind and sources alone would count 2 matches instead of 1.
        d.notes.quotes.push_back({QStringLiteral("S3"), QStringLiteral("Sure"), QStringLiteral("u9")});
        d.notes.participants.push_back({QStringLiteral("S2"), QStringLiteral("Asked"), {QStringLiteral("u1")}});
        d.notes.userNotes.push_back({QStringLiteral("line 2"), QStringLiteral("also"), {QStringLiteral("u2")}});
        const auto rows = MeetingSummaryRows::rows(d);
        const auto matchCount = [&](const MeetingSummaryCorrection &c) {
            return std::count_if(rows.begin(), rows.end(), [&](const auto &r) { return A::matches(r, c, d); });
        };
        // The quote of another speaker with the same source, the other participant and the other
        // line's addition do not match.
        QCOMPARE(matchCount(make(d, F::indexed(Kind::Quote, 0))), 1);
        QCOMPARE(matchCount(make(d, F::indexed(Kind::Participant, 0))), 1);
        QCOMPARE(matchCount(make(d, F::addition(QStringLiteral("line 2")))), 1);
        // The fixture sets no gist, yet the gist has a row that can be corrected and matched.
        QCOMPARE(matchCount(make(d, F::gist())), 1);
        QCOMPARE(matchCount(make(d, F::overview())), 1);
        // A sourceless piece is found by its own words; empty words match nothing.
        MeetingSummaryCorrection question = make(d, F::indexed(Kind::Question, 0));
        QCOMPARE(matchCount(question), 1);
        question.originalText.clear();
        QCOMPARE(matchCount(question), 0);
        // A sourceless piece whose own words are empty is no anchor: not even its own row matches.
        MeetingNotesDocument blank = d;
        blank.notes.openQuestions[0].text.clear();
        const auto blankRows = MeetingSummaryRows::rows(blank);
        const MeetingSummaryCorrection empty = make(blank, F::indexed(Kind::Question, 0));
        QVERIFY(empty.originalText.isEmpty());
        QVERIFY(std::none_of(blankRows.begin(), blankRows.end(), [&](const auto &r) { return A::matches(r, empty, blank); }));
        QVERIFY(!empty.uniqueInOriginal);
    }

    void landing()
    {
        const MeetingNotesDocument d = notes();
        MeetingSummaryCorrection c = make(d, F::bullet(0, 0));
        MeetingNotesDocument changed = d;
        // Rewording within the same generation does not lose the piece.
        changed.notes.sections[0].bullets[0].text = QStringLiteral("Reworded");
        QVERIFY(A::rowFor(changed, c, MeetingSummaryRows::rows(changed))->field == F::bullet(0, 0));

        const MeetingNotesDocument g2 = regenerated();
        // The bullet is found at its new place through u1, although its words now differ.
        QVERIFY(A::rowFor(g2, c, MeetingSummaryRows::rows(g2))->field == F::bullet(1, 0));
        // The same single match is refused when the anchor was not unique at the time of the
        // correction: the piece found could be a lookalike of the one meant.
        c.uniqueInOriginal = false;
        QVERIFY(!A::rowFor(g2, c, MeetingSummaryRows::rows(g2)));
        // Unique once, but two pieces of the new notes match: it lands nowhere.
        c.uniqueInOriginal = true;
        MeetingNotesDocument twice = g2;
        twice.notes.sections[0].bullets.push_back(item(QStringLiteral("dup"), {QStringLiteral("u1")}));
        QVERIFY(!A::rowFor(twice, c, MeetingSummaryRows::rows(twice)));
    }

    void translatingFields()
    {
        const MeetingNotesDocument d = notes();
        const MeetingNotesDocument g2 = regenerated();
        // The target document comes first and the one the field belongs to last. A correction that
        // the latter does not hold leads nowhere.
        QVERIFY(!A::fieldMatching(g2, F::forCorrection(QUuid::createUuid()), d));
        QVERIFY(*A::fieldMatching(d, F::bullet(0, 1), d) == F::bullet(0, 1));
        QVERIFY(*A::fieldMatching(g2, F::bullet(0, 0), d) == F::bullet(1, 0));
        // Headings are followed as well: Launch is topic 1 in the old notes and topic 0 in the
        // regenerated ones.
        QVERIFY(*A::fieldMatching(g2, F::indexed(Kind::TopicHeading, 1), d) == F::indexed(Kind::TopicHeading, 0));

        // A corrected piece is followed by its correction's identity.
        MeetingEdits edits;
        edits.summaryCorrections = {make(d, F::bullet(0, 0), QStringLiteral("Costs fall"))};
        // One set of edits is applied to both generations, so the same correction id sits at
        // bullet(0, 0) here and at bullet(1, 0) in the other document.
        const MeetingNotesDocument shown = MeetingSummaryCorrections::applyingCorrections(d, edits);
        const MeetingNotesDocument shown2 = MeetingSummaryCorrections::applyingCorrections(g2, edits);
        QVERIFY(*A::fieldMatching(shown2, F::bullet(0, 0), shown) == F::bullet(1, 0));
        // Detached on the target: addressed as the correction.
        MeetingNotesDocument gone = g2;
        // Emptying Budget takes away the one bullet with source u1, so the correction has no place
        // to land.
        gone.notes.sections[1].bullets.clear();
        const MeetingNotesDocument shown3 = MeetingSummaryCorrections::applyingCorrections(gone, edits);
        QVERIFY(*A::fieldMatching(shown3, F::bullet(0, 0), shown) == F::forCorrection(edits.summaryCorrections[0].id));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSummaryAnchoring)
#include "tst_MeetingSummaryAnchoring.moc"
