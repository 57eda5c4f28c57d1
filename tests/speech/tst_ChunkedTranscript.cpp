#include "speech/ChunkedTranscript.h"

#include <QTest>

using namespace qh;

namespace {

using Word = ChunkedTranscript::Word;

// Words " w1 w2 …" each 0.4 s long starting at `start` seconds.
std::vector<Word> words(const QStringList &texts, double start, int64_t chunk = 0)
{
    std::vector<Word> out;
    double t = start;
    for (const QString &text : texts) {
        Word w;
        const QByteArray bytes = (QStringLiteral(" ") + text).toUtf8();
        w.tokens = {WhisperTimedToken{bytes, t, t + 0.4, 0.9f, 0}};
        w.start = t;
        w.end = t + 0.4;
        w.key = ChunkedTranscript::wordKey(bytes);
        w.chunk = chunk;
        out.push_back(w);
        t += 0.5;
    }
    return out;
}

QString text(const std::vector<Word> &ws)
{
    QStringList parts;
    for (const Word &w : ws)
        parts << QString::fromUtf8(w.tokens.front().bytes).trimmed() + QStringLiteral("@%1").arg(w.chunk);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class ChunkedTranscriptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysFoldCaseAndMarks_data();
    void keysFoldCaseAndMarks();
    void splitsWordsAtBlanks();
    void mergesARunOfTwo();
    void singleWordNeedsFiveLetters_data();
    void singleWordNeedsFiveLetters();
    void equallyLongRunsCloserToTheSeamWins_data();
    void equallyLongRunsCloserToTheSeamWins();
    void dropsRepeatsWithoutARun();
    void fallsBackToSegmentTexts();
    void noChunks();
};

void ChunkedTranscriptTest::keysFoldCaseAndMarks_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    // Accents of Latin, Greek and Cyrillic letters fold away, with case and punctuation.
    QTest::newRow("Latin accent") << QStringLiteral(" Café,") << QStringLiteral("cafe") << true;
    QTest::newRow("Greek tonos") << QStringLiteral(" Άλφα") << QStringLiteral("αλφα") << true;
    QTest::newRow("Cyrillic breve") << QStringLiteral(" Йод") << QStringLiteral("иод") << true;
    // Elsewhere a mark belongs to its letter: these are different words.
    QTest::newRow("Devanagari vowel signs") << QStringLiteral(" का") << QStringLiteral("की") << false;
    QTest::newRow("kana voicing mark") << QStringLiteral(" が") << QStringLiteral("か") << false;
    QTest::newRow("Devanagari word itself") << QStringLiteral(" लिए,") << QStringLiteral("लिए") << true;
}

void ChunkedTranscriptTest::keysFoldCaseAndMarks()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    const QString keyA = ChunkedTranscript::wordKey(a.toUtf8());
    const QString keyB = ChunkedTranscript::wordKey(b.toUtf8());
    QVERIFY(!keyA.isEmpty());
    QCOMPARE(keyA == keyB, same);
    QCOMPARE(ChunkedTranscript::wordKey(" ..."), QString());
}

void ChunkedTranscriptTest::splitsWordsAtBlanks()
{
    ChunkedTranscript::Chunk c;
    c.window = {16000, 48000};
    c.range = c.window;
    WhisperTextSegment s;
    s.tokens = {{" hel", 0.0, 0.2, 0.5f, 0}, {"lo", 0.2, 0.4, 0.6f, 0}, {" world", 0.5, 0.9, 0.7f, 0}};
    c.run.segments = {s};
    const auto ws = ChunkedTranscript::wordsOf(c, 3);
    QCOMPARE(ws.size(), size_t(2));
    QCOMPARE(ws[0].key, QStringLiteral("hello"));
    QCOMPARE(ws[0].start, 1.0);
    QCOMPARE(ws[0].end, 1.4);
    QCOMPARE(ws[1].chunk, 3);
}

void ChunkedTranscriptTest::mergesARunOfTwo()
{
    const auto old = words({QStringLiteral("see"), QStringLiteral("you"), QStringLiteral("on"), QStringLiteral("Monday")}, 8.0);
    // seam at 10.0; "on Monday" at 9.0/9.5 in the old chunk, 9.2/9.7 in the new one.
    const auto next = words({QStringLiteral("on"), QStringLiteral("Monday"), QStringLiteral("at"), QStringLiteral("noon")}, 9.2, 1);
    QCOMPARE(text(ChunkedTranscript::merge(old, next, 10.0)), QStringLiteral("see@0 you@0 on@0 Monday@1 at@1 noon@1"));
}

void ChunkedTranscriptTest::singleWordNeedsFiveLetters_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("expected");
    // Without an accepted run the repeated word is still dropped as a repetition at the seam.
    QTest::newRow("4 letters: no run") << QStringLiteral("noon") << QStringLiteral("a@0 noon@0 c@1");
    QTest::newRow("5 letters: run of one") << QStringLiteral("today") << QStringLiteral("a@0 today@1 c@1");
    // Letters are counted as characters: two Hangul syllables are six jamo once decomposed.
    QTest::newRow("2 syllables: no run") << QStringLiteral("안녕") << QStringLiteral("a@0 안녕@0 c@1");
    QTest::newRow("5 syllables: run of one") << QStringLiteral("안녕하세요") << QStringLiteral("a@0 안녕하세요@1 c@1");
}

