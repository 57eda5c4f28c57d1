/*
 * Checks that a transcript is read strictly, written in a fixed form, compared by readable text
 * and counted in words. One helper builds a small valid file with a single speaker and a single
 * utterance, and the reading tests vary it by adding or replacing one piece of text. The remaining
 * tests use transcripts and strings built in code to settle when texts are equal and what
 * separates words.
 */
#include "meetings/records/MeetingTranscript.h"
#include "core/StoredJson.h"

#include <QTest>

using namespace qh;
using meetingjson::Json;

namespace {

// One speaker, one utterance; `utterance` and `top` are spliced in to vary one field.
QString file(const QString &utterance = QString(), const QString &top = QString())
{
    // The inserted pieces follow a finished member or array, so each must be empty or begin with a
    // comma. Both are filled by one arg call, so a percent sign in the first is not mistaken for a
    // placeholder.
    return QStringLiteral(R"({"version":1,"mode":"remote","languages":["en"],"speakersSeparated":true,)"
                          R"("speakers":[{"id":"S0","isSelf":true,"tracks":["microphone"],"talkSeconds":1.5,)"
                          R"("utteranceCount":1,"selfConfidence":"high"}],)"
                          R"("utterances":[{"id":"m1000","speaker":"S0","track":"microphone","start":1,"end":2.5,)"
                          R"("text":"hi there","overlapsOther":false%1}]%2})")
        .arg(utterance, top);
}

} // namespace

class tst_MeetingTranscript : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void strictReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::newRow("plain") << file() << true;
        // Null counts as absent for this optional number, while a value of another type fails the
        // whole transcript.
        QTest::newRow("null ordinal") << file({}, QStringLiteral(R"(,"highestSpeakerOrdinal":null)")) << true;
        QTest::newRow("text ordinal") << file({}, QStringLiteral(R"(,"highestSpeakerOrdinal":"3")")) << false;
        QTest::newRow("language and confidence") << file(QStringLiteral(R"(,"language":"en","confidence":0.5)")) << true;
        QTest::newRow("numeric language") << file(QStringLiteral(R"(,"language":1)")) << false;
        // An unknown mode is tolerated as long as it is text, and the golden test below shows that
        // it becomes remote. Unknown confidence and track words get no such fallback.
        QTest::newRow("unknown mode") << file().replace(QLatin1String("\"remote\""), QLatin1String("\"lecture\"")) << true;
        QTest::newRow("numeric mode") << file().replace(QLatin1String("\"remote\""), QLatin1String("2")) << false;
        QTest::newRow("unknown confidence") << file().replace(QLatin1String("\"high\""), QLatin1String("\"sure\"")) << false;
        // The pattern includes the key and its colon, so it changes the utterance's track and
        // leaves the speaker's tracks list alone.
        QTest::newRow("unknown track") << file().replace(QLatin1String("\"track\":\"microphone\""), QLatin1String("\"track\":\"left\"")) << false;
        // The comma is removed together with the member, which keeps the text valid JSON, so the
        // failure comes from the missing flag.
        QTest::newRow("no overlap flag") << file().replace(QLatin1String(",\"overlapsOther\":false"), QString()) << false;
        QTest::newRow("fractional count") << file().replace(QLatin1String("\"utteranceCount\":1"), QLatin1String("\"utteranceCount\":1.5")) << false;
    }
    void strictReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QCOMPARE(MeetingTranscript::fromJson(Json::parse(text.toStdString())).ok(), readable);
    }

    void roundTripGoldenBytes()
    {
        // Combines three deviations that reading accepts: an extra key, a null ordinal and an
        // unknown mode. In the bytes below the first two are gone and the mode is remote.
        auto t = MeetingTranscript::fromJson(Json::parse(file(QStringLiteral(R"(,"confidence":0.9,"extra":1)"),
                                                              QStringLiteral(R"(,"highestSpeakerOrdinal":null)"))
                                                             .replace(QLatin1String("\"remote\""), QLatin1String("\"lecture\""))
                                                             .toStdString()));
        QVERIFY(t.ok());
        QCOMPARE(t->mode, MeetingMode::Remote);
        QVERIFY(!t->highestSpeakerOrdinal);
        QCOMPARE(*meetingjson::encode(t->toJson()),
                 QByteArray(R"({"languages":["en"],"mode":"remote","speakers":[{"id":"S0","isSelf":true,"selfConfidence":"high",)"
                            R"("talkSeconds":1.5,"tracks":["microphone"],"utteranceCount":1}],"speakersSeparated":true,)"
                            R"("utterances":[{"confidence":0.9,"end":2.5,"id":"m1000","overlapsOther":false,"speaker":"S0",)"
                            R"("start":1,"text":"hi there","track":"microphone"}],"version":1})"));
    }

    void equalityAndWords()
    {
        MeetingTranscript a;
        // The values are matched to members by position, so reordering the members of the
        // utterance type would change what this line means.
        a.utterances.push_back({QStringLiteral("m0"), QStringLiteral("S0"), MeetingTrack::Microphone, 0, 1,
                                QStringLiteral("caf\u00e9"), std::nullopt, std::nullopt, false});
        MeetingTranscript b = a;
        // The same word with its accent as a separate combining mark. The strings differ in
        // length, 4 against 5 units, yet must compare equal.
        b.utterances[0].text = QStringLiteral("cafe\u0301");
        QVERIFY(a == b);
        // A confidence of zero is a real value and must not equal an unset one.
        b.utterances[0].confidence = 0.0f;
        QVERIFY(!(a == b));
        QCOMPARE(MeetingTranscript::wordCount(QStringLiteral("  one\ttwo\nthree  ")), 3);
        QCOMPARE(MeetingTranscript::wordCount(QStringLiteral("   ")), 0);
        // The no-break space, the line separator and the CR LF pair all separate words, and the
        // pair leaves no empty word between c and d.
        QCOMPARE(MeetingTranscript::wordCount(QStringLiteral("a\u00a0b\u2028c\r\nd")), 4);
    }

    // A word is a run of characters as the reader sees them: a mark that combines with a space
    // belongs to that space.
    void wordsCountWholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("words");
        // The accent joins the space before it, so that stretch is still blank and there are two
        // words, not three.
        QTest::newRow("mark on a space between words") << QStringLiteral("one \u0301 two") << qint64(2);
        QTest::newRow("mark on a space alone") << QStringLiteral(" \u0301") << qint64(0);
        QTest::newRow("mark on a letter") << QStringLiteral("cafe\u0301 ok") << qint64(2);
        // The second word is a hand followed by a skin tone, four UTF-16 units in all, and still
        // counts as one.
        QTest::newRow("outside the basic plane") << QStringLiteral("\U0001F600 \U0001F44D\U0001F3FD") << qint64(2);
        QTest::newRow("ideographic space") << QStringLiteral("\u4F60\u3000\u597D") << qint64(2);
    }
    void wordsCountWholeCharacters()
    {
        QFETCH(QString, text);
        QFETCH(qint64, words);
        QCOMPARE(MeetingTranscript::wordCount(text), words);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingTranscript)
#include "tst_MeetingTranscript.moc"
