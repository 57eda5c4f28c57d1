// The part planner and the window's shares: parts at line boundaries that cover every line once
// and in order, with context from the part before within its budget; a part its real prompt does
// not fit gives up lines; a line no part can hold; long texts cut at words.
#include "ai/service/AiTranscriptChunks.h"

#include <QTest>

using namespace qh;

namespace {

// Gives lines with no extra tokens; a test that wants some sets extraTokens afterwards.
std::vector<AiPlanLine> linesOf(const std::vector<int> &tokens)
{
    std::vector<AiPlanLine> lines;
    for (const int t : tokens)
        lines.push_back({t, 0});
    return lines;
}

// Parts are half-open ranges: {0, 5} and {5, 9} cover nine lines, as next goes from 0 to 5 to 9. A
// gap, an overlap, an empty part or context starting after its part fails; an empty list covers
// zero lines only.
bool coversEveryLineOnce(const std::vector<AiChunk> &chunks, int lines)
{
    int next = 0;
    for (const AiChunk &c : chunks) {
        if (c.begin != next || c.end <= c.begin || c.contextBegin > c.begin)
            return false;
        next = c.end;
    }
    return next == lines;
}

} // namespace

// Lets a std::vector<int> travel in a QVariant, as the "tokens" column of the data-driven test
// needs.
Q_DECLARE_METATYPE(std::vector<int>)