void ChunkedTranscriptTest::singleWordNeedsFiveLetters()
{
    QFETCH(QString, word);
    QFETCH(QString, expected);
    const auto old = words({QStringLiteral("a"), word}, 9.0);
    const auto next = words({QStringLiteral("b"), word, QStringLiteral("c")}, 9.5, 1); // midpoints 0.5 s apart
    QCOMPARE(text(ChunkedTranscript::merge(old, next, 10.0)), expected);
}

void ChunkedTranscriptTest::equallyLongRunsCloserToTheSeamWins_data()
{
    QTest::addColumn<double>("seam");
    QTest::addColumn<QString>("expected");
    // Two runs of two ("ab cd" and "ef gh") repeat in both chunks; the runs' middles lie at
    // 9.0 s and 10.5 s. The wrong run would keep a word twice or drop the words between them.
    const QString first = QStringLiteral("x@0 ab@0 cd@1 z@1 ef@1 gh@1 w@1");
    const QString second = QStringLiteral("x@0 ab@0 cd@0 y@0 ef@0 gh@1 w@1");
    QTest::newRow("first run closer") << 9.25 << first;
    QTest::newRow("second run closer") << 10.25 << second;
    QTest::newRow("equally close: the first found") << 9.75 << first;
}

void ChunkedTranscriptTest::equallyLongRunsCloserToTheSeamWins()
{
    QFETCH(double, seam);
    QFETCH(QString, expected);
    // Words of exactly 0.5 s, so that midpoints and distances are exact.
    const auto exact = [](std::vector<Word> ws) {
        for (Word &w : ws)
            w.end = w.start + 0.5;
        return ws;
    };
    const auto old = exact(words({QStringLiteral("x"), QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("y"),
                                  QStringLiteral("ef"), QStringLiteral("gh")},
                                 8.0));
    const auto next = exact(words({QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("z"), QStringLiteral("ef"),
                                   QStringLiteral("gh"), QStringLiteral("w")},
                                  8.5, 1));
    QCOMPARE(text(ChunkedTranscript::merge(old, next, seam)), expected);
}

void ChunkedTranscriptTest::dropsRepeatsWithoutARun()
{
    // The repeated words lie more than 4 s apart, so no run is accepted; the first three kept
    // new words repeat the last three old ones and are dropped.
    const auto old = words({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}, 1.0);
    const auto next = words({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")}, 7.0, 1);
    QCOMPARE(text(ChunkedTranscript::merge(old, next, 6.0)), QStringLiteral("one@0 two@0 three@0 four@1"));
    // New words that lie before the last old word are dropped.
    const auto early = words({QStringLiteral("zero"), QStringLiteral("five")}, 2.0, 1);
    QCOMPARE(text(ChunkedTranscript::merge(old, early, 6.0)), QStringLiteral("one@0 two@0 three@0 five@1"));
}

void ChunkedTranscriptTest::fallsBackToSegmentTexts()
{
    ChunkedTranscript t;
    ChunkedTranscript::Chunk a;
    a.range = a.window = {0, 16000};
    WhisperTextSegment s1;
    s1.text = QStringLiteral(" first");
    s1.tokens = {{" first", 0, 0.5, 0.9f, 0}};
    a.run.segments = {s1};
    a.run.languageCode = QStringLiteral("en");
    ChunkedTranscript::Chunk b;
    b.range = b.window = {16000, 32000};
    WhisperTextSegment s2;
    s2.text = QStringLiteral(" second ");
    b.run.segments = {s2}; // no tokens
    t.chunks = {a, b};
    const auto r = t.transcription(std::nullopt);
    QCOMPARE(r.text, QStringLiteral("first second"));
    QVERIFY(!r.tokenConfidences);
    QCOMPARE(r.diagnostics.segmentCount, 2);
    QCOMPARE(r.diagnostics.languageCode, std::optional<QString>(QStringLiteral("en")));

    t.chunks.pop_back();
    const auto ok = t.transcription(QStringLiteral("de"));
    QCOMPARE(ok.text, QStringLiteral("first"));
    QCOMPARE(ok.tokenConfidences->size(), size_t(1));
    QCOMPARE(ok.diagnostics.languageCode, std::optional<QString>(QStringLiteral("de")));
}

void ChunkedTranscriptTest::noChunks()
{
    const auto r = ChunkedTranscript().transcription(QStringLiteral("fr"));
    QVERIFY(r.text.isEmpty());
    QVERIFY(!r.tokenConfidences);
    QCOMPARE(r.diagnostics.languageCode, std::optional<QString>(QStringLiteral("fr")));
}

QTEST_GUILESS_MAIN(ChunkedTranscriptTest)
#include "tst_ChunkedTranscript.moc"
