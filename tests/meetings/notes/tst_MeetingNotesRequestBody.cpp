/*
 * Builds request bodies with Body::build and reads the JSON back to check what is sent for times,
 * speakers, notes, vocabulary and language. Apart from the last two tests, which call helpers
 * directly, each test starts from baseInput(), a meeting of 100 seconds with two speakers that
 * builds as it stands, and changes only what it is about. built() parses the result for checks on
 * single keys, while goldenBytes() compares the raw bytes with a stored file. Several expected
 * values are derived from the duration and the word count in baseInput(), so changing those moves
 * the results of many tests at once.
 */
#include "meetings/notes/MeetingNotesRequestBody.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace qh;
using Body = MeetingNotesRequestBody;

namespace {

// Has 29 words separated by spaces. With the two words of the other speaker, baseInput() reaches
// 31 and builds, while tooShort() shows 28 words being refused. Tests that replace the utterances
// and expect a body therefore keep this text in one of them.
const QString thirtyWords = QStringLiteral(
    "we agreed to ship the release on friday and to ask the design team for the final icons before "
    "the review next week so that everyone can test it");

MeetingTranscript::Utterance utterance(const QString &id, const QString &speaker, double start, double end, const QString &text)
{
    MeetingTranscript::Utterance u;
    u.id = id;
    u.speaker = speaker;
    u.start = start;
    u.end = end;
    u.text = text;
    return u;
}

// Each call returns a fresh value, so a test can change its copy without touching the others.
Body::Input baseInput()
{
    Body::Input input;
    input.operationID = QUuid(QStringLiteral("{7d0f2c7e-3b1a-4a55-9a8e-1f2d3c4b5a69}"));
    input.safetyIdentifier = QStringLiteral("s/1");
    // 23:30 UTC is 00:30 on the next day in the zone below, one hour ahead. The local date is 6
    // March while the UTC date is 5 March, so a body that used the wrong one would not match.
    input.startedAt = QDateTime(QDate(2024, 3, 5), QTime(23, 30), QTimeZone::utc());
    input.timeZone = QTimeZone(3600);
    input.durationSeconds = 100;
    MeetingTranscript::Speaker self;
    self.id = QStringLiteral("S0");
    // The user is sent as S0 and the others are counted from S1, so the transcript ids here equal
    // the labels sent. speakerLabels() covers the case where the two differ.
    self.isSelf = true;
    MeetingTranscript::Speaker other;
    other.id = QStringLiteral("S1");
    input.transcript.speakers = {self, other};
    input.transcript.utterances = {utterance(QStringLiteral("m1000"), QStringLiteral("S0"), 1, 4, thirtyWords),
                                   utterance(QStringLiteral("s5000"), QStringLiteral("S1"), 5, 7, QStringLiteral("Sounds good."))};
    return input;
}

// Gives an empty object when the build fails, so a failure shows up as a wrong value: a missing
// number reads as 0 and a missing array as empty. A check that a key is absent would still pass,
// so it needs a positive check beside it.
QJsonObject built(const Body::Input &input)
{
    const auto body = Body::build(input);
    if (!body)
        return {};
    return QJsonDocument::fromJson(body->data).object();
}

} // namespace

