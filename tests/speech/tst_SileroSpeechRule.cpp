/*
 * Checks how per-frame speech probabilities turn into speech segments, with positions counted in
 * samples at 16 kHz and 512 samples to a frame. Runs of constant probability go into a rule, which
 * is then asked for its raw closed segments, for the padded and merged ones, for a rounded summary
 * or for the speech inside a range. No audio is involved, so the expected positions follow from
 * the frame counts alone.
 */
#include "speech/SileroSpeechRule.h"

#include <QTest>

using namespace qh;

class SileroSpeechRuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closesAfterAHundredMilliseconds();
    void keepsOnlySpeechLongerThan250ms_data();
    void keepsOnlySpeechLongerThan250ms();
    void shortDipDoesNotSplit();
    void mergesCloseSegments_data();
    void mergesCloseSegments();
    void summaryWithoutSpeech();
    void summaryInHundredthsRoundedHalfUp_data();
    void summaryInHundredthsRoundedHalfUp();
    void speechSecondsInsideARange_data();
    void speechSecondsInsideARange();
};

// The rule takes its position from the number of frames appended, so frame n, counted from 0,
// starts at sample n * 512.
static void feed(SileroSpeechRule &rule, float p, int frames)
{
    for (int i = 0; i < frames; ++i)
        rule.append(p);
}

void SileroSpeechRuleTest::closesAfterAHundredMilliseconds()
{
    SileroSpeechRule rule;
    feed(rule, 0.9f, 20);
    // The loud frames end at 20 * 512 = 10,240, held as a provisional end. From there to the start
    // of the current frame is 1,536 samples (96 ms) at the fourth quiet frame, which leaves the
    // speech open, and 2,048 (128 ms) at the fifth, which closes it.
    feed(rule, 0.1f, 4);
    QVERIFY(rule.isSpeech());
    QCOMPARE(rule.temporaryEnd(), 10240);
    rule.append(0.1f);
    QVERIFY(!rule.isSpeech());
    QCOMPARE(rule.closedSegments(), (std::vector<SileroSpeechRule::Segment>{{0, 10240}}));
    // Padded by 480 samples at the end, start stays at 0.
    QCOMPARE(rule.segments(), (std::vector<SileroSpeechRule::Segment>{{0, 10720}}));
}

void SileroSpeechRuleTest::keepsOnlySpeechLongerThan250ms_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("kept");
    // Seven frames are 3,584 samples or 224 ms, eight are 4,096 or 256 ms, so the limit falls
    // between the two rows.
    QTest::newRow("7 frames") << 7 << false;
    QTest::newRow("8 frames") << 8 << true;
}

void SileroSpeechRuleTest::keepsOnlySpeechLongerThan250ms()
{
    QFETCH(int, frames);
    QFETCH(bool, kept);
    SileroSpeechRule rule;
    // Two quiet frames put the start at sample 1,024, which leaves room for the full 480 samples
    // of padding in front of it.
    feed(rule, 0.1f, 2);
    feed(rule, 0.9f, frames);
    // Six quiet frames are enough to close the speech, so a missing segment means it was dropped
    // as too short, not that it is still open.
    feed(rule, 0.1f, 6);
    QCOMPARE(rule.closedSegments().size(), size_t(kept ? 1 : 0));
    if (kept)
        QCOMPARE(rule.segments().front().start, 1024 - 480);
}

void SileroSpeechRuleTest::shortDipDoesNotSplit()
{
    SileroSpeechRule rule;
    feed(rule, 0.9f, 10);
    feed(rule, 0.3f, 3);
    QCOMPARE(rule.temporaryEnd(), 5120);
    // Speech that resumes clears the provisional end, and the dip becomes part of one stretch.
    // That stretch is still open, so it is absent from the closed segments, yet segments() reports
    // it up to the end of the audio.
    feed(rule, 0.9f, 10);
    QCOMPARE(rule.temporaryEnd(), 0);
    QVERIFY(rule.closedSegments().empty());
    QCOMPARE(rule.segments(), (std::vector<SileroSpeechRule::Segment>{{0, 23 * 512}}));
}

void SileroSpeechRuleTest::mergesCloseSegments_data()
{
    QTest::addColumn<int>("gapFrames");
    QTest::addColumn<int>("segments");
    // In time the gaps are 192 ms and 224 ms, measured between the raw segments before padding
    // narrows them.
    QTest::newRow("gap 3072") << 6 << 1;
    QTest::newRow("gap 3584") << 7 << 2;
}

