/*
 * Checks how token bytes become transcript text with spans, how those spans and their
 * probabilities follow the text through trimming, and how language probabilities are narrowed and
 * ranked. The functions are chained as a caller would: transcriptText yields text and spans,
 * trimmedTranscript cuts the text, and tokenConfidences moves the spans onto what is left. Offsets
 * count UTF-8 bytes, not QString characters.
 */
#include "speech/TranscriptText.h"

#include <QTest>

using namespace qh;

class TranscriptTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void joinsSplitCharacters();
    void fallsBackToSegmentTextOnInvalidUtf8();
    void confidencesFollowTheTrim_data();
    void confidencesFollowTheTrim();
    void restrictsAndRanksLanguages();
};

static WhisperTimedToken token(const QByteArray &bytes, float p)
{
    return WhisperTimedToken{bytes, 0, 0, p, 0};
}

void TranscriptTextTest::joinsSplitCharacters()
{
    WhisperTextSegment s;
    s.text = QStringLiteral("garbled");
    // The two bytes of é come in separate tokens and neither decodes alone. Joined, they replace
    // the garbled segment text, with spans 0–4, 4–5 and 5–6.
    s.tokens = {token(" caf", 0.9f), token("\xc3", 0.5f), token("\xa9", 0.4f)};
    const auto r = transcriptText({s});
    QCOMPARE(r.text, QStringLiteral(" caf\u00e9"));
    QCOMPARE(r.spans.size(), size_t(3));
    QCOMPARE(r.spans[1].start, 4);
    QCOMPARE(r.spans[2].end, 6);
}

void TranscriptTextTest::fallsBackToSegmentTextOnInvalidUtf8()
{
    WhisperTextSegment a;
    a.text = QStringLiteral(" one");
    // A lone lead byte cannot be decoded, so the segment's own text stands in and no span is made.
    a.tokens = {token("\xc3", 0.5f)};
    WhisperTextSegment b;
    b.text = QStringLiteral(" two");
    const auto r = transcriptText({a, b});
    QCOMPARE(r.text, QStringLiteral(" one two"));
    QVERIFY(r.spans.empty());
    QVERIFY(!tokenConfidences(r.spans, r.text, trimmedTranscript(r.text)).has_value());
}

void TranscriptTextTest::confidencesFollowTheTrim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("spans"); // start, end pairs
    QTest::addColumn<QList<int>>("expected");
    // Trimming drops one byte: 0–6 is clipped to 0–5 and 6–12 moves to 5–11.
    QTest::newRow("leading blank") << QStringLiteral(" hello world") << QList<int>{0, 6, 6, 12} << QList<int>{0, 5, 5, 11};
    QTest::newRow("span in trailing space dropped") << QStringLiteral("hi  ") << QList<int>{0, 2, 2, 4} << QList<int>{0, 2};
    QTest::newRow("only whitespace") << QStringLiteral("   ") << QList<int>{0, 3} << QList<int>{};
    // U+2028 is white space of three bytes, so 0–4 covers it and the "a"; one byte of that span
    // survives.
    QTest::newRow("multi-byte lead") << QStringLiteral("\u2028ab") << QList<int>{0, 4, 4, 5} << QList<int>{0, 1, 1, 2};
}

void TranscriptTextTest::confidencesFollowTheTrim()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, spans);
    QFETCH(QList<int>, expected);
    std::vector<TokenSpan> in;
    for (int i = 0; i < spans.size(); i += 2)
        in.push_back({spans[i], spans[i + 1], 0.5f});
    const auto out = tokenConfidences(in, text, trimmedTranscript(text));
    QVERIFY(out.has_value());
    QList<int> got;
    for (const auto &c : *out)
        got << int(c.utf8Range.start) << int(c.utf8Range.end);
    QCOMPARE(got, expected);
}

void TranscriptTextTest::restrictsAndRanksLanguages()
{
    // Both allowed languages are at zero, which leaves no sum to divide by, so they share evenly.
    const LanguageProbabilities zero{{QStringLiteral("en"), 0.0f}, {QStringLiteral("de"), 0.0f}, {QStringLiteral("fr"), 0.3f}};
    auto r = restrictLanguageProbabilities(zero, {QStringLiteral("en"), QStringLiteral("de")});
    QCOMPARE(r.value(QStringLiteral("en")), 0.5f);
    QCOMPARE(r.value(QStringLiteral("de")), 0.5f);
    QCOMPARE(r.size(), 2);

    const LanguageProbabilities m{{QStringLiteral("en"), 0.6f}, {QStringLiteral("de"), 0.2f}};
    // en becomes 0.6 / 0.8 = 0.75. The -1 default below tells a stored zero for es from a missing
    // key.
    r = restrictLanguageProbabilities(m, {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("es")});
    QCOMPARE(r.value(QStringLiteral("en")), 0.75f);
    QCOMPARE(r.value(QStringLiteral("de")), 0.25f);
    QCOMPARE(r.value(QStringLiteral("es"), -1.0f), 0.0f);

    const LanguageProbabilities tie{{QStringLiteral("en"), 0.5f}, {QStringLiteral("de"), 0.5f}};
    // On a tie the key that sorts first wins.
    QCOMPARE(mostProbableLanguage(tie)->first, QStringLiteral("de"));
    QCOMPARE(topLanguages(tie, 1).keys(), QStringList{QStringLiteral("de")});
    QVERIFY(!mostProbableLanguage({}).has_value());
}

QTEST_GUILESS_MAIN(TranscriptTextTest)
#include "tst_TranscriptText.moc"