class TestMeetingNotesRequestBody : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Compares bytes instead of parsed JSON, so key order, number format and escaping count too.
    // Any intended change to the body needs the stored file changed with it.
    void goldenBytes()
    {
        auto input = baseInput();
        // The values are untidy on purpose: spaces around the title and a slash in it, a repeated
        // language and an odd one, a repeated term. The stored file thus fixes how each of them is
        // written.
        input.calendarTitle = QStringLiteral("  Weekly / sync ");
        input.languageHints = {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("x-1")};
        input.vocabulary = {QStringLiteral("Quillhaven"), QStringLiteral("Quillhaven")};
        MeetingUserNote note;
        note.id = QUuid(QStringLiteral("{00000000-0000-4000-8000-000000000001}"));
        note.at = 3;
        note.kind = MeetingUserNote::Kind::Todo;
        note.text = QStringLiteral("icons");
        input.userNotes = {note};
        const auto body = Body::build(input);
        QVERIFY(body);
        QFile golden(QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/meetings/notes/golden/notes-request.json"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // Trimmed, so that a line break at the end of the stored file makes no difference.
        const QByteArray expected = golden.readAll().trimmed();
        QCOMPARE(body->data, expected);
        // The mapping leads from the ids in the body back to those of the meeting: the second
        // utterance is sent as "u2" and stands for "s5000", the first note as "n1" for the note's
        // UUID. Without it, an answer that cites the short ids could not be tied to the meeting.
        QCOMPARE(body->mapping.speakers.value(QStringLiteral("S1")), QStringLiteral("S1"));
        QCOMPARE(body->mapping.utterances.value(QStringLiteral("u2")), QStringLiteral("s5000"));
        QCOMPARE(body->mapping.notes.value(QStringLiteral("n1")), note.id);
        QCOMPARE(body->utteranceCount, qint64(2));
    }

    // Only the words that remain in the transcript after the edits count towards the minimum.
    void tooShort()
    {
        auto input = baseInput();
        // section() from field 1 drops the first word, which leaves 28. The note of 500 letters
        // added below does not make up for the missing words.
        input.transcript.utterances = {utterance(QStringLiteral("m0"), QStringLiteral("S0"), 0, 1, thirtyWords.section(u' ', 1))};
        MeetingUserNote note;
        note.text = QString(500, u'x');
        input.userNotes = {note};
        QCOMPARE(Body::build(input).error(), Body::BuildError::TooShort);

        // The transcript itself is long enough here, but the edits remove both utterances, so the
        // check has to come after the edits are applied.
        input = baseInput();
        input.edits.removedUtterances = {QStringLiteral("m1000"), QStringLiteral("s5000")};
        QCOMPARE(Body::build(input).error(), Body::BuildError::TooShort);
    }

    // Fractions go up to the next whole second, so 100.01 is sent as 101, and the result is kept
    // between 1 and 14,700. A meeting of length 0 is still sent as 1.
    void durationAndTimes_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("sent");
        QTest::newRow("0") << 0.0 << 1;
        QTest::newRow("0.2") << 0.2 << 1;
        QTest::newRow("1.0") << 1.0 << 1;
        QTest::newRow("100.01") << 100.01 << 101;
        QTest::newRow("20000") << 20000.0 << 14700;
    }

    void durationAndTimes()
    {
        QFETCH(double, duration);
        QFETCH(int, sent);
        auto input = baseInput();
        input.durationSeconds = duration;
        QCOMPARE(built(input)[u"meeting"].toObject()[u"durationSeconds"].toInt(), sent);
    }

    // With a duration of 100, starts are held between 0 and 100 and an end may reach 105. Times
    // are rounded to two decimals.
    void utteranceTimesAreClampedAndNeverDecrease()
    {
        auto input = baseInput();
        input.transcript.utterances = {
            utterance(QStringLiteral("a"), QStringLiteral("S0"), -3, 2, thirtyWords),
            utterance(QStringLiteral("b"), QStringLiteral("S0"), 12.5, 10, QStringLiteral("end before start")),
            utterance(QStringLiteral("c"), QStringLiteral("S1"), 300, 400, QStringLiteral("after the end")),
        };
        // Sorted by start, so the negative start comes first; a later one gets the previous start.
        input.transcript.utterances.push_back(utterance(QStringLiteral("d"), QStringLiteral("S1"), 50.125, 50.999, QStringLiteral("rounding")));
        // "d" was added last but starts at 50.125, before "c" at 300, so it is expected at index 2
        // and "c" at index 3.
        const QJsonArray u = built(input)[u"utterances"].toArray();
        QCOMPARE(u.size(), 4);
        QCOMPARE(u[0][u"start"].toDouble(), 0.0);
        QCOMPARE(u[1][u"start"].toDouble(), 12.5);
        QCOMPARE(u[1][u"end"].toDouble(), 12.5);
        QCOMPARE(u[2][u"start"].toDouble(), 50.13);
        QCOMPARE(u[2][u"end"].toDouble(), 51.0);
        QCOMPARE(u[3][u"start"].toDouble(), 100.0);
        QCOMPARE(u[3][u"end"].toDouble(), 105.0);
    }

    // There are 34 speakers here for the 31 labels S1 to S31. Those left over share the last label
    // instead of being dropped or making the build fail.
    void speakerLabels()
    {
        auto input = baseInput();
        input.transcript.speakers.clear(); // no user known
        input.transcript.utterances = {utterance(QStringLiteral("a"), QStringLiteral("S0"), 0, 1, thirtyWords)};
        // The times rise with the number, so the order in which the speakers first talk, and with
        // it the labels they get, is fixed.
        for (int i = 1; i <= 33; ++i)
            input.transcript.utterances.push_back(
                utterance(QStringLiteral("x%1").arg(i), QStringLiteral("P%1").arg(i), i, i + 0.5, QStringLiteral("hi")));
        input.transcript.utterances.push_back(utterance(QStringLiteral("blank"), QStringLiteral("Q"), 40, 41, QStringLiteral("  ")));
        auto body = Body::build(input);
        QVERIFY(body);
        const QJsonObject top = QJsonDocument::fromJson(body->data).object();
        const QJsonArray speakers = top[u"speakers"].toArray();
        QCOMPARE(speakers.first()[u"id"].toString(), QStringLiteral("S1"));
        QCOMPARE(speakers.last()[u"id"].toString(), QStringLiteral("S31"));
        for (const auto &s : speakers)
            QVERIFY(!s[u"isUser"].toBool());
        // S0 (no user) took S1, P1…P29 took S2…S30; P30 is the first S31.
        QCOMPARE(body->mapping.speakers.value(QStringLiteral("S31")), QStringLiteral("P30"));
        const QJsonArray u = top[u"utterances"].toArray();
        // The last utterance is that of P33, which shares S31 with P30. The mapping holds one id
        // for each label, so it can lead back only to P30.
        QCOMPARE(u.last()[u"speaker"].toString(), QStringLiteral("S31"));
        QCOMPARE(u.size(), 34); // the blank one is not sent
    }

    // The merge turns S2 into S1, so "s9000" goes out as S1 and the list stays at two speakers.
    // The other two edits act on a single utterance: "s5000" moves from S1 to S0 and gets a new
    // text.
    void editsApply()
    {
        auto input = baseInput();
        input.transcript.utterances.push_back(utterance(QStringLiteral("s9000"), QStringLiteral("S2"), 9, 10, QStringLiteral("moved")));
        input.edits.merges.insert(QStringLiteral("S2"), QStringLiteral("S1"));
        input.edits.utteranceSpeakers.insert(QStringLiteral("s5000"), QStringLiteral("S0"));
        input.edits.utteranceText.insert(QStringLiteral("s5000"), QStringLiteral("Edited."));
        const QJsonObject top = built(input);
        QCOMPARE(top[u"speakers"].toArray().size(), 2);
        const QJsonArray u = top[u"utterances"].toArray();
        QCOMPARE(u[1][u"speaker"].toString(), QStringLiteral("S0"));
        QCOMPARE(u[1][u"text"].toString(), QStringLiteral("Edited."));
        QCOMPARE(u[2][u"speaker"].toString(), QStringLiteral("S1"));
    }

    // Six notes go in and five come out. The kind and the done flag become part of the text: an
    // empty bullet is sent as "-" and a finished to-do gets "[x] " in front.
    void userNotes()
    {
        auto input = baseInput();
        auto note = [](double at, MeetingUserNote::Kind kind, const QString &text, std::optional<bool> done = {}) {
            MeetingUserNote n;
            n.id = QUuid::createUuid();
            n.at = at;
            n.kind = kind;
            n.text = text;
            n.done = done;
            return n;
        };
        MeetingUserNote mention = note(4, MeetingUserNote::Kind::Text, QStringLiteral("ask Sam and Kim"));
        // The first number is the offset of the name in the text: "Sam" starts at 4 and "Kim" at
        // 12. A speaker is replaced by the label in double braces, a contact by "[person]", so
        // that the contact's name is not sent.
        mention.mentions = {{4, QStringLiteral("Sam"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), false},
                            {12, QStringLiteral("Kim"), MeetingMentionTarget::forContact(QUuid::createUuid()), false}};
        MeetingUserNote stale = note(5, MeetingUserNote::Kind::Text, QStringLiteral("ask Bob"));
        // At offset 0 the text reads "ask", not "Bob", so the mention no longer fits its note. The
        // whole note is left out, as the expected list shows.
        stale.mentions = {{0, QStringLiteral("Bob"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), false}};
        input.userNotes = {note(-5, MeetingUserNote::Kind::Bullet, QString()),
                           note(1, MeetingUserNote::Kind::Todo, QStringLiteral("a"), true),
                           note(2, MeetingUserNote::Kind::Heading, QStringLiteral("Plan")),
                           mention,
                           stale,
                           note(200, MeetingUserNote::Kind::Text, QStringLiteral("late"))};
        const QJsonArray notes = built(input)[u"userNotes"].toArray();
        QStringList texts;
        for (const auto &n : notes)
            texts << n[u"text"].toString();
        QCOMPARE(texts, (QStringList{QStringLiteral("-"), QStringLiteral("[x] a"), QStringLiteral("Plan"),
                                     QStringLiteral("ask {{S1}} and [person]"), QStringLiteral("late")}));
        QCOMPARE(notes.first()[u"at"].toDouble(), 0.0);
        // A note may lie up to 60 seconds past the duration of 100, so 200 comes down to 160,
        // while -5 goes up to 0.
        QCOMPARE(notes.last()[u"at"].toDouble(), 160.0);
    }

    // The first 30 notes use up the budget of 30,000 units exactly, 1,000 each. The vocabulary has
    // a limit for each term, which 49 units exceed, and one of 1,500 for all terms.
    void budgets()
    {
        auto input = baseInput();
        for (int i = 0; i < 40; ++i) {
            MeetingUserNote n;
            n.at = i;
            n.text = QString(i < 30 ? 1000 : 1, QChar(u'a' + i % 26));
            input.userNotes.push_back(n);
        }
        input.vocabulary = {QString(49, u'v')};
        // The number at the end keeps the terms distinct although the letters repeat after 26. Ten
        // terms have 41 units and thirty have 42, which makes 1,670, more than the budget holds.
        for (int i = 0; i < 40; ++i)
            input.vocabulary << QString(40, QChar(u'a' + i % 26)) + QString::number(i);
        input.vocabulary << QStringLiteral("short");
        const QJsonObject top = built(input);
        QCOMPARE(top[u"userNotes"].toArray().size(), 30); // even the short ones after the budget stay out
        const QJsonArray vocabulary = top[u"vocabulary"].toArray();
        QVERIFY(!vocabulary.contains(QString(49, u'v')));
        // Unlike a note, a term that does not fit is passed over and does not end the list, so
        // "short" still gets in after the long ones.
        QCOMPARE(vocabulary.last().toString(), QStringLiteral("short"));
        qsizetype units = 0;
        for (const auto &t : vocabulary)
            units += t.toString().size();
        QVERIFY(units <= 1500);
    }

    // The note that would cross the budget ends the notes, although a shorter later one would
    // still fit: the notes sent are always the earliest ones, without holes.
    void noteCrossingTheBudgetEndsTheNotes()
    {
        auto input = baseInput();
        auto add = [&input](int length, char letter) {
            MeetingUserNote n;
            // The number of notes so far serves as the time, so the order by time is the order of
            // the calls.
            n.at = double(input.userNotes.size());
            n.text = QString(length, QLatin1Char(letter));
            input.userNotes.push_back(n);
        };
        for (int i = 0; i < 29; ++i)
            add(1000, 'a');
        add(999, 'b');  // 29,999 units so far
        add(1000, 'c'); // would make 30,999
        add(1, 'd');    // would fit at 30,000, but comes after the one that crossed
        const QJsonArray notes = built(input)[u"userNotes"].toArray();
        QCOMPARE(notes.size(), 30);
        QCOMPARE(notes.last()[u"text"].toString(), QString(999, u'b'));
    }

    // A tag that does not have the expected form is replaced by "auto" and does not make the build
    // fail.
    void languagesAndContracts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("sent");
        QTest::newRow("en-US") << QStringLiteral("en-US") << QStringLiteral("en-US");
        QTest::newRow("zh-Hant-TW") << QStringLiteral("zh-Hant-TW") << QStringLiteral("zh-Hant-TW");
        QTest::newRow("seven letters") << QStringLiteral("english") << QStringLiteral("auto");
        QTest::newRow("empty") << QString() << QStringLiteral("auto");
        QTest::newRow("underscore") << QStringLiteral("en_US") << QStringLiteral("auto");
        // In many regular expressions "$" also matches before a final line break, so a check that
        // relied on it would let this one through.
        QTest::newRow("a line break after it") << QStringLiteral("fr\n") << QStringLiteral("auto");
    }

    void languagesAndContracts()
    {
        QFETCH(QString, language);
        QFETCH(QString, sent);
        auto input = baseInput();
        input.notesLanguage = language;
        input.contract = Body::Contract::M1;
        const QJsonObject top = built(input);
        QCOMPARE(top[u"notesLanguage"].toString(), sent);
        QCOMPARE(top[u"requestVersion"].toString(), QStringLiteral("m1"));
        // These two would also hold for the empty object of a failed build; the version check
        // above rules that out.
        QVERIFY(!top.contains(u"customInstructions"));
        QVERIFY(!top.contains(u"meetingContext"));
    }

    void textHelpers()
    {
        // The tab becomes a space, the zero-width space vanishes without splitting the word, and
        // the ends are trimmed.
        QCOMPARE(Body::normalizedText(QStringLiteral(" one\ttw\u200Bo  ")), QStringLiteral("one two"));
        QCOMPARE(Body::normalizedText(QStringLiteral("  \n \r\n ")), QString());
        const QString emoji = QStringLiteral("\U0001F600\U0001F601");
        // Each emoji takes two UTF-16 units. A limit of 3 would cut the second one in half, so
        // only the first is kept.
        QCOMPARE(Body::clipped(emoji, 3), QStringLiteral("\U0001F600"));
        // Flags after a joined emoji pair up from the start of the run: a cut never leaves half
        // of one (a lone regional indicator), whichever unit it falls on.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
        const QString france = QStringLiteral("\U0001F1EB\U0001F1F7");
        const QString flags = QStringLiteral("a") + family + france + france + france;
        // "a" and the family take 1 + 11 = 12 units and each flag takes 4. A limit of 17 therefore
        // keeps 16 units, which is one whole flag.
        for (qsizetype units = 12; units <= flags.size(); ++units) {
            const qsizetype kept = 12 + (units - 12) / 4 * 4;
            QCOMPARE(Body::clipped(flags, units), flags.left(kept));
        }
        QCOMPARE(Body::clipped(QStringLiteral(" \ta b\t "), 100), QStringLiteral("a b"));
        QCOMPARE(Body::localDate(QDateTime(QDate(2024, 3, 5), QTime(23, 30), QTimeZone::utc()), QTimeZone(3600)),
                 QStringLiteral("2024-03-06"));
        // Merges that form a circle must not loop forever: from A the walk reaches B and stops
        // before it would return to A. An id without a merge stands for itself.
        MeetingEdits cycle;
        cycle.merges = {{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("A")}};
        QCOMPARE(resolvedSpeaker(cycle, QStringLiteral("A")), QStringLiteral("B"));
        QCOMPARE(resolvedSpeaker(cycle, QStringLiteral("C")), QStringLiteral("C"));
    }

    // The search ignores case and runs over the utterances joined by a space, so "build zoë" is
    // found although its words belong to two speakers.
    void relevantVocabulary()
    {
        MeetingTranscript transcript;
        transcript.utterances = {utterance(QStringLiteral("a"), QStringLiteral("S0"), 0, 1, QStringLiteral("the quillhavenapp build")),
                                 utterance(QStringLiteral("b"), QStringLiteral("S1"), 1, 2, QStringLiteral("Zoë said ok"))};
        // Matches inside longer words, across the joined utterances, at the very end, of one and
        // two letters and outside ASCII; terms the text lacks are dropped, order is kept.
        const QStringList terms{QStringLiteral("Quillhaven"), QStringLiteral("Absent"), QStringLiteral("build zoë"),
                                QStringLiteral("OK"),         QStringLiteral("z"),      QStringLiteral("ZOË"),
                                QStringLiteral("buildx"),     QStringLiteral("d ok")};
        QCOMPARE(Body::relevantVocabulary(terms, transcript),
                 (QStringList{QStringLiteral("Quillhaven"), QStringLiteral("build zoë"), QStringLiteral("OK"), QStringLiteral("z"),
                              QStringLiteral("ZOË"), QStringLiteral("d ok")}));
        QStringList many;
        for (int i = 0; i < 70; ++i)
            many << QStringLiteral("the");
        // At most 64 terms are returned. Equal terms are not merged at this step, or a single one
        // would be left here.
        QCOMPARE(Body::relevantVocabulary(many, transcript).size(), 64);
    }
};

QTEST_GUILESS_MAIN(TestMeetingNotesRequestBody)
#include "tst_MeetingNotesRequestBody.moc"
