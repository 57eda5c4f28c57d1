/*
 * Checks how audio samples become speech level, noise floor and duration, and how those figures,
 * an optional confidence and the certainty of the language become a rule and an optional problem.
 * Synthetic samples with known levels go through measure(), while the table in rules_data() feeds
 * hand-made metrics straight into evaluate(). Most rows sit on or next to a limit, so moving a
 * limit or changing a comparison from inclusive to exclusive fails a named row.
 */
#include "audio/AudioQuality.h"

#include <QTest>

#include <cmath>

using namespace qh;
using namespace qh::AudioQualityPolicy;

Q_DECLARE_METATYPE(std::optional<qh::AudioQualityPolicy::Problem>)

namespace {

// Gives 480 samples per level, 30 ms at 16 kHz. The sign alternates while the magnitude stays the
// same, so a window's RMS equals its amplitude: -20 dB gives samples of ±0.1.
std::vector<float> windowsAt(const std::vector<float> &levels)
{
    std::vector<float> samples;
    for (float db : levels) {
        const float a = db <= -100 ? 0.0f : float(std::pow(10.0, db / 20.0));
        for (int i = 0; i < 480; ++i)
            samples.push_back(i % 2 ? a : -a);
    }
    return samples;
}

} // namespace

class TestAudioQuality : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void measure()
    {
        // 4799 samples are one short of ten 480-sample windows, and the result is empty. The 4800
        // samples below are enough.
        QVERIFY(!AudioQualityMetrics::measure(std::vector<float>(4799, 0.1f), 16000));
        // Ten windows at -10, -20 … -100 dBFS: percentile 0.9 is index 8, 0.1 is index 1.
        const auto metrics = AudioQualityMetrics::measure(windowsAt({-10, -20, -30, -40, -50, -60, -70, -80, -90, -100}), 16000);
        QVERIFY(metrics);
        // Counted in ascending order, index 0 is -100, so index 8 is -20 and index 1 is -90.
        QVERIFY(qAbs(metrics->speechLevel - -20.0f) < 0.01f);
        QVERIFY(qAbs(metrics->noiseFloor - -90.0f) < 0.01f);
        QCOMPARE(metrics->duration, 0.3);
        const auto silence = AudioQualityMetrics::measure(std::vector<float>(48000, 0.0f), 16000);
        QCOMPARE(silence->speechLevel, -100.0f);
        // Three seconds is long enough to get past TooShort. Equal windows also leave no gap
        // between speech and floor, yet Quiet is reported before Noisy.
        QCOMPARE(evaluate(silence, std::nullopt, true).second, Rule::Quiet);
    }

    void rules_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<float>("speech");
        QTest::addColumn<float>("floor");
        QTest::addColumn<float>("confidence"); // < 0: none
        QTest::addColumn<bool>("certain");
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("problem"); // -1: none

        QTest::newRow("too short") << 1.9 << -20.0f << -60.0f << -1.0f << true << int(Rule::TooShort) << -1;
        QTest::newRow("exactly 2 s passes") << 2.0 << -20.0f << -60.0f << -1.0f << true << int(Rule::Clear) << -1;
        QTest::newRow("exactly -50 passes") << 3.0 << -50.0f << -60.0f << -1.0f << true << int(Rule::Clear) << -1;
        QTest::newRow("exactly 6 dB passes") << 3.0 << -40.0f << -46.0f << -1.0f << true << int(Rule::Clear) << -1;
        QTest::newRow("noisy 3 dB") << 3.0 << -40.0f << -43.0f << -1.0f << true << int(Rule::Noisy) << int(Problem::Noisy);
        // Confidence 0.6 is too low in these three rows, and the gap between speech and floor
        // picks the problem: 15 dB or more is Unclear, 10 dB is Noisy.
        QTest::newRow("unsure, 20 dB") << 3.0 << -30.0f << -50.0f << 0.6f << true << int(Rule::UnsureConfidence) << int(Problem::Unclear);
        QTest::newRow("unsure, 10 dB") << 3.0 << -30.0f << -40.0f << 0.6f << true << int(Rule::UnsureConfidence) << int(Problem::Noisy);
        QTest::newRow("unsure, exactly 15 dB") << 3.0 << -30.0f << -45.0f << 0.6f << true << int(Rule::UnsureConfidence) << int(Problem::Unclear);
        QTest::newRow("language uncertain") << 3.0 << -30.0f << -50.0f << 0.6f << false << int(Rule::ConfidenceIgnoredLanguageUncertain) << -1;
        QTest::newRow("confidence 0.75 passes") << 3.0 << -30.0f << -50.0f << 0.75f << true << int(Rule::Clear) << -1;
    }

    void rules()
    {
        QFETCH(double, duration);
        QFETCH(float, speech);
        QFETCH(float, floor);
        QFETCH(float, confidence);
        QFETCH(bool, certain);
        QFETCH(int, rule);
        QFETCH(int, problem);
        // The metrics take speech, floor, duration, which is not the order of the table's columns.
        const auto [p, r] = evaluate(AudioQualityMetrics{speech, floor, duration},
                                     confidence < 0 ? std::nullopt : std::optional<float>(confidence), certain);
        QCOMPARE(int(r), rule);
        QCOMPARE(p ? int(*p) : -1, problem);
    }

    void confidenceAndNames()
    {
        // No values and an empty list both give no average, so neither can pass for a confidence
        // of zero.
        QVERIFY(!averageConfidence(std::nullopt));
        QVERIFY(!averageConfidence(std::vector<float>{}));
        QCOMPARE(*averageConfidence(std::vector<float>{0.5f, 1.0f}), 0.75f);
        // Without metrics the answer is Unmeasured, even with a confidence as low as 0.1.
        QCOMPARE(evaluate(std::nullopt, 0.1f, true).second, Rule::Unmeasured);
        QCOMPARE(ruleName(Rule::ConfidenceIgnoredLanguageUncertain), QStringLiteral("confidence_ignored_language_uncertain"));
        QCOMPARE(problemName(Problem::Unclear), QStringLiteral("unclear"));
    }
};

QTEST_GUILESS_MAIN(TestAudioQuality)
#include "tst_AudioQuality.moc"
