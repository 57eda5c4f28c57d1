// The meeting player's engine without a sound server: decoding real "audio.m4a" files (and WAV),
// the speed change with the pitch kept, the output-to-file position map, and the engine's
// stretches over an output that the test holds back or lets run.

#include "PlaybackFixture.h"

#include "meetings/playback/MeetingAudioDecoder.h"
#include "meetings/playback/MeetingAudioOutput.h"
#include "meetings/playback/MeetingFilePlaybackEngine.h"
#include "meetings/playback/MeetingTempoFilter.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace qh;
using namespace qh::test;

namespace {

// An output whose streams take samples at once, up to `capacity` frames in all; then write()
// waits until the test raises it or the stream is interrupted.
struct FakeOutputState {
    // The engine writes from its own thread while the test reads and changes this state, so the
    // methods here and in the fakes lock this mutex first.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<float> written;
    // Counted against `written`, which openStream() empties, so each new stream gets the whole
    // capacity again.
    qint64 capacity = std::numeric_limits<qint64>::max();
    std::optional<qint64> played; // none: everything written counts as heard
    std::optional<qint64> failAt; // the stream fails once this many frames were written
    int streams = 0;
    int drains = 0;

    // Raising the capacity must wake a write() that waits; it then checks its condition again
    // under the same mutex.
    void setCapacity(qint64 frames)
    {
        std::lock_guard lock(mutex);
        capacity = frames;
        changed.notify_all();
    }
    // The samples of the latest stream, not of the whole test.
    size_t writtenCount()
    {
        std::lock_guard lock(mutex);
        return written.size();
    }
};

// The samples and counters live in the shared state, so the test can still read them once the
// engine has dropped the stream. Interruption and failure belong to one stream, so a stopped
// stream does not spoil the next one.
class FakeStream final : public MeetingAudioOutputStream {
public:
    explicit FakeStream(std::shared_ptr<FakeOutputState> state) : m_state(std::move(state)) {}
    // Takes a block whole or not at all. With a capacity of 3000 and 2500 frames written, a block
    // of 1000 waits and the count stays at 2500. Tests therefore wait for a count somewhat below
    // the capacity, not for the capacity itself.
    bool write(const float *samples, qint64 count) override
    {
        std::unique_lock lock(m_state->mutex);
        // Interruption ends the wait even when there is no room; without that, stopping a full
        // output would hang.
        m_state->changed.wait(lock, [&] { return m_interrupted || qint64(m_state->written.size()) + count <= m_state->capacity; });
        // Checked before the failure, so a stopped stream returns false with failure code 0, while
        // a failed one returns false with a code.
        if (m_interrupted)
            return false;
        // The limit itself is still accepted: with 5000, a block that ends exactly at frame 5000
        // is written and the next one fails.
        if (m_state->failAt && qint64(m_state->written.size()) + count > *m_state->failAt) {
            m_failure = 7;
            return false;
        }
        m_state->written.insert(m_state->written.end(), samples, samples + count);
        return true;
    }
    // Returns at once, since nothing really has to be played out. An interrupted stream is not
    // counted, so `drains` tells stretches that reached their end from stopped ones.
    bool drain() override
    {
        std::lock_guard lock(m_state->mutex);
        if (m_interrupted)
            return false;
        ++m_state->drains;
        return true;
    }
    // The flag changes under the mutex that write() waits with, so the wake-up cannot slip in
    // between its check and its sleep.
    void interrupt() override
    {
        std::lock_guard lock(m_state->mutex);
        m_interrupted = true;
        m_state->changed.notify_all();
    }
    // By default the heard position keeps up with the written one; setting `played` lets a test
    // hold it behind, as a real output with a filled buffer would.
    qint64 playedFrames() const override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->played.value_or(qint64(m_state->written.size()));
    }
    long failureCode() const override { return m_failure; }

private:
    std::shared_ptr<FakeOutputState> m_state;
    bool m_interrupted = false;
    long m_failure = 0;
};

class FakeOutput final : public MeetingAudioOutput {
public:
    std::shared_ptr<FakeOutputState> state = std::make_shared<FakeOutputState>();
    // Zero means success; any other value is the code that start() fails with, and likewise
    // `streamError` for openStream().
    long startError = 0;
    long streamError = 0;

    Result<bool, long> start() override
    {
        if (startError)
            return startError;
        return true;
    }
    void stop() override {}
    // A refused stream returns before the counter, so `streams` counts just those that were really
    // opened.
    Result<std::unique_ptr<MeetingAudioOutputStream>, long> openStream(int) override
    {
        if (streamError)
            return streamError;
        std::lock_guard lock(state->mutex);
        ++state->streams;
        // Positions, `capacity` and `failAt` are all measured from the start of a stream, so the
        // samples of the one before must go.
        state->written.clear();
        return std::unique_ptr<MeetingAudioOutputStream>(std::make_unique<FakeStream>(state));
    }
};

