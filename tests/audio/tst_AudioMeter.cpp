/*
 * Checks how decibel levels become meter values and how silence or a muted input during a
 * recording becomes an issue to report. FakeSource holds the numbers of a recorder as plain
 * fields, and each call of sample on it counts as one tick. The sampler returns a change only when
 * there is something new, and it judges the issue on thirtieth ticks, so the tests count their
 * calls exactly.
 */
#include "audio/AudioMeter.h"

#include <QTest>

using namespace qh;

namespace {

class FakeSource final : public SignalSource {
public:
    bool heard = false;
    uint64_t silent = 0;
    double rate = 16000;
    // Empty means the mute state could not be read.
    std::optional<bool> muted;
    bool hasHeardSignal() const override { return heard; }
    uint64_t silentFrameCount() const override { return silent; }
    double deviceSampleRate() const override { return rate; }
    std::optional<bool> isInputMuted() const override { return muted; }
};

} // namespace

class TestAudioMeter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The scale is linear from -60 dB to 0 dB and clamped outside it: (-30 + 60) / 60 = 0.5, while
    // +3 stays at 1.
    void mapping_data()
    {
        QTest::addColumn<float>("decibels");
        QTest::addColumn<float>("mapped");
        QTest::newRow("-160 idle") << -160.0f << 0.0f;
        QTest::newRow("-60") << -60.0f << 0.0f;
        QTest::newRow("-30") << -30.0f << 0.5f;
        QTest::newRow("0") << 0.0f << 1.0f;
        QTest::newRow("+3") << 3.0f << 1.0f;
    }

    void mapping()
    {
        QFETCH(float, decibels);
        QFETCH(float, mapped);
        QCOMPARE(AudioMeterSmoother::mapDecibels(decibels), mapped);
    }

    void smoothingRisesTowardTheLevel()
    {
        AudioMeterSmoother smoother;
        // Each step covers 0.4 of the way to the mapped level 0.5: 0 + 0.4 * 0.5 = 0.2, then 0.2 +
        // 0.4 * 0.3 = 0.32.
        const double expected[] = {0.2, 0.32, 0.392};
        for (double e : expected)
            QVERIFY(qAbs(smoother.smooth(-30, -30).averagePower - e) < 1e-6);
        // Puts the peak back to 0, so that one step toward 1 gives 0.4.
        smoother.reset();
        QVERIFY(qAbs(smoother.smooth(-30, 0).peakPower - 0.4) < 1e-6);
    }

    void silenceBecomesNoAudioAtATickOfThirty()
    {
        RecordingSignalSampler sampler;
        FakeSource source;
        source.rate = 0; // measured against 48 kHz
        int tick = 0;
        std::optional<RecordingSignalSampler::Change> change;
        while (!change && tick < 400) {
            source.silent += 816; // 17 ms at 48 kHz
            change = sampler.sample(source);
            ++tick;
        }
        QVERIFY(change);
        // The first thirtieth tick with five seconds counted: 270 ticks hold 4.59 s, 300 hold 5.1 s.
        QCOMPARE(tick, 300);
        QCOMPARE(change->issue, RecordingSignalIssue::NoAudio);
        QVERIFY(source.silent >= 5 * 48000);

        // One sample of signal: heard at once, the issue clears at the next thirtieth tick.
        source.heard = true;
        source.silent = 0;
        change = sampler.sample(source);
        QVERIFY(change);
        QVERIFY(change->hasHeardSignal);
        QCOMPARE(change->issue, RecordingSignalIssue::NoAudio);
        // The signal came at tick 301. These are ticks 302 to 329, and the call after them is tick
        // 330.
        for (int i = 0; i < 28; ++i)
            QVERIFY(!sampler.sample(source));
        change = sampler.sample(source);
        QVERIFY(change);
        QCOMPARE(change->issue, std::nullopt);
    }

    void mutedInputWinsOverSilence()
    {
        RecordingSignalSampler sampler;
        FakeSource source;
        source.muted = true;
        // Ten seconds of silence would be NoAudio by itself, so the muted state has to take
        // precedence.
        source.silent = 10 * 16000;
        for (int i = 0; i < 29; ++i)
            QVERIFY(!sampler.sample(source));
        QCOMPARE(sampler.sample(source)->issue, RecordingSignalIssue::InputMuted);

        // A new sampler counts its ticks from zero, so its thirtieth call decides again.
        RecordingSignalSampler unreadable;
        source.muted.reset(); // judged by silence alone
        for (int i = 0; i < 29; ++i)
            (void)unreadable.sample(source);
        QCOMPARE(unreadable.sample(source)->issue, RecordingSignalIssue::NoAudio);
    }
};

QTEST_GUILESS_MAIN(TestAudioMeter)
#include "tst_AudioMeter.moc"
