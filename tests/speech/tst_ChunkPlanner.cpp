/*
 * Feeds the planner made-up speech probabilities, one per 512-sample frame, and checks where it
 * cuts a recording into chunks, how much earlier audio a chunk's window takes in and what is left
 * as the tail. A planner keeps its frames and cuts between calls, so each test builds its own and
 * the order of its feeds is the recording's timeline. Cuts need the language locked first, which
 * is why the tests that expect one call setLanguageLocked before feeding.
 */
#include "speech/ChunkPlanner.h"

#include <QTest>

using namespace qh;

class ChunkPlannerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void neverCutsUnlockedOrWithoutMinimum_data();
    void neverCutsUnlockedOrWithoutMinimum();
    void cutsAtTheSixteenthQuietFrame();
    void longChunksNeedOnlyTheSoftPause_data();
    void longChunksNeedOnlyTheSoftPause();
    void onePausePerCut();
    void windowKeepsThirtySeconds_data();
    void windowKeepsThirtySeconds();
    void windowPrefersQuietFrames();
    void tailAnswers();
    void policyJson();
};

// Gives the last cut made during these frames, or nothing if there was none; an earlier cut in the
// same call is overwritten.
static std::optional<SampleRange> feed(ChunkPlanner &p, float prob, int frames)
{
    std::optional<SampleRange> cut;
    for (int i = 0; i < frames; ++i) {
        if (auto c = p.append(prob))
            cut = c;
    }
    return cut;
}

// A frame is 512 / 16000 s = 32 ms. The result is rounded down: 13 s gives 406 frames, not 406.25.
static int framesFor(double seconds)
{
    return int(seconds * 16000 / 512);
}

void ChunkPlannerTest::neverCutsUnlockedOrWithoutMinimum_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<double>("minimum");
    QTest::newRow("unlocked") << false << 12.0;
    QTest::newRow("minimum 0") << true << 0.0;
}

void ChunkPlannerTest::neverCutsUnlockedOrWithoutMinimum()
{
    QFETCH(bool, locked);
    QFETCH(double, minimum);
    ChunkingPolicy policy;
    policy.minimumChunk = minimum;
    ChunkPlanner p(policy);
    p.setLanguageLocked(locked);
    // Each round has 20 s of speech and a pause of 40 frames, far more than the 16 that would
    // otherwise cut, so the lock or the minimum alone prevents it.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(!feed(p, 0.9f, framesFor(20)));
        QVERIFY(!feed(p, 0.1f, 40));
    }
}

void ChunkPlannerTest::cutsAtTheSixteenthQuietFrame()
{
    ChunkPlanner p;
    p.setLanguageLocked(true);
    // 13 s are 406 frames, so the pause starts at frame 406. Its 16th quiet frame triggers the
    // cut, which is placed 8 frames into the pause at (406 + 8) * 512 = 211968, leaving some
    // silence on both sides.
    feed(p, 0.9f, framesFor(13));
    const int64_t pauseStart = p.speech().frameCount();
    QVERIFY(!feed(p, 0.1f, 15));
    const auto cut = p.append(0.1f);
    QVERIFY(cut);
    QCOMPARE(*cut, (SampleRange{0, (pauseStart + 8) * 512}));
}

void ChunkPlannerTest::longChunksNeedOnlyTheSoftPause_data()
{
    QTest::addColumn<bool>("soft");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("speechSeconds");
    QTest::addColumn<int>("framesNeeded");
    // A chunk counts as long from minimumChunk + 8 s after the last cut, and never later than 26 s.
    QTest::newRow("soft pause") << true << 12.0 << 21.0 << 9;
    QTest::newRow("no soft pause") << false << 12.0 << 21.0 << 16;
    QTest::newRow("19 s is not long yet") << true << 12.0 << 19.0 << 16;
    QTest::newRow("20 s is long") << true << 12.0 << 20.0 << 9;
    QTest::newRow("minimum 15: long from 23 s") << true << 15.0 << 23.0 << 9;
    QTest::newRow("minimum 15: 22 s is not long") << true << 15.0 << 22.0 << 16;
    // 20 + 8 would be 28 s, so the 26 s ceiling decides. Rounding down leaves 812 speech frames,
    // or 25.98 s; the audio passes 26 s with the first quiet frame.
    QTest::newRow("minimum 20: long from 26 s") << true << 20.0 << 26.0 << 9;
    QTest::newRow("minimum 20: 25 s is not long") << true << 20.0 << 25.0 << 16;
}

void ChunkPlannerTest::longChunksNeedOnlyTheSoftPause()
{
    QFETCH(bool, soft);
    QFETCH(double, minimum);
    QFETCH(double, speechSeconds);
    QFETCH(int, framesNeeded);
    ChunkingPolicy policy;
    policy.minimumChunk = minimum;
    if (!soft)
        policy.softPause.reset();
    ChunkPlanner p(policy);
    p.setLanguageLocked(true);
    feed(p, 0.9f, framesFor(speechSeconds));
    // One frame short must not cut and the next one must, which pins the threshold exactly.
    QVERIFY(!feed(p, 0.1f, framesNeeded - 1));
    QVERIFY(p.append(0.1f));
}