class TestAiTranscriptChunks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void partsCoverEveryLineOnceWithContextFromThePartBefore_data()
    {
        QTest::addColumn<std::vector<int>>("tokens");
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("overlap");
        QTest::addColumn<int>("maxLines");
        QTest::newRow("even lines") << std::vector<int>(50, 10) << 100 << 20 << 600;
        QTest::newRow("uneven lines") << std::vector<int>{5, 40, 3, 3, 60, 1, 1, 1, 30, 30, 30, 2, 70, 9} << 100 << 15 << 600;
        QTest::newRow("no overlap") << std::vector<int>(30, 7) << 50 << 0 << 600;
        // Forty one-token lines are far below the budget of 1000, so only the limit of 6 lines can
        // split them.
        QTest::newRow("few lines a part") << std::vector<int>(40, 1) << 1000 << 100 << 6;
        QTest::newRow("everything in one") << std::vector<int>(10, 5) << 1000 << 100 << 600;
    }

    void partsCoverEveryLineOnceWithContextFromThePartBefore()
    {
        QFETCH(std::vector<int>, tokens);
        QFETCH(int, budget);
        QFETCH(int, overlap);
        QFETCH(int, maxLines);
        // The check of the real prompt accepts everything, so budget, overlap and line limit alone
        // decide the parts.
        const auto chunks = planChunks(linesOf(tokens), {budget, overlap, maxLines}, [](const AiChunk &) { return true; });
        QVERIFY(chunks);
        QVERIFY(coversEveryLineOnce(*chunks, int(tokens.size())));
        QCOMPARE(chunks->front().contextBegin, 0);
        for (const AiChunk &c : *chunks) {
            int context = 0, all = 0;
            for (int i = c.contextBegin; i < c.begin; ++i)
                context += tokens[size_t(i)];
            for (int i = c.contextBegin; i < c.end; ++i)
                all += tokens[size_t(i)];
            QVERIFY(context <= overlap);
            QVERIFY(c.end - c.begin <= maxLines);
            // Context counts towards the budget. A part of one line may exceed it, since the
            // planner works in whole lines.
            QVERIFY(all <= budget || c.end - c.begin == 1);
            // A part ends where the next line would have crossed its budget.
            if (c.end < int(tokens.size()) && c.end - c.begin < maxLines)
                QVERIFY(all + tokens[size_t(c.end)] > budget);
        }
        if (overlap > 0 && chunks->size() > 1)
            QVERIFY((*chunks)[1].contextBegin < (*chunks)[1].begin);
    }

    void extrasCountInTheirOwnPartOnly()
    {
        std::vector<AiPlanLine> lines = linesOf(std::vector<int>(20, 10));
        lines[10].extraTokens = 45; // the user's notes written then
        const auto chunks = planChunks(lines, {100, 30, 600}, [](const AiChunk &) { return true; });
        QVERIFY(chunks);
        for (const AiChunk &c : *chunks) {
            if (c.begin <= 10 && 10 < c.end)
                QVERIFY(c.end - c.begin <= 5);
        }
    }

    void aPartItsPromptDoesNotFitGivesUpLines()
    {
        // The real count says no part may hold more than three lines (context included).
        const auto fits = [](const AiChunk &c) { return c.end - c.contextBegin <= 3; };
        // By budget all ten one-token lines would go in one part, so the splitting comes from fits
        // alone.
        const auto chunks = planChunks(linesOf(std::vector<int>(10, 1)), {100, 10, 600}, fits);
        QVERIFY(chunks);
        QVERIFY(coversEveryLineOnce(*chunks, 10));
        for (const AiChunk &c : *chunks)
            QVERIFY(fits(c));
    }

    void aLineNoPartCanHoldIsReported()
    {
        const auto fits = [](const AiChunk &c) { return !(c.begin <= 3 && 3 < c.end); };
        QVERIFY(!planChunks(linesOf(std::vector<int>(6, 1)), {100, 10, 600}, fits));
    }

    void longTextsAreCutAtWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxTokens");
        QTest::newRow("words") << QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi").repeated(5) << 7;
        QTest::newRow("one long word") << QString(90, u'x') << 5;
        // Each emoji is a surrogate pair of four UTF-8 bytes, so a limit of 3 tokens holds at most
        // three of them and cuts must fall between pairs.
        QTest::newRow("emoji") << QStringLiteral("\U0001F600\U0001F680 ").repeated(20) << 3;
        QTest::newRow("fits already") << QStringLiteral("short text") << 50;
    }

    void longTextsAreCutAtWords()
    {
        QFETCH(QString, text);
        QFETCH(int, maxTokens);
        // Four bytes to a token, rounded up: the 90 letters of "one long word" count as 23, so at
        // a limit of 5 a piece holds at most 20 of them.
        const auto tokens = [](const QString &t) { return int(t.toUtf8().size() + 3) / 4; };
        const QStringList pieces = splitText(text, maxTokens, tokens);
        QVERIFY(!pieces.isEmpty());
        for (const QString &piece : pieces) {
            QVERIFY2(tokens(piece) <= maxTokens, qPrintable(piece));
            QVERIFY(!piece.isEmpty() && !piece.front().isLowSurrogate() && !piece.back().isHighSurrogate());
        }
        // Spaces are left out on both sides, as a cut may drop the one it falls on. Every other
        // character must come back, in order.
        QCOMPARE(pieces.join(QString()).remove(u' '), text.simplified().remove(u' '));
    }

    void theWindowKeepsRoomForTheAnswer_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<bool>("estimates");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("promptLimit");
        // 460 is 45 % of 1024 rounded down, and 564 is what remains for the prompt.
        QTest::newRow("tiny local model") << 1024 << false << 460 << 564;
        QTest::newRow("8k local model") << 8192 << false << 3686 << 4506;
        // 45 % would be 58982 here, so the room stops at 4096 and the prompt gets the other
        // 126976.
        QTest::newRow("long window") << 131072 << false << 4096 << 126976;
        // The same window as the 8k row, but a limit of 4055 in place of 4506, about a tenth less
        // to allow for counts that are estimates.
        QTest::newRow("server estimates") << 8192 << true << 3686 << 4055;
    }

    void theWindowKeepsRoomForTheAnswer()
    {
        QFETCH(int, context);
        QFETCH(bool, estimates);
        QFETCH(int, room);
        QFETCH(int, promptLimit);
        const AiWindow window{context, estimates};
        QCOMPARE(window.answerRoom(), room);
        QCOMPARE(window.promptLimit(), promptLimit);
        QVERIFY(window.fits(promptLimit));
        // One token more is refused, so promptLimit is the exact edge and not a cautious figure
        // below it.
        QVERIFY(!window.fits(promptLimit + 1));
        QVERIFY(window.maxTokensAfter(promptLimit) >= std::min(room, 4096));
        QVERIFY(window.maxTokensAfter(promptLimit) <= 4096);
    }

    void aRewriteMayBeAsLongAsWhatItRewrites()
    {
        // A scratchpad note of 9000 tokens in a 32k window: its rewrite needs more than a step's
        // usual 4096.
        const AiWindow window{32768, false};
        // 9000 + 13500 = 22500 tokens are well within 32768, so it is the usual cap on an answer
        // that refuses this; passing the whole window as the cap lifts it.
        QVERIFY(!window.fits(9000, 13500));
        QVERIFY(window.fits(9000, 13500, window.contextTokens));
        QCOMPARE(window.maxTokensAfter(9000, 13500), 13500);
    }
};

QTEST_GUILESS_MAIN(TestAiTranscriptChunks)
#include "tst_AiTranscriptChunks.moc"
