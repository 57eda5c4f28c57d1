/*
 * Feeds synthetic samples to EnergyStreamingVAD and checks the frames it returns. Samples are
 * grouped by 512: analyze() returns full frames and keeps the remainder, which finish() pads with
 * zeros. Levels are tested at the ends of the scale.
 */
#include "audio/StreamingVAD.h"

#include <QTest>

#include <cmath>

using namespace qh;

class TestStreamingVAD : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void energyFramesAndPadding()
    {
        EnergyStreamingVAD vad;
        std::vector<float> loud(1000, 0.5f);
        auto frames = vad.analyze(loud);
        QCOMPARE(frames.size(), size_t(1));
        QCOMPARE(frames[0].index, qint64(0));
        QCOMPARE(frames[0].probability, 1.0f);
        // Of the 1000 samples, 512 made frame 0 and 488 waited. The index runs on, and the zeros
        // bring the level to about -6.23 dBFS.
        frames = vad.finish();
        QCOMPARE(frames.size(), size_t(1));
        QCOMPARE(frames[0].index, qint64(1));
        // 488 samples of 0.5 and 24 zeros.
        const float expected = float(20 * std::log10(std::sqrt(488 * 0.25 / 512)));
        QVERIFY(qAbs(frames[0].levelDBFS - expected) < 1e-4f);
        QVERIFY(vad.finish().empty());
    }

    void energyLevels_data()
    {
        QTest::addColumn<float>("amplitude");
        QTest::addColumn<float>("level");
        QTest::addColumn<float>("probability");
        QTest::newRow("silence") << 0.0f << -127.0f << 0.0f;
        QTest::newRow("full-scale square") << 1.0f << 0.0f << 1.0f;
        // The bottom of the probability range: a level of -45 dBFS still gives exactly 0.
        QTest::newRow("exactly -45 dBFS") << float(std::pow(10.0, -45.0 / 20)) << -45.0f << 0.0f;
    }

    void energyLevels()
    {
        QFETCH(float, amplitude);
        QFETCH(float, level);
        QFETCH(float, probability);
        std::vector<float> frame(512);
        // Alternating signs keep the RMS equal to the amplitude while the mean is zero.
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = i % 2 ? amplitude : -amplitude;
        EnergyStreamingVAD vad;
        const auto frames = vad.analyze(frame);
        QCOMPARE(frames.size(), size_t(1));
        QVERIFY(qAbs(frames[0].levelDBFS - level) < 1e-3f);
        QCOMPARE(frames[0].probability, probability);
    }
};

QTEST_GUILESS_MAIN(TestStreamingVAD)
#include "tst_StreamingVAD.moc"
