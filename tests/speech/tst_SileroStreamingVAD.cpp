/*
 * Runs the streaming voice detector on silence and on recorded speech, and checks what happens
 * when its model cannot be loaded. Samples go in through analyze(), which returns frames only once
 * a batch is full, and finish() delivers what is left over. A caller therefore has to join both
 * results to get the frames of a whole recording.
 */
#include "audio/PCM16WAVFile.h"
#include "speech/SileroStreamingVAD.h"

#include <QTest>

#include <algorithm>

using namespace qh;

namespace {

const QString kModel = QStringLiteral(QUILLHAVEN_SOURCE_DIR "/resources/models/ggml-silero-v6.2.0.bin");

} // namespace

class TestSileroStreamingVAD : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sileroBatches()
    {
        auto vad = SileroStreamingVAD::create(kModel, 1, 16);
        QVERIFY(vad);
        // A batch of 16 frames needs 16 * 512 = 8,192 samples. One fewer yields nothing, and the
        // single sample that follows releases all 16 frames at once, numbered from 0.
        std::vector<float> silence(8191, 0.0f);
        QVERIFY(vad->analyze(silence).empty());
        const auto frames = vad->analyze(std::vector<float>(1, 0.0f));
        QCOMPARE(frames.size(), size_t(16));
        QCOMPARE(frames.back().index, qint64(15));
        // Digital silence has no finite level in decibels, so it is reported as the floor of -100.
        QCOMPARE(frames.front().levelDBFS, -100.0f);
        QVERIFY(vad->finish().empty());
    }

    void sileroFinishPadsTheTail()
    {
        auto vad = SileroStreamingVAD::create(kModel, 1, 4);
        QVERIFY(vad);
        // 1,600 samples are three full frames and 64 samples over, short of the four-frame batch.
        // Finishing pads the remainder to a fourth frame, so the last samples are not lost.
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
        // Four seconds are 64,000 samples, exactly 125 frames: seven batches of 16 from analyze()
        // and 13 frames from finish(). The + 511 rounds a partial frame up.
        QCOMPARE(frames.size(), size_t((16000 * 4 + 511) / 512));
        float best = 0;
        for (const auto &f : frames)
            best = std::max(best, f.probability);
        QVERIFY2(best > 0.8f, qPrintable(QString::number(best)));

        auto quiet = SileroStreamingVAD::create(kModel, 1, 16);
        float quietBest = 0;
        // Four full batches, so the frames come out without a call to finish().
        for (const auto &f : quiet->analyze(std::vector<float>(8192 * 4, 0.0f)))
            quietBest = std::max(quietBest, f.probability);
        QVERIFY(quietBest < 0.5f);
    }

    void fallsBackToEnergyWithoutAModel()
    {
        QVERIFY(!SileroStreamingVAD::create(QStringLiteral("/nonexistent/model.bin"), 1, 4));
        auto vad = makeStreamingVAD(QStringLiteral("/nonexistent/model.bin"), 4);
        // The factory still hands out a detector when the model is missing; the cast checks that
        // it is the energy-based one.
        QVERIFY(dynamic_cast<EnergyStreamingVAD *>(vad.get()));
    }
};

QTEST_GUILESS_MAIN(TestSileroStreamingVAD)
#include "tst_SileroStreamingVAD.moc"
