#include "meetings/library/MeetingDigestBuilder.h"

#include <QTest>

using namespace qh;
using namespace qh::library;

using Kind = MeetingTextIndex::Kind;
using Document = MeetingTextIndex::Document;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(MeetingTitleSource)

namespace {

const QUuid kMeeting(QStringLiteral("{5A0C6E2B-6A34-4C47-9A8B-3C1B1E7D2F10}"));

MeetingFiles meeting()
{
    MeetingFiles files;
    files.record.id = kMeeting;
    files.record.startedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc());
    return files;
}

MeetingTranscript::Utterance line(const QString &id, double start, const QString &text)
{
    MeetingTranscript::Utterance u;
    u.id = id;
    u.speaker = QStringLiteral("S1");
    u.start = start;
    u.end = start + 1;
    u.text = text;
    return u;
}

MeetingTranscript transcript(std::vector<MeetingTranscript::Utterance> lines)
{
    MeetingTranscript t;
    MeetingTranscript::Speaker s1;
    s1.id = QStringLiteral("S1");
    t.speakers = {s1};
    t.utterances = std::move(lines);
    return t;
}

NotesItem item(const QString &text, QStringList sources = {}) { return NotesItem{text, std::move(sources), {}}; }

NotesActionItem action(const QString &id, const QString &text, QStringList sources = {})
{
    NotesActionItem a;
    a.id = id;
    a.text = text;
    a.sources = std::move(sources);
    return a;
}

QStringList described(const std::vector<Document> &documents)
{
    QStringList out;
    for (const Document &d : documents) {
        const char *kind = d.kind == Kind::Title ? "title" : d.kind == Kind::Notes ? "notes" : "transcript";
        out << QStringLiteral("%1 %2 %3").arg(QLatin1String(kind), d.utteranceID.value_or(QStringLiteral("-")), d.text);
    }
    return out;
}

} // namespace

class MeetingDigestBuilderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every piece of the notes is searchable in the notes' reading order, with the line it came
    // from; what is empty, and what the user deleted, is not.
    void documentsFollowTheNotesInOrder()
    {
        MeetingFiles files = meeting();
        files.record.title = QStringLiteral("Budget review");
        NotesDocument notes;
        notes.generation = QStringLiteral("g1");
        NotesPayload &p = notes.notes;
        p.overview = QStringLiteral("The budget holds");
        p.actionItems = {action(QStringLiteral("x"), QStringLiteral("Gone task"), {QStringLiteral("m1")}),
                         action(QStringLiteral("y"), QStringLiteral("Send the figures"), {QStringLiteral("m2"), QStringLiteral("m3")})};
        p.decisions = {item(QStringLiteral("Keep the date"), {QStringLiteral("m4")}), item(QString(), {QStringLiteral("m9")})};
        NotesSection section;
        section.heading = QStringLiteral("Costs");
        section.firstSource = QStringLiteral("m5");
        section.bullets = {NotesItem{QStringLiteral("Travel is up"), {QStringLiteral("m6")}, {QStringLiteral("By a tenth")}}};
        p.sections = {section};
        p.keyFacts = {NotesKeyFact{QString(), QStringLiteral("42"), {QStringLiteral("m7")}}, NotesKeyFact{QString(), QString(), {}},
                      NotesKeyFact{QStringLiteral("Budget"), QStringLiteral("10k"), {}}, NotesKeyFact{QStringLiteral("Owner"), QString(), {}}};
        p.quotes = {NotesQuote{QStringLiteral("We can do it"), QStringLiteral("m8")}};
        p.participants = {NotesParticipant{QStringLiteral("Led the call"), {}}};
        p.userNotes = {NotesUserNoteAddition{QStringLiteral("n1"), QStringLiteral("Ask finance"), {QStringLiteral("m2")}}};
        p.openQuestions = {item(QStringLiteral("Who signs?"))};
        p.risks = {item(QStringLiteral("Late invoices"), {QStringLiteral("m3")})};
        files.notes = notes;
        files.edits.deletedActions.insert(notes.actionItemKey(0));
        UserNote own;
        own.id = QUuid::createUuid();
        own.text = QStringLiteral("Call back Friday");
        UserNote blank;
        blank.id = QUuid::createUuid();
        files.userNotes = {own, blank};
        files.transcript = transcript({line(QStringLiteral("m1"), 1, QStringLiteral("first")), line(QStringLiteral("m2"), 2, QStringLiteral("second")),
                                       line(QStringLiteral("m3"), 3, QString())});
        files.edits.removedUtterances.insert(QStringLiteral("m1"));
        files.edits.utteranceText.insert(QStringLiteral("m2"), QStringLiteral("second, corrected"));

        const BuiltMeeting built = buildMeeting(files, std::nullopt);
        QCOMPARE(described(built.documents), (QStringList{
                                                 QStringLiteral("title - Budget review"),
                                                 QStringLiteral("notes - The budget holds"),
                                                 QStringLiteral("notes m2 Send the figures"),
                                                 QStringLiteral("notes m4 Keep the date"),
                                                 QStringLiteral("notes m5 Costs"),
                                                 QStringLiteral("notes m6 Travel is up"),
                                                 QStringLiteral("notes m6 By a tenth"),
                                                 QStringLiteral("notes m7 42"),
                                                 QStringLiteral("notes - Budget: 10k"),
                                                 QStringLiteral("notes - Owner"),
                                                 QStringLiteral("notes m8 We can do it"),
                                                 QStringLiteral("notes - Led the call"),
                                                 QStringLiteral("notes m2 Ask finance"),
                                                 QStringLiteral("notes - Who signs?"),
                                                 QStringLiteral("notes m3 Late invoices"),
                                                 QStringLiteral("notes - Call back Friday"),
                                                 // An empty line is still a line of the transcript.
                                                 QStringLiteral("transcript m2 second, corrected"),
                                                 QStringLiteral("transcript m3 "),
                                             }));
    }

    // The lines the notes point to: the first source of each piece, decisions first, each line
    // once at its first place; a deleted action item still points to its line.
    void notedLinesTakeEachLineOnceAtItsFirstPlace()
    {
        MeetingFiles files = meeting();
        NotesDocument notes;
        notes.generation = QStringLiteral("g1");
        NotesPayload &p = notes.notes;
        p.decisions = {item(QString(), {QStringLiteral("m0")}), item(QStringLiteral("Keep the date"), {QStringLiteral("m4")})};
        p.actionItems = {action(QStringLiteral("x"), QStringLiteral("Deleted"), {QStringLiteral("m1"), QStringLiteral("m9")}),
                         action(QStringLiteral("y"), QStringLiteral("No source")),
                         action(QStringLiteral("z"), QStringLiteral("Twice"), {QStringLiteral("m2")})};
        NotesSection section;
        section.heading = QStringLiteral("Costs");
        section.bullets = {item(QStringLiteral("Also twice"), {QStringLiteral("m2")}), item(QStringLiteral("New"), {QStringLiteral("m5")})};
        p.sections = {section};
        p.openQuestions = {item(QStringLiteral("Who signs?"), {QStringLiteral("m4")}), item(QString()),
                           item(QStringLiteral("When?"), {QStringLiteral("m6")})};
        files.notes = notes;
        files.edits.deletedActions.insert(notes.actionItemKey(0));

        const Digest d = buildMeeting(files, std::nullopt).digest;
        QCOMPARE(d.notedLines, (QStringList{QStringLiteral("m4"), QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m5"),
                                            QStringLiteral("m6")}));
        QCOMPARE(d.openQuestions, (QStringList{QStringLiteral("Who signs?"), QStringLiteral("When?")}));
    }

    void withoutNotesOnlyTheUsersOwnNotesAreNotes()
    {
        MeetingFiles files = meeting();
        UserNote own;
        own.id = QUuid::createUuid();
        own.text = QStringLiteral("Call back Friday");
        files.userNotes = {own};

        const BuiltMeeting built = buildMeeting(files, std::nullopt);
        QVERIFY(!built.digest.gist);
        QVERIFY(!built.digest.overview);
        QVERIFY(built.digest.openQuestions.isEmpty());
        QVERIFY(built.digest.notedLines.isEmpty());
        QVERIFY(built.digest.overviewRuns.empty());
        QVERIFY(!built.digest.canWriteNotes);
        QVERIFY(!built.lines);
        QCOMPARE(described(built.documents), QStringList{QStringLiteral("notes - Call back Friday")});
    }

    // The stored title is searched as it is; the title questions name the meeting by is one
    // the calendar, the notes or the user gave, never one only detected.
    void titles_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<MeetingTitleSource>("source");
        QTest::addColumn<std::optional<QString>>("calendarTitle");
        QTest::addColumn<bool>("searched");
        QTest::addColumn<std::optional<QString>>("titleForAsk");
        const std::optional<QString> none;
        QTest::newRow("white space title") << std::optional<QString>(QStringLiteral("  ")) << MeetingTitleSource::User << none << true << none;
        QTest::newRow("empty title") << std::optional<QString>(QString()) << MeetingTitleSource::User << none << false << none;
        QTest::newRow("no title") << none << MeetingTitleSource::None << none << false << none;
        QTest::newRow("detected title") << std::optional<QString>(QStringLiteral("Zoom call")) << MeetingTitleSource::Detected << none
                                        << true << none;
        QTest::newRow("user title, trimmed") << std::optional<QString>(QStringLiteral(" Retro \n")) << MeetingTitleSource::User << none
                                             << true << std::optional<QString>(QStringLiteral("Retro"));
        QTest::newRow("blank calendar title") << std::optional<QString>(QStringLiteral("Zoom call")) << MeetingTitleSource::Detected
                                              << std::optional<QString>(QStringLiteral(" \t")) << true << none;
        QTest::newRow("calendar title first") << std::optional<QString>(QStringLiteral("Retro")) << MeetingTitleSource::User
                                              << std::optional<QString>(QStringLiteral(" Weekly sync ")) << true
                                              << std::optional<QString>(QStringLiteral("Weekly sync"));
    }
    void titles()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(MeetingTitleSource, source);
        QFETCH(std::optional<QString>, calendarTitle);
        QFETCH(bool, searched);
        QFETCH(std::optional<QString>, titleForAsk);
        MeetingFiles files = meeting();
        files.record.title = title;
        files.record.titleSource = source;
        files.record.calendarTitle = calendarTitle;

        const BuiltMeeting built = buildMeeting(files, std::nullopt);
        QCOMPARE(described(built.documents),
                 searched ? QStringList{QStringLiteral("title - ") + *title} : QStringList());
        QCOMPARE(built.digest.title, title);
        QCOMPARE(built.digest.titleForAsk, titleForAsk);
    }

    // Lines in time order, the user's removed ones left out; lines that start together keep
    // the transcript's order.
    void linesInTimeOrder()
    {
        MeetingFiles files = meeting();
        files.transcript = transcript({line(QStringLiteral("s5"), 5, QStringLiteral("b")), line(QStringLiteral("m5"), 5, QStringLiteral("c")),
                                       line(QStringLiteral("m1"), 1, QStringLiteral("a")), line(QStringLiteral("m0"), 0, QStringLiteral("gone"))});
        files.edits.removedUtterances.insert(QStringLiteral("m0"));
        files.edits.utteranceText.insert(QStringLiteral("m5"), QStringLiteral("c, corrected"));

        const BuiltMeeting built = buildMeeting(files, std::nullopt);
        QVERIFY(built.lines);
        QCOMPARE(built.lines->order, (QStringList{QStringLiteral("m1"), QStringLiteral("s5"), QStringLiteral("m5")}));
        QCOMPARE(built.lines->byID.size(), 3);
        QCOMPARE(built.lines->byID.value(QStringLiteral("m5")).text, QStringLiteral("c, corrected"));
    }
};

QTEST_GUILESS_MAIN(MeetingDigestBuilderTest)
#include "tst_MeetingDigestBuilder.moc"
