#include "FakePasteboard.h"
#include "PeopleFixture.h"

#include "ui/meetings/people/MeetingMentionClipboard.h"
#include "ui/meetings/people/MentionTextEdits.h"

using namespace qh;
using namespace qh::test;

using Spans = std::vector<MeetingMentionSpan>;
Q_DECLARE_METATYPE(Spans)

namespace {

MeetingMentionSpan mention(qint64 at, const QString &label, const MeetingMentionTarget &target, bool isExplicit = true)
{
    return {at, label, target, isExplicit};
}

MeetingMentionSpan speaker(qint64 at, const QString &label, const QString &id = QStringLiteral("S1"))
{
    return mention(at, label, MeetingMentionTarget::forSpeaker(id), false);
}

QStringList describe(const Spans &spans)
{
    QStringList out;
    for (const auto &s : spans)
        out << QStringLiteral("%1:%2:%3%4")
                   .arg(s.location)
                   .arg(s.label, s.target.kind == MeetingMentionTarget::Kind::Speaker ? s.target.speaker : QStringLiteral("contact"),
                        s.isExplicit ? QStringLiteral("!") : QString());
    return out;
}

// Copies `range` of `text` from `document` the way a text view does: plain text first, then
// the memory of its mentions.
void copy(MeetingMentionClipboard &clipboard, FakePasteboard &board, const QString &text, const Spans &spans, MeetingTextRange range,
          const MeetingDocument &document)
{
    board.writeText(text.mid(range.location, range.length));
    clipboard.remember(text, spans, range, document, board);
}

} // namespace