// Reads from the decoder's current position and leaves it at the end. It relies on read()
// appending to `out`; zero (the end) and negative results both stop the loop.
std::vector<float> readAll(MeetingAudioDecoder &decoder)
{
    std::vector<float> out;
    while (decoder.read(out, 4096) > 0) {
    }
    return out;
}

// The largest difference between samples of the same index. Both arrays must hold `n` samples; for
// none the result is 0.
float maxDifference(const float *a, const float *b, size_t n)
{
    float worst = 0;
    for (size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

} // namespace

class tst_MeetingPlaybackEngine : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_meetingAudio; // 3 s: 440 Hz on the microphone, 660 Hz on the system track
    QString m_wav;          // 2 s of 16-bit mono: a ramp, so every frame is known

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // writeMeetingAudio() puts its files straight into the folder, so it has to exist first.
        QDir().mkpath(m_dir.filePath(QStringLiteral("meeting")));
        m_meetingAudio = writeMeetingAudio(m_dir.filePath(QStringLiteral("meeting")), tone(3, 440, 0.4f), tone(3, 660, 0.2f));
        QVERIFY(!m_meetingAudio.isEmpty());
        std::vector<float> ramp(size_t(2 * kRate));
        // The values run from -1000/1024 to 999/1024, inside full scale. Neighbouring frames
        // differ by at least 1/1024, so a seek that lands one frame off is far beyond the 1e-6
        // allowed for WAV.
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = float(int(i % 2000) - 1000) / 1024.0f;
        m_wav = m_dir.filePath(QStringLiteral("ramp.wav"));
        QVERIFY(writeWav(m_wav, ramp));
    }

    // The reference comes from decoding each channel of the same file, not from the original
    // tones. The loss of AAC is then on both sides, and the tight tolerance tests the mixing
    // alone.
    void meetingAudioPlaysAsTheMeanOfItsTracks()
    {
        auto decoder = MeetingAudioDecoder::open(m_meetingAudio);
        QVERIFY(decoder);
        const auto &info = (*decoder)->info();
        QCOMPARE(info.sampleRate, 16000);
        QCOMPARE(info.channels, 2);
        // AAC codes whole packets, so the length may miss the exact 3 s; a twentieth of a second
        // is allowed.
        QVERIFY2(std::abs(info.frames - 3 * kRate) < kRate / 20, qPrintable(QString::number(info.frames)));
        const std::vector<float> mono = readAll(**decoder);
        const auto microphone = MeetingAudioCompressor::decodeChannel(m_meetingAudio, 0);
        const auto system = MeetingAudioCompressor::decodeChannel(m_meetingAudio, 1);
        QVERIFY(microphone && system);
        // The loops below index all the vectors by the length of `mono`, so the sizes must agree
        // first.
        QCOMPARE(mono.size(), microphone->size());
        std::vector<float> mean(mono.size());
        for (size_t i = 0; i < mean.size(); ++i)
            mean[i] = ((*microphone)[i] + (*system)[i]) / 2;
        QVERIFY(maxDifference(mono.data(), mean.data(), mono.size()) < 1e-6f);
    }

    void seekingLandsOnTheFrame_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<qint64>("frame");
        QTest::newRow("wav start") << false << qint64(0);
        QTest::newRow("wav middle") << false << qint64(12345);
        // Ten frames are left here, so the read of 4000 must return 10.
        QTest::newRow("wav last frames") << false << qint64(2 * kRate - 10);
        // A packet holds 1024 frames: 20000 is 19 packets and 544 frames, while the next row,
        // 20480, is exactly 20 packets.
        QTest::newRow("m4a inside a packet") << true << qint64(20000);
        QTest::newRow("m4a on a packet") << true << qint64(1024 * 20);
        QTest::newRow("m4a back to the start") << true << qint64(0);
    }
    void seekingLandsOnTheFrame()
    {
        QFETCH(bool, compressed);
        QFETCH(qint64, frame);
        auto decoder = MeetingAudioDecoder::open(compressed ? m_meetingAudio : m_wav);
        QVERIFY(decoder);
        // Serves as the reference for the part read after the seek.
        const std::vector<float> whole = readAll(**decoder);
        // From the end of the file, as after playing it out.
        QVERIFY((*decoder)->seek(frame));
        std::vector<float> part;
        const qint64 n = (*decoder)->read(part, 4000);
        QCOMPARE(n, std::min<qint64>(4000, qint64(whole.size()) - frame));
        // A compressed frame decoded after a seek differs from the sequential one only in rounding.
        QVERIFY(maxDifference(part.data(), whole.data() + frame, size_t(n)) < (compressed ? 1e-3f : 1e-6f));
    }

    void unreadableFilesFail_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("random bytes") << QByteArray(4096, '\x5a');
        QTest::newRow("text") << QByteArray("not audio\n");
        // The length is given because the text contains zero bytes, which would otherwise end it
        // after five characters.
        QTest::newRow("WAV header without data") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
        // "cut" and "address" are marks that the test replaces: the first with the beginning of
        // the real meeting audio, the second with a URL.
        QTest::newRow("cut m4a") << QByteArray("cut");
        QTest::newRow("network address") << QByteArray("address");
    }
    void unreadableFilesFail()
    {
        QFETCH(QByteArray, content);
        // A network address is not a file: nothing may be fetched from it.
        QTcpServer server;
        QString path = m_dir.filePath(QStringLiteral("bad-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + QStringLiteral(".m4a"));
        if (content == "address") {
            QVERIFY(server.listen(QHostAddress::LocalHost));
            path = QStringLiteral("http://127.0.0.1:%1/audio.m4a").arg(server.serverPort());
            // Leaves nothing to write, so the step below does not try to create a file named like
            // the URL.
            content.clear();
        }
        if (content == "cut") {
            QFile whole(m_meetingAudio);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            // The first third of a valid file: it begins as real audio does and then breaks off.
            content = whole.read(whole.size() / 3);
        }
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const auto decoder = MeetingAudioDecoder::open(path);
        QVERIFY(!decoder);
        QVERIFY(decoder.error() < 0);
        // The server listens on a free local port, and half a second without a connection shows
        // that the decoder did not try to fetch the URL.
        if (server.isListening())
            QVERIFY(!server.waitForNewConnection(500));
        // The engine must pass on the decoder's own error code, not one of its own.
        MeetingFilePlaybackEngine engine(std::make_shared<FakeOutput>());
        const auto opened = engine.open(path);
        QVERIFY(!opened.value);
        QCOMPARE(opened.failure.code, decoder.error());
    }

    void speedKeepsThePitch_data()
    {
        QTest::addColumn<float>("rate");
        QTest::newRow("half") << 0.5f;
        QTest::newRow("normal") << 1.0f;
        QTest::newRow("one and a half") << 1.5f;
        QTest::newRow("double") << 2.0f;
    }
    void speedKeepsThePitch()
    {
        QFETCH(float, rate);
        auto filter = MeetingTempoFilter::create(kRate, rate);
        QVERIFY(filter);
        // Fed in pieces of 1000 samples, as a stream would be, so joins between calls are tested
        // too.
        const std::vector<float> input = tone(4, 440, 0.5f);
        std::vector<float> output;
        for (size_t at = 0; at < input.size(); at += 1000)
            QVERIFY((*filter)->process(input.data() + at, qint64(std::min<size_t>(1000, input.size() - at)), output));
        // The length counts only after finish(), when the filter has been told that no more input
        // comes.
        QVERIFY((*filter)->finish(output));
        // Four seconds are 64000 samples: at double speed 32000 are expected, at half speed
        // 128000.
        const double expected = double(input.size()) / rate;
        QVERIFY2(std::abs(double(output.size()) - expected) < expected * 0.01, qPrintable(QString::number(output.size())));
        // Away from the edges the tone is the same tone at the same level.
        const size_t edge = output.size() / 8;
        const size_t middle = output.size() - 2 * edge;
        // Simple resampling would also give the right length, but at double speed it would turn
        // 440 Hz into 880 Hz.
        const double frequency = zeroCrossingFrequency(output.data() + edge, middle, kRate);
        QVERIFY2(std::abs(frequency - 440) < 440 * 0.01, qPrintable(QString::number(frequency)));
        // The RMS of a sine is its peak divided by √2, here about 0.354.
        QVERIFY(std::abs(rms(output.data() + edge, middle) - 0.5 / std::sqrt(2.0)) < 0.05);
    }

    void ratesOutsideTheFiltersRange_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<float>("used");
        // Values that are no speed at all (NaN, zero, negative) become 1; positive ones are
        // limited to the range from 0.5 to 100.
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 1.0f;
        QTest::newRow("zero") << 0.0f << 1.0f;
        QTest::newRow("negative") << -2.0f << 1.0f;
        QTest::newRow("very slow") << 0.1f << 0.5f;
        QTest::newRow("very fast") << 1000.0f << 100.0f;
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 100.0f;
        QTest::newRow("in range") << 1.25f << 1.25f;
    }
    void ratesOutsideTheFiltersRange()
    {
        QFETCH(float, rate);
        QFETCH(float, used);
        QCOMPARE(MeetingTempoFilter::supportedRate(rate), used);
        auto filter = MeetingTempoFilter::create(kRate, 1.0f);
        QVERIFY(filter);
        // An unsupported rate is not an error for a filter in use: setRate() succeeds and rate()
        // reports the value it was limited to.
        QVERIFY((*filter)->setRate(rate));
        QCOMPARE((*filter)->rate(), used);
    }

    void timelineMapsOutputToFile_data()
    {
        QTest::addColumn<qint64>("output");
        QTest::addColumn<double>("file");
        QTest::newRow("start") << qint64(0) << 0.0;
        QTest::newRow("first piece") << qint64(500) << 500.0;
        QTest::newRow("at the change") << qint64(1000) << 1000.0;
        QTest::newRow("second piece at 2x") << qint64(1500) << 2000.0;
        // The first 1000 output frames cover 1000 of the file, the next 1000 at 2x cover 2000, and
        // the last 1000 at 0.5x cover 500: 3500. If the replaced rate of 0.75 counted, it would be
        // 3750.
        QTest::newRow("third piece at 0.5x") << qint64(3000) << 3500.0;
    }
    void timelineMapsOutputToFile()
    {
        QFETCH(qint64, output);
        QFETCH(double, file);
        MeetingFilePlaybackEngine::Timeline timeline(1.0);
        timeline.changeRate(1000, 2.0);
        timeline.changeRate(2000, 0.75);
        timeline.changeRate(2000, 0.5); // two changes before anything more was written: the last counts
        QCOMPARE(timeline.fileFrames(output), file);
    }

    void stretchPlaysOutAndCompletesOnce_data()
    {
        QTest::addColumn<float>("rate");
        QTest::newRow("normal") << 1.0f;
        QTest::newRow("double") << 2.0f;
        QTest::newRow("slow") << 0.5f;
    }
    void stretchPlaysOutAndCompletesOnce()
    {
        QFETCH(float, rate);
        auto output = std::make_shared<FakeOutput>();
        MeetingFilePlaybackEngine engine(output);
        const auto opened = engine.open(m_meetingAudio);
        QVERIFY(opened.value);
        QCOMPARE(opened.value->sampleRate, 16000.0);
        engine.setRate(rate);
        // Atomic because the completion arrives from the engine's playing thread while the test
        // polls it.
        std::atomic<int> completions = 0;
        // From half a second into the file, for one second of file frames; the rate changes how
        // many output frames that makes.
        engine.schedule(kRate / 2, kRate, [&] { ++completions; });
        QVERIFY(engine.start().value);
        QVERIFY(engine.isRunning());
        engine.play();
        QTRY_COMPARE_WITH_TIMEOUT(completions.load(), 1, 30000);
        // The stretch has to wait for the output to play out before it completes.
        QCOMPARE(output->state->drains, 1);
        const double expected = kRate / rate;
        QVERIFY2(std::abs(double(output->state->writtenCount()) - expected) < expected * 0.02,
                 qPrintable(QString::number(output->state->writtenCount())));
        // Everything heard: the whole stretch, counted in file frames.
        QCOMPARE(engine.playedFrames(), std::optional<qint64>(kRate));
        // The stretch has already completed, so stopping must not report it again, and afterwards
        // there is no position to give.
        engine.stopPlayer();
        QCOMPARE(completions.load(), 1);
        QCOMPARE(engine.playedFrames(), std::nullopt);
    }

    void stoppingEndsAWaitingStretch()
    {
        auto output = std::make_shared<FakeOutput>();
        // Less than the stretch needs, so the writer is sure to get stuck in write().
        output->state->setCapacity(3000);
        MeetingFilePlaybackEngine engine(output);
        QVERIFY(engine.open(m_wav).value);
        std::atomic<int> first = 0;
        std::atomic<int> second = 0;
        // A stretch scheduled and replaced before it played counts as stopped.
        engine.schedule(0, kRate, [&] { ++first; });
        // Replacing a stretch completes the old one inside schedule(), so the count is checked
        // without waiting.
        engine.schedule(100, kRate, [&] { ++second; });
        QCOMPARE(first.load(), 1);
        QVERIFY(engine.start().value);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(output->state->writtenCount() > 2000, 30000);
        output->state->played = 1500;
        // Counted from the start of the stretch, not of the file: 1500, although it began at frame
        // 100.
        QCOMPARE(engine.playedFrames(), std::optional<qint64>(1500));
        // The output is full: stopping must not wait for it.
        engine.stopPlayer();
        // Checked without waiting: the completion has run by the time stopPlayer() returns.
        QCOMPARE(second.load(), 1);
        QCOMPARE(output->state->drains, 0);
        engine.stopPlayer();
        QCOMPARE(second.load(), 1);

        // The next stretch plays from its own frame on a stream of its own.
        output->state->setCapacity(std::numeric_limits<qint64>::max());
        output->state->played.reset();
        std::atomic<int> third = 0;
        // The last 1000 frames of the file, so the stretch ends exactly where the file does.
        engine.schedule(2 * kRate - 1000, 1000, [&] { ++third; });
        engine.play();
        QTRY_COMPARE_WITH_TIMEOUT(third.load(), 1, 30000);
        // One for the second stretch and one for the third; the first was replaced before it
        // played and opened none.
        QCOMPARE(output->state->streams, 2);
        engine.stop();
        QVERIFY(!engine.isRunning());
    }

    void speedChangeWhilePlaying()
    {
        auto output = std::make_shared<FakeOutput>();
        // Holds the writer a quarter of the way in, so the speed changes in the middle of the
        // stretch however fast the machine is.
        output->state->setCapacity(8000);
        MeetingFilePlaybackEngine engine(output);
        QVERIFY(engine.open(m_wav).value);
        std::atomic<int> completions = 0;
        engine.schedule(0, 2 * kRate, [&] { ++completions; });
        QVERIFY(engine.start().value);
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(output->state->writtenCount() > 6000, 30000);
        engine.setRate(2.0f);
        output->state->setCapacity(std::numeric_limits<qint64>::max());
        QTRY_COMPARE_WITH_TIMEOUT(completions.load(), 1, 30000);
        // About 8000 frames at normal speed, the other 24000 at double speed.
        const auto written = double(output->state->writtenCount());
        // 8000 + 24000 / 2 = 20000. The margin of 1000 leaves room for where in the stream the new
        // speed takes effect.
        QVERIFY2(written > 19000 && written < 21000, qPrintable(QString::number(written)));
        // About 20000 output frames must still map to all 32000 file frames, across both speeds.
        QCOMPARE(engine.playedFrames(), std::optional<qint64>(2 * kRate));
    }

    void outputFailures()
    {
        auto output = std::make_shared<FakeOutput>();
        MeetingFilePlaybackEngine engine(output);
        QVERIFY(engine.open(m_wav).value);
        output->startError = 6;
        const auto started = engine.start();
        QVERIFY(!started.value);
        QCOMPARE(started.failure.code, 6L);
        QVERIFY(!engine.isRunning());

        // A stream the output refuses ends the stretch at once.
        output->startError = 0;
        output->streamError = 3;
        QVERIFY(engine.start().value);
        // A plain int is enough here: the refused stream completes its stretch inside play(), on
        // the test's thread.
        int completions = 0;
        engine.schedule(0, kRate, [&] { ++completions; });
        // Must come before the call that logs; the test also fails if the expected warning never
        // appears.
        QTest::ignoreMessage(QtWarningMsg, "playback_stream_failed code=3");
        engine.play();
        QCOMPARE(completions, 1);
        QCOMPARE(engine.playedFrames(), std::nullopt);

        // A stream that fails while playing (the server went away) ends the stretch once.
        output->streamError = 0;
        // Well inside the stretch of 16000 frames, so the failure comes in the middle of playing.
        output->state->failAt = 5000;
        std::atomic<int> failedCompletions = 0;
        QTest::ignoreMessage(QtWarningMsg, "playback_stream_failed code=7");
        engine.schedule(0, kRate, [&] { ++failedCompletions; });
        engine.play();
        QTRY_COMPARE_WITH_TIMEOUT(failedCompletions.load(), 1, 30000);
        // A failed stream is not drained, and stopping afterwards must not complete the stretch a
        // second time.
        QCOMPARE(output->state->drains, 0);
        engine.stopPlayer();
        QCOMPARE(failedCompletions.load(), 1);

        // Without a file nothing plays, and the stretch still completes.
        engine.close();
        engine.schedule(0, kRate, [&] { ++completions; });
        engine.play();
        // The counter still holds 1 from the refused stream, so 2 means one more completion.
        QCOMPARE(completions, 2);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed, while the local server and the
// timed waits still have an event loop.
QTEST_GUILESS_MAIN(tst_MeetingPlaybackEngine)
#include "tst_MeetingPlaybackEngine.moc"
