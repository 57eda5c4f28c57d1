/*
 * Checks the flat list of rows made from meeting notes, and the functions that read a single field
 * of a document. A field value names the same place for the rows, the text lookup and the
 * correction checks. The reader test puts the bare notes beside the same notes with corrections
 * applied, since some answers depend on the edits the document carries.
 */
#include "SummaryFixture.h"

#include "meetings/summary/MeetingSummaryCorrections.h"
#include "meetings/summary/MeetingSummaryRows.h"

#include <QTest>

using namespace qh;
using namespace qh::summarytest;
using Kind = MeetingSummaryField::Kind;
using F = MeetingSummaryField;

class tst_MeetingSummaryRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyNotesHaveGistAndOverview()
    {
        MeetingNotesDocument d;
        const auto rows = MeetingSummaryRows::rows(d);
        QCOMPARE(rows.size(), size_t(2));
        // Both rows exist with nothing to show, but only the overview has a path.
        QVERIFY(rows[0].field == F::gist() && !rows[0].path);
        QVERIFY(rows[1].field == F::overview() && rows[1].path);
    }

    void rowsInOrderWithSourcesAndSubjects()
    {
        const auto rows = MeetingSummaryRows::rows(notes());
        QStringList got;
        // Each row is packed into one string, kind:sources@subject, so that one comparison covers
        // order and content. "quote:u9@S2" is a quote with source u9 and subject S2; "action:" is
        // a row without sources.
        for (const auto &r : rows)
            got << summaryFieldKindName(r.field.kind) + QLatin1Char(':') + r.sources.join(QLatin1Char(','))
                       + (r.subject ? QLatin1Char('@') + *r.subject : QString());
        // Details repeat the sources of their bullet, and one fact gives two rows with the same
        // source.
        const QStringList expected = {
            "gist:", "overview:",
            // A heading without its own sources takes its bullets' in order.
            "topicHeading:u1,u2,u3", "bullet:u1", "bullet:u2,u3", "detail:u2,u3", "detail:u2,u3", "detail:u2,u3",
            "topicHeading:u4", "bullet:u4", "decision:u5", "action:u6", "action:u7", "action:",
            "factLabel:u8", "factValue:u8", "quote:u9@S2", "participant:u1@S1", "question:", "risk:u10",
            "addition:u2@line 1"};
        QCOMPARE(got, expected);
    }

    void headingSources_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QStringList>("sources");
        // An empty first stands for no first source at all.
        QTest::newRow("last only") << QString() << "u9" << QStringList{"u9"};
        // Equal ends are listed twice; nothing is merged.
        QTest::newRow("same twice") << "u3" << "u3" << QStringList{"u3", "u3"};
        QTest::newRow("both") << "u1" << "u2" << QStringList{"u1", "u2"};
    }
    void headingSources()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QStringList, sources);
        MeetingNotesDocument d = notes();
        d.notes.sections[0].firstSource = first.isEmpty() ? std::nullopt : std::optional(first);
        d.notes.sections[0].lastSource = last;
        // Row 2 is the first topic heading, after gist and overview. Its own sources replace those
        // gathered from its bullets.
        QCOMPARE(MeetingSummaryRows::rows(d)[2].sources, sources);
    }

    void readers()
    {
        MeetingNotesDocument d = notes();
        // No value covers three cases: a text the notes lack, a position out of range and an
        // unknown correction id.
        QVERIFY(!MeetingSummaryRows::text(d, F::gist()));
        QVERIFY(!MeetingSummaryRows::text(d, F::bullet(5, 0)));
        QVERIFY(!MeetingSummaryRows::text(d, F::forCorrection(QUuid::createUuid())));
        QCOMPARE(*MeetingSummaryRows::text(d, F::detail(0, 1, 2)), QStringLiteral("by May"));
        QCOMPARE(*MeetingSummaryRows::text(d, F::indexed(Kind::FactValue, 0)), QStringLiteral("$2M"));
        QCOMPARE(*MeetingSummaryRows::text(d, F::addition(QStringLiteral("line 1"))), QStringLiteral("as agreed"));

        MeetingEdits edits;
        // The action is edited through its key and the bullet through a correction; isCorrected
        // has to notice both.
        edits.actionText.insert(d.actionItemKey(1), QStringLiteral("Book the big room"));
        MeetingSummaryCorrection plain;
        plain.id = QUuid::createUuid();
        plain.generation = d.generation;
        plain.field = F::bullet(0, 0);
        plain.text = QStringLiteral("Costs fall");
        edits.summaryCorrections.push_back(plain);
        const MeetingNotesDocument shown = MeetingSummaryCorrections::applyingCorrections(d, edits);
        QVERIFY(MeetingSummaryRows::isCorrected(shown, F::indexed(Kind::Action, 1)));
        QVERIFY(!MeetingSummaryRows::isCorrected(shown, F::indexed(Kind::Action, 0)));
        QVERIFY(MeetingSummaryRows::isCorrected(shown, F::bullet(0, 0)));
        QCOMPARE(*MeetingSummaryRows::text(shown, F::bullet(0, 0)), QStringLiteral("Costs fall"));
        // A correction without mention data has no mentions, not an empty list.
        QVERIFY(!MeetingSummaryRows::mentions(shown, F::bullet(0, 0)));

        // Action texts are prose until the user edits them; quotes always show as written.
        QVERIFY(!MeetingSummaryRows::isVerbatim(d, F::indexed(Kind::Action, 1)));
        // Only `shown` carries the user's text, so the same field gives another answer than in
        // `d`. keepsEditsVerbatim does not depend on an edit being there: it holds for the action
        // in the bare notes and fails for the bullet even after its correction.
        QVERIFY(MeetingSummaryRows::isVerbatim(shown, F::indexed(Kind::Action, 1)));
        QVERIFY(MeetingSummaryRows::keepsEditsVerbatim(d, F::indexed(Kind::Action, 1)));
        QVERIFY(MeetingSummaryRows::isVerbatim(d, F::indexed(Kind::Quote, 0)));
        QVERIFY(!MeetingSummaryRows::isVerbatim(shown, F::bullet(0, 0)));
        QVERIFY(!MeetingSummaryRows::keepsEditsVerbatim(shown, F::bullet(0, 0)));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSummaryRows)
#include "tst_MeetingSummaryRows.moc"