void ChunkPlannerTest::onePausePerCut()
{
    ChunkPlanner p;
    p.setLanguageLocked(true);
    feed(p, 0.9f, framesFor(13));
    QVERIFY(feed(p, 0.1f, 20));
    // The pause goes on, interrupted by a 0.4 frame: no second cut.
    p.append(0.4f);
    // Nearly 15 s pass, longer than the 13 s that were enough for the first cut, so length isn't
    // what holds the second one back: 0.4 doesn't count as speech resuming.
    QVERIFY(!feed(p, 0.1f, framesFor(15)));
    QCOMPARE(p.cuts().size(), size_t(1));
}

void ChunkPlannerTest::windowKeepsThirtySeconds_data()
{
    QTest::addColumn<int>("chunkSeconds");
    QTest::addColumn<int>("contextSamples");
    QTest::newRow("25 s chunk") << 25 << 5 * 16000;
    QTest::newRow("31 s chunk") << 31 << 0;
    QTest::newRow("10 s chunk") << 10 << 8 * 16000;
}

void ChunkPlannerTest::windowKeepsThirtySeconds()
{
    QFETCH(int, chunkSeconds);
    QFETCH(int, contextSamples);
    ChunkPlanner p; // no quiet frames known: the exact context start is used
    const SampleRange chunk{20 * 16000, (20 + chunkSeconds) * 16000};
    // Context is at most 8 s and shrinks so that context and chunk fit in 30 s: 30 - 25 leaves 5
    // s. A 31 s chunk gets none and isn't shortened.
    const SampleRange w = p.window(chunk);
    QCOMPARE(w.upper, chunk.upper);
    QCOMPARE(chunk.lower - w.lower, contextSamples);
    // Eight seconds before sample 40000 would be negative, so the window starts at 0.
    QCOMPARE(p.window(SampleRange{40000, 100000}).lower, 0);
}

void ChunkPlannerTest::windowPrefersQuietFrames()
{
    ChunkPlanner p;
    feed(p, 0.9f, 300);
    feed(p, 0.1f, 1); // frame 300 is quiet
    feed(p, 0.9f, 700);
    // Context start 8 s before sample 400,000 lies at frame 531; the quiet frame 300 is too far.
    QCOMPARE(p.window(SampleRange{400000, 420000}).lower, 400000 - 128000);
    // A chunk at 300,000: desired start 172,000 = frame 335; frame 300 is 35 frames below.
    QCOMPARE(p.window(SampleRange{300000, 320000}).lower, 300 * 512);
}

void ChunkPlannerTest::tailAnswers()
{
    ChunkPlanner p;
    p.setLanguageLocked(true);
    feed(p, 0.9f, framesFor(13));
    const auto cut = feed(p, 0.1f, 20);
    QVERIFY(cut);
    QCOMPARE(p.tail(1'000'000, 0).kind, ChunkPlanner::Tail::Kind::NoChunkCommitted);
    // Only pause after the cut: nothing.
    QCOMPARE(p.tail(p.speech().audioEnd(), cut->upper).kind, ChunkPlanner::Tail::Kind::Nothing);
    // More speech, then a 2 s pause at the end: the tail ends 8 frames into the pause.
    feed(p, 0.9f, 100);
    const int64_t pauseStart = p.speech().frameCount();
    feed(p, 0.1f, framesFor(2) > 62 ? 62 : framesFor(2));
    // The cut is at frame 414 and the second pause starts at 406 + 20 + 100 = 526, so the tail
    // runs from frame 414 to 534. It begins exactly where the committed audio ends, so nothing is
    // lost or heard twice.
    const auto tail = p.tail(p.speech().audioEnd(), cut->upper);
    QCOMPARE(tail.kind, ChunkPlanner::Tail::Kind::Range);
    QCOMPARE(tail.range, (SampleRange{cut->upper, (pauseStart + 8) * 512}));
}

void ChunkPlannerTest::policyJson()
{
    ChunkingPolicy policy;
    QCOMPARE(ChunkingPolicy::decode(policy.encode()).value(), policy);
    auto decoded = ChunkingPolicy::decode(R"({"minimumChunk":5,"commitPause":0.4,"contextSeconds":3,"cutOffsetFrames":4})");
    QVERIFY(decoded.ok());
    // A missing softPause is a valid policy without one, while leaving out the other fields, as in
    // the last check, is an error.
    QVERIFY(!decoded.value().softPause.has_value());
    QCOMPARE(decoded.value().cutOffsetFrames, 4);
    QVERIFY(!ChunkingPolicy::decode(R"({"minimumChunk":5})").ok());
}

QTEST_GUILESS_MAIN(ChunkPlannerTest)
#include "tst_ChunkPlanner.moc"