void SileroSpeechRuleTest::mergesCloseSegments()
{
    QFETCH(int, gapFrames);
    QFETCH(int, segments);
    SileroSpeechRule rule;
    feed(rule, 0.9f, 10);
    feed(rule, 0.1f, gapFrames);
    feed(rule, 0.9f, 10);
    feed(rule, 0.1f, 6);
    // Merging shows only in segments(): the closed list keeps both stretches apart for either gap.
    QCOMPARE(rule.closedSegments().size(), size_t(2));
    const auto segs = rule.segments();
    QCOMPARE(int(segs.size()), segments);
    QVERIFY(segs.back().end <= rule.audioEnd());
}

void SileroSpeechRuleTest::summaryWithoutSpeech()
{
    SileroSpeechRule rule;
    feed(rule, 0.1f, 50);
    const SpeechSummary s = rule.summary();
    // Without speech the first start falls on the end of the audio, 50 * 512 / 16,000 = 1.6 s, and
    // the last end is left unset instead of being zero.
    QCOMPARE(s.firstSpeechStart, 1.6);
    QCOMPARE(s.speechSeconds, 0.0);
    QVERIFY(!s.lastSpeechEnd.has_value());
}

// Speech from frame 3 (sample 1,536) for `speechFrames` frames, closed by silence or left open
// at the end of the audio. Padded, it starts at sample 1,056: 6.6 hundredths of a second.
static SileroSpeechRule speechFromFrameThree(int speechFrames, bool closed)
{
    SileroSpeechRule rule;
    feed(rule, 0.1f, 3);
    feed(rule, 0.9f, speechFrames);
    if (closed)
        feed(rule, 0.1f, 6);
    return rule;
}

void SileroSpeechRuleTest::summaryInHundredthsRoundedHalfUp_data()
{
    QTest::addColumn<bool>("closed");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("seconds");
    // Closed at sample 11,776, padded to 12,256: 76.6 hundredths.
    QTest::newRow("closed by silence") << true << 0.07 << 0.77 << 0.70;
    // Open at the end of the audio (sample 6,656: 41.6 hundredths), never padded beyond it.
    QTest::newRow("open at the end") << false << 0.07 << 0.42 << 0.35;
}

// A hundredth is 160 samples. The lengths are whole hundredths before rounding, (12,256 - 1,056) /
// 160 = 70 and (6,656 - 1,056) / 160 = 35, so they agree with the difference of the rounded ends.
void SileroSpeechRuleTest::summaryInHundredthsRoundedHalfUp()
{
    QFETCH(bool, closed);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(double, seconds);
    const SileroSpeechRule rule = speechFromFrameThree(closed ? 20 : 10, closed);
    const SpeechSummary s = rule.summary();
    QCOMPARE(s.firstSpeechStart, first);
    QVERIFY(s.lastSpeechEnd.has_value());
    QCOMPARE(*s.lastSpeechEnd, last);
    QCOMPARE(s.speechSeconds, seconds);
}

// The ranges cut the padded segment from 1,056 to 12,256, and the result is not rounded to
// hundredths: the second row leaves 256 samples, 0.016 s. A range's end is exclusive, so one that
// stops at 1,056 holds no speech.
void SileroSpeechRuleTest::speechSecondsInsideARange_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<double>("seconds");
    QTest::newRow("the padded start inside") << qint64(0) << qint64(8000) << (8000 - 1056) / 16000.0;
    QTest::newRow("the padded end inside") << qint64(12000) << qint64(20000) << (12256 - 12000) / 16000.0;
    QTest::newRow("all of it") << qint64(0) << qint64(20000) << (12256 - 1056) / 16000.0;
    QTest::newRow("before the speech") << qint64(0) << qint64(1056) << 0.0;
    QTest::newRow("an empty range") << qint64(5000) << qint64(5000) << 0.0;
}

void SileroSpeechRuleTest::speechSecondsInsideARange()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(double, seconds);
    const SileroSpeechRule rule = speechFromFrameThree(20, true);
    QCOMPARE(rule.speechSeconds(from, to), seconds);
}

QTEST_GUILESS_MAIN(SileroSpeechRuleTest)
#include "tst_SileroSpeechRule.moc"
