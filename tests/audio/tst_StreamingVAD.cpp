#include "audio/PCM16WAVFile.h"
#include "audio/StreamingVAD.h"

#include <QTest>

#include <cmath>

using namespace qh;

namespace {

const QString kModel = QStringLiteral(QUILLHAVEN_SOURCE_DIR "/resources/models/ggml-silero-v6.2.0.bin");

} // namespace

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
        QTest::newRow("exactly -45 dBFS") << float(std::pow(10.0, -45.0 / 20)) << -45.0f << 0.0f;
    }

    void energyLevels()
    {
        QFETCH(float, amplitude);
        QFETCH(float, level);
        QFETCH(float, probability);
        std::vector<float> frame(512);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = i % 2 ? amplitude : -amplitude;
        EnergyStreamingVAD vad;
        const auto frames = vad.analyze(frame);
        QCOMPARE(frames.size(), size_t(1));
        QVERIFY(qAbs(frames[0].levelDBFS - level) < 1e-3f);
        QCOMPARE(frames[0].probability, probability);
    }

    void sileroBatches()
    {
        auto vad = SileroStreamingVAD::create(kModel, 1, 16);
        QVERIFY(vad);
        std::vector<float> silence(8191, 0.0f);
        QVERIFY(vad->analyze(silence).empty());
        const auto frames = vad->analyze(std::vector<float>(1, 0.0f));
        QCOMPARE(frames.size(), size_t(16));
        QCOMPARE(frames.back().index, qint64(15));
        QCOMPARE(frames.front().levelDBFS, -100.0f);
        QVERIFY(vad->finish().empty());
    }

    void sileroFinishPadsTheTail()
    {
        auto vad = SileroStreamingVAD::create(kModel, 1, 4);
        QVERIFY(vad);
        QVERIFY(vad->analyze(std::vector<float>(1600, 0.0f)).empty());
        const auto frames = vad->finish();
        QCOMPARE(frames.size(), size_t(4));
        QCOMPARE(frames[3].index, qint64(3));
    }

    void sileroHearsSpeech()
    {
        auto samples = PCM16WAVFile::readSamples(QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav"), 0, 16000 * 4);
        QVERIFY(samples.ok());
        auto vad = SileroStreamingVAD::create(kModel, 1, 16);
        QVERIFY(vad);
        auto frames = vad->analyze(*samples);
        auto tail = vad->finish();
        frames.insert(frames.end(), tail.begin(), tail.end());
        QCOMPARE(frames.size(), size_t((16000 * 4 + 511) / 512));
        float best = 0;
        for (const auto &f : frames)
            best = std::max(best, f.probability);
        QVERIFY2(best > 0.8f, qPrintable(QString::number(best)));

        auto quiet = SileroStreamingVAD::create(kModel, 1, 16);
        float quietBest = 0;
        for (const auto &f : quiet->analyze(std::vector<float>(8192 * 4, 0.0f)))
            quietBest = std::max(quietBest, f.probability);
        QVERIFY(quietBest < 0.5f);
    }

    void fallsBackToEnergyWithoutAModel()
    {
        QVERIFY(!SileroStreamingVAD::create(QStringLiteral("/nonexistent/model.bin"), 1, 4));
        auto vad = makeStreamingVAD(QStringLiteral("/nonexistent/model.bin"), 4);
        QVERIFY(dynamic_cast<EnergyStreamingVAD *>(vad.get()));
    }
};

QTEST_GUILESS_MAIN(TestStreamingVAD)
#include "tst_StreamingVAD.moc"
