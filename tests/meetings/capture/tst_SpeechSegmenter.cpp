#include "meetings/capture/live/SpeechSegmenter.h"

#include <QTest>

using namespace qh;
using Reason = MeetingSpeechSegment::CutReason;

namespace {

constexpr int64_t fs = 512;

struct Feed {
    SpeechSegmenterCore core;
    int64_t frame = 0;
    std::vector<MeetingSpeechSegment> out;

    // `count` frames of one probability (and level).
    Feed &run(int64_t count, float probability, float level = -20)
    {
        for (int64_t i = 0; i < count; ++i) {
            auto segments = core.process(frame++, probability, level);
            out.insert(out.end(), segments.begin(), segments.end());
        }
        return *this;
    }
    Feed &seconds(double s, float probability) { return run(int64_t(s * 16000 / fs + 0.5), probability); }
    std::vector<MeetingSpeechSegment> finish(std::optional<int64_t> end = std::nullopt)
    {
        auto segments = core.finish(end);
        out.insert(out.end(), segments.begin(), segments.end());
        return out;
    }
};

} // namespace

class tst_SpeechSegmenter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conversions()
    {
        const SpeechSegmenterConfiguration c;
        QCOMPARE(c.framesOf(c.minimumBurst), int64_t(8));
        QCOMPARE(c.framesOf(c.hardMaximum), int64_t(782));
        QCOMPARE(c.framesOf(c.hardCutSearchStart), int64_t(375));
        QCOMPARE(c.samplesOf(c.padBefore), int64_t(3200));
        QCOMPARE(c.samplesOf(c.minimumLength), int64_t(24000));
    }

    void burstNeedsEightFramesAndThresholdCounts()
    {
        Feed seven;
        seven.run(10, 0).run(7, 0.9f).run(100, 0);
        QVERIFY(seven.finish().empty());

        Feed eight;
        eight.run(10, 0).run(8, 0.5f).run(40, 0.35f).run(100, 0); // 0.5 starts, 0.35 keeps speech going
        const auto segments = eight.finish();
        QCOMPARE(segments.size(), size_t(1));
        QCOMPARE(segments[0].speechStart, 10 * fs);
        QCOMPARE(segments[0].speechEnd, 58 * fs);
        QCOMPARE(segments[0].cutReason, Reason::Silence);
        QCOMPARE(segments[0].start, 10 * fs - 3200);

        // Eight frames alone are speech already: a confident burst of exactly that length is
        // emitted, its speech from the first of the eight to the last.
        Feed exactlyEight;
        exactlyEight.run(10, 0).run(8, 0.9f).run(200, 0);
        const auto burst = exactlyEight.finish();
        QCOMPARE(burst.size(), size_t(1));
        QCOMPARE(burst[0].speechStart, 10 * fs);
        QCOMPARE(burst[0].speechEnd, 18 * fs);

        // After a pause 0.35 is not enough to start again.
        Feed hysteresis;
        hysteresis.run(10, 0.4f).run(100, 0);
        QVERIFY(hysteresis.finish().empty());
    }

    void pausesCloseByLength()
    {
        // 2 s of speech, 0.7 s of silence: still open, so 2 s more speech joins it.
        Feed shortPause;
        shortPause.seconds(2, 0.9f).seconds(0.7, 0).seconds(2, 0.9f).seconds(5, 0);
        QCOMPARE(shortPause.finish().size(), size_t(1));

        // 1.2 s of silence closes any segment.
        Feed longPause;
        longPause.seconds(2, 0.9f).seconds(1.25, 0).seconds(2, 0.9f).seconds(5, 0);
        QCOMPARE(longPause.finish().size(), size_t(2));

        // After 18 s of speech 8 silent frames close it, 7 do not.
        Feed seven;
        seven.seconds(18.1, 0.9f).run(7, 0).seconds(2, 0.9f);
        QCOMPARE(seven.finish().size(), size_t(1));
        Feed eight;
        eight.seconds(18.1, 0.9f).run(8, 0).seconds(2, 0.9f);
        QCOMPARE(eight.finish().size(), size_t(2));
    }

    void paddingStaysWithinTheRoomBetween()
    {
        Feed f;
        f.run(20, 0).seconds(3, 0.9f).seconds(1.5, 0).seconds(3, 0.9f).seconds(6, 0);
        const auto s = f.finish();
        QCOMPARE(s.size(), size_t(2));
        QCOMPARE(s[0].end - s[0].speechEnd, int64_t(4800));
        QCOMPARE(s[1].speechStart - s[1].start, int64_t(3200));
        const int64_t middle = (s[0].speechEnd + s[1].speechStart) / 2;
        QVERIFY(s[0].end <= middle);
        QVERIFY(s[1].start >= middle);
    }

    void weakBursts()
    {
        Feed weak;
        weak.run(100, 0).run(9, 0.7f).run(200, 0);
        QVERIFY(weak.finish().empty());

        Feed strong;
        strong.run(100, 0).run(9, 0.8f).run(200, 0);
        const auto s = strong.finish();
        QCOMPARE(s.size(), size_t(1));
        QCOMPARE(s[0].end - s[0].start, int64_t(24000)); // widened to the minimum length
        QCOMPARE(s[0].maxProbability, 0.8f);
    }

    void hardCutAtTheQuietestWindow()
    {
        Feed f;
        // 30 s of speech with one quieter stretch around 20 s into it.
        for (int64_t i = 0; i < 938; ++i)
            f.run(1, i >= 625 && i < 628 ? 0.6f : 0.9f);
        f.run(100, 0);
        const auto s = f.finish();
        QCOMPARE(s.size(), size_t(2));
        QCOMPARE(s[0].cutReason, Reason::MaxLength);
        const int64_t cut = (625 + 1) * fs; // the window's middle frame
        QCOMPARE(s[0].speechEnd, cut);
        QCOMPARE(s[0].end, cut); // nothing added after a hard cut
        QCOMPARE(s[1].speechStart, cut);
        QCOMPARE(s[1].start, cut - 4800);
    }

    void masksEndSpeechAndKeepAudioOut()
    {
        Feed f;
        f.core.masks.push_back({200 * fs, 300 * fs});
        f.core.masks.push_back({50 * fs, 50 * fs}); // empty: ignored
        f.run(20, 0).run(200, 0.9f);             // speech runs into the mask
        f.run(80, 0.9f);                          // masked frames
        f.run(60, 0.9f).run(200, 0);
        const auto s = f.finish();
        QCOMPARE(s.size(), size_t(2));
        QCOMPARE(s[0].cutReason, Reason::Mask);
        QCOMPARE(s[0].speechEnd, 200 * fs);
        QVERIFY(s[0].end <= 200 * fs);
        QVERIFY(s[1].start >= 300 * fs);
    }

    void trackEndStaysWithinTheRecording()
    {
        Feed f;
        f.run(10, 0).run(100, 0.9f);
        const auto s = f.finish(100 * fs);
        QCOMPARE(s.size(), size_t(1));
        QCOMPARE(s[0].cutReason, Reason::TrackEnd);
        QVERIFY(s[0].speechEnd <= 100 * fs);
        QVERIFY(s[0].end <= 100 * fs);
    }
};

QTEST_GUILESS_MAIN(tst_SpeechSegmenter)
#include "tst_SpeechSegmenter.moc"