class tst_MeetingMentionClipboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void spansByLine_data()
    {
        QTest::addColumn<Spans>("spans");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::newRow("no mentions, three lines") << Spans{} << "a\nb\nc" << QStringList{"a", "b", "c"}
                                                  << QList<QStringList>{{}, {}, {}};
        QTest::newRow("mention on the first line") << Spans{speaker(4, "Ana")} << "Ask Ana\nthen go" << QStringList{"Ask Ana", "then go"}
                                                   << QList<QStringList>{{"4:Ana:S1"}, {}};
        QTest::newRow("second line re-based") << Spans{speaker(9, "Ana")} << "One\nTwo, Ana" << QStringList{"One", "Two, Ana"}
                                              << QList<QStringList>{{}, {"5:Ana:S1"}};
        QTest::newRow("blank middle skipped") << Spans{speaker(7, "Bo")} << "A\n\n\nB, Bo" << QStringList{"A", "B, Bo"}
                                              << QList<QStringList>{{}, {"3:Bo:S1"}};
        QTest::newRow("blank first still matched") << Spans{speaker(3, "Bo")} << "  \nBo" << QStringList{"", "Bo"}
                                                   << QList<QStringList>{{}, {"0:Bo:S1"}};
        QTest::newRow("mention over a newline is dropped") << Spans{speaker(2, "A\nB")} << "x A\nB y" << QStringList{"x A", "B y"}
                                                           << QList<QStringList>{{}, {}};
        QTest::newRow("trimmed line found inside") << Spans{speaker(0, "Cy"), speaker(5, "Di")} << "Cy   Di  " << QStringList{"Di"}
                                                   << QList<QStringList>{{"0:Di:S1"}};
        QTest::newRow("more lines than components") << Spans{speaker(0, "Ed")} << "Ed\n \n" << QStringList{"Ed", "x", "y"}
                                                    << QList<QStringList>{{"0:Ed:S1"}};
    }
    void spansByLine()
    {
        QFETCH(Spans, spans);
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QFETCH(QList<QStringList>, expected);
        const auto result = mentionSpansByLine(spans, text, lines);
        QList<QStringList> got;
        for (const auto &entry : result)
            got << describe(entry);
        QCOMPARE(got, expected);
    }

    void replacing()
    {
        QCOMPARE(replacingSubrange(QStringLiteral("Hi @an!"), {3, 3}, QStringLiteral("Ana ")), std::optional<QString>("Hi Ana !"));
        QVERIFY(!replacingSubrange(QStringLiteral("Hi"), {1, 5}, QStringLiteral("x")));
        QVERIFY(!replacingSubrange(QStringLiteral("a\U0001F600"), {2, 0}, QStringLiteral("x")));
    }

    void sameMeetingRestoresWholeMentionsOnly()
    {
        PeopleMeeting m;
        const MeetingPerson ana = m.addContact(QStringLiteral("Ana"));
        auto doc = m.open();
        MeetingMentionClipboard clipboard;
        FakePasteboard board;
        const QString text = QStringLiteral("Ask Ana and Person 1 today");
        const Spans spans{mention(4, "Ana", MeetingMentionTarget::forContact(ana.id), false), speaker(12, "Person 1")};
        // From "sk Ana and Pers": Ana is whole, Person 1 is cut by the edge.
        copy(clipboard, board, text, spans, {1, 15}, *doc);
        QCOMPARE(describe(clipboard.restore(QStringLiteral("sk Ana and Pers"), *doc, board)), QStringList{"3:Ana:contact!"});
        // Pastes do not consume the copy.
        QCOMPARE(clipboard.restore(QStringLiteral("sk Ana and Pers"), *doc, board).size(), size_t(1));
        // Another text pasted: plain.
        QVERIFY(clipboard.restore(QStringLiteral("sk Ana"), *doc, board).empty());

        copy(clipboard, board, text, spans, {0, text.size()}, *doc);
        QCOMPARE(describe(clipboard.restore(text, *doc, board)), QStringList({"4:Ana:contact!", "12:Person 1:S1!"}));

        // Copying a part without a whole mention forgets the earlier copy.
        copy(clipboard, board, text, spans, {21, 5}, *doc);
        QVERIFY(!clipboard.copy());
        board.writeText(text);
        QVERIFY(clipboard.restore(text, *doc, board).empty());
    }

    void anyLaterWriteMakesTheCopyStale()
    {
        PeopleMeeting m;
        auto doc = m.open();
        MeetingMentionClipboard clipboard;
        FakePasteboard board;
        const QString text = QStringLiteral("Person 1");
        copy(clipboard, board, text, {speaker(0, text)}, {0, 8}, *doc);
        QVERIFY(clipboard.copy());
        board.writeText(text); // the same text, written again by someone else
        QVERIFY(clipboard.restore(text, *doc, board).empty());
        FakePasteboard other;
        other.count = board.count;
        QVERIFY(clipboard.restore(text, *doc, other).empty());
    }

    // A clipboard manager that takes the copy over moves the change count but not the kept one.
    void aManagersTakeoverKeepsTheCopy()
    {
        PeopleMeeting m;
        auto doc = m.open();
        MeetingMentionClipboard clipboard;
        FakePasteboard board;
        const QString text = QStringLiteral("Person 1");
        copy(clipboard, board, text, {speaker(0, text)}, {0, 8}, *doc);
        board.kept = board.count;
        ++board.count;
        QCOMPARE(clipboard.restore(text, *doc, board).size(), size_t(1));
    }

    void clipboardMustHoldTheSelection()
    {
        PeopleMeeting m;
        auto doc = m.open();
        MeetingMentionClipboard clipboard;
        FakePasteboard board;
        board.writeText(QStringLiteral("something else"));
        clipboard.remember(QStringLiteral("Person 1"), {speaker(0, "Person 1")}, {0, 8}, *doc, board);
        QVERIFY(!clipboard.copy());
    }

    void anotherMeetingOfTheSameLibrary()
    {
        PeopleMeeting m;
        const MeetingPerson ana = m.addContact(QStringLiteral("Ana"));
        const MeetingPerson gone = m.addContact(QStringLiteral("Gone"));
        MeetingEdits edits;
        edits.speakerContacts.insert(QStringLiteral("S1"), ana.id);
        m.writeEdits(edits);
        auto source = m.open();
        const QUuid otherID = m.f.addMeeting(readyRecord(QStringLiteral("Other")), {}, aiNotes(QStringLiteral("g2"), {}), {}, userNotesJson({}));
        MeetingDocument target(otherID, *m.f.store, *m.f.people, QStringLiteral("Ada"));
        QCoro::waitFor(target.load());

        MeetingMentionClipboard clipboard;
        FakePasteboard board;
        const QString text = QStringLiteral("Person 1 Person 2 Gone");
        copy(clipboard, board, text,
             {speaker(0, "Person 1", "S1"), speaker(9, "Person 2", "S2"), mention(18, "Gone", MeetingMentionTarget::forContact(gone.id))},
             {0, text.size()}, *source);
        // The bound speaker becomes a mention of its contact; the unbound one is dropped.
        QCOMPARE(describe(clipboard.restore(text, target, board)), QStringList({"0:Person 1:contact!", "18:Gone:contact!"}));
        QCOMPARE(clipboard.restore(text, target, board).at(0).target, MeetingMentionTarget::forContact(ana.id));

        // Another library (another contacts file): plain text.
        PeopleMeeting elsewhere;
        auto foreign = elsewhere.open();
        QVERIFY(clipboard.restore(text, *foreign, board).empty());
    }

    void aCopyWithoutTranscriptRecordsNoBinding()
    {
        PeopleMeeting m({}, false);
        auto doc = m.open();
        MeetingMentionClipboard clipboard;
        FakePasteboard board;
        copy(clipboard, board, QStringLiteral("S1"), {speaker(0, "S1")}, {0, 2}, *doc);
        QVERIFY(clipboard.copy());
        QVERIFY(clipboard.copy()->linked.isEmpty());
    }
};

QTEST_MAIN(tst_MeetingMentionClipboard)
#include "tst_MeetingMentionClipboard.moc"
