// The live path on real models: both tracks written by segment writers into the segmentation
// pipeline, cut by the Silero model, and transcribed by the Whisper and Parakeet engines on
// generated models; a dictation pause in the middle of a Whisper run; a restored queue.

#include "audio/PCM16WAVFile.h"
#include "meetings/capture/MeetingTrackWriter.h"
#include "meetings/capture/live/MeetingSegmentationPipeline.h"
#include "meetings/capture/live/MeetingTranscriptionQueue.h"
#include "modelgen/ModelGen.h"
#include "speech/WhisperContext.h"
#include "speech/adapter/ParakeetTranscriber.h"
#include "speech/SileroStreamingVAD.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using Status_ = MeetingSegmentRecord::Status;

namespace {

// QUILLHAVEN_SHARED_DIR is a string literal set at build time and joined to the rest of the path
// by the preprocessor, so both assets are read from a fixed place on disk whatever the working
// directory.
const QString kJfk = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
const QString kSilero = QStringLiteral(QUILLHAVEN_SHARED_DIR "/models/ggml-silero-v6.2.0.bin");

// Starts from the engine's own meeting options and changes only speed-related fields, so the tests
// still decode with the other settings meetings use.
WhisperDecodingOptions quick()
{
    WhisperDecodingOptions o = WhisperMeetingEngine::meetingOptions();
    o.threadCount = 2;
    o.temperatureIncrement = 0.0f; // random weights fail every temperature: bound the decoder
    o.maxTokens = 12;
    return o;
}

// Whisper that decodes without bounds on its first call (a random model then tries every
// temperature, which leaves time to pause it) and bounded afterwards.
class SlowFirstEngine final : public MeetingASREngine {
public:
    // Both engines share one loaded context and differ only in decoding options. They are given
    // the same model name, so identifier() can answer from either one.
    SlowFirstEngine(std::shared_ptr<WhisperContext> context, WhisperDecodingOptions slow, WhisperDecodingOptions fast)
        : m_slow(context, QStringLiteral("test-model"), slow, false)
        , m_fast(context, QStringLiteral("test-model"), fast, false)
    {
    }
    QString identifier() const override { return m_fast.identifier(); }
    QCoro::Task<Result<MeetingSegmentASR>> transcribe(std::vector<float> samples, MeetingLanguagePolicy policy, double seconds,
                                                      WhisperAbortFlagPtr abort) override
    {
        // The post-increment sends call 0 to the slow engine and each later call to the fast one.
        // This is not a coroutine itself, so the count moves when transcribe is called, not when
        // the returned task is awaited.
        MeetingASREngine &engine = m_calls++ == 0 ? static_cast<MeetingASREngine &>(m_slow) : m_fast;
        return engine.transcribe(std::move(samples), std::move(policy), seconds, std::move(abort));
    }

private:
    WhisperMeetingEngine m_slow;
    WhisperMeetingEngine m_fast;
    // Lives as long as the engine. The pause test relies on the queue keeping the same engine,
    // because a new one would start slow again.
    int m_calls = 0;
};

} // namespace

class tst_MeetingLiveTranscription : public QObject {
    Q_OBJECT

    QTemporaryDir m_models;
    // Set in initTestCase and copied by the factory functions when they are called, so a factory
    // must be made after that.
    QString m_whisper;
    QString m_parakeetFolder;
    std::vector<float> m_speech;

    // Returns a coroutine that loads the model only when it is called. The captures live in the
    // lambda object, not in the coroutine frame, and options is read after the co_await, so the
    // lambda must stay alive until the task ends.
    MeetingTranscriptionQueue::MakeEngine whisperFactory(WhisperDecodingOptions options, std::shared_ptr<int> made = {})
    {
        const QString path = m_whisper;
        return [path, options, made]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
            // Counted before the load, so a failed load counts too. The shared pointer lets the
            // test read the number while the queue holds the lambda.
            if (made)
                ++*made;
            auto context = std::make_shared<WhisperContext>(options);
            auto loading = context->load(path);
            auto loaded = co_await loading;
            if (!loaded)
                co_return Error{QStringLiteral("load_failed"), loaded.error().errorDescription(), {}};
            co_return std::shared_ptr<MeetingASREngine>(std::make_shared<WhisperMeetingEngine>(context, QStringLiteral("test-model"), options, false));
        };
    }

    MeetingTranscriptionQueue::MakeEngine parakeetFactory()
    {
        // The transcriber takes the folder, not the file. initTestCase writes the model there
        // under ParakeetTranscriber::modelFileName.
        const QString folder = m_parakeetFolder;
        return [folder]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
            auto transcriber = std::make_shared<ParakeetTranscriber>(folder, 1);
            auto preparing = transcriber->prepare();
            auto prepared = co_await preparing;
            if (!prepared)
                co_return Error{QStringLiteral("prepare_failed"), QStringLiteral("The test model did not load."), {}};
            co_return std::shared_ptr<MeetingASREngine>(std::make_shared<ParakeetMeetingEngine>(transcriber));
        };
    }

    // Writes `samples` as one capture segment of a track in 20 ms chunks, as the recorder's drain would.
    static void record(MeetingTrack track, const QString &folder, const std::vector<float> &samples,
                       const std::shared_ptr<MeetingSegmentationPipeline> &pipeline)
    {
        auto writer = MeetingTrackWriter::create(track, 1, folder, pipeline, {}, false);
        // A failed QVERIFY here returns from record() only. The test is marked failed but the
        // calling function runs on.
        QVERIFY(writer);
        uint64_t host = 5'000'000'000;
        for (size_t at = 0; at < samples.size(); at += 320) {
            // The last chunk may be short: 1000 samples are written as 320, 320, 320 and 40.
            const size_t n = std::min<size_t>(320, samples.size() - at);
            QVERIFY((*writer)->append(samples.data() + at, n, {CaptureRing::Stamp{0, host, 0, uint32_t(n), 16000}}));
            // Host time is in nanoseconds: 320 samples at 16000 Hz last 20 ms, which is
            // 20,000,000. Keep this in step with the chunk size, or the stamps will show gaps or
            // overlaps.
            host += 20'000'000;
        }
        QVERIFY((*writer)->close());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kJfk));
        QVERIFY(QFile::exists(kSilero));
        m_whisper = m_models.filePath(QStringLiteral("whisper-test.bin"));
        QVERIFY(modelgen::writeWhisperModel(m_whisper.toStdString(), *modelgen::whisperPreset("test", true)).ok);
        m_parakeetFolder = m_models.filePath(QStringLiteral("parakeet"));
        QDir().mkpath(m_parakeetFolder);
        QVERIFY(modelgen::writeParakeetModel(QDir(m_parakeetFolder).filePath(ParakeetTranscriber::modelFileName).toStdString(),
                                             *modelgen::parakeetPreset("test"))
                    .ok);
        auto header = PCM16WAVFile::readHeader(kJfk);
        QVERIFY(header);
        m_speech = *PCM16WAVFile::readSamples(kJfk, 0, header->sampleCount);
    }

    void bothTracksCutAndTranscribed_data()
    {
        // The value does two jobs: its prefix picks the factory, and the whole string must equal
        // the engine name stored in each record.
        QTest::addColumn<QString>("engine");
        QTest::newRow("whisper") << QStringLiteral("whisper:test-model");
        QTest::newRow("parakeet") << QStringLiteral("parakeet:tdt-0.6b-v3");
    }
    void bothTracksCutAndTranscribed()
    {
        QFETCH(QString, engine);
        QTemporaryDir dir;
        const QString silero = kSilero;
        auto pipeline = std::make_shared<MeetingSegmentationPipeline>(dir.path(), [silero] {
            return std::unique_ptr<StreamingVAD>(SileroStreamingVAD::create(silero, 1, 16));
        });
        MeetingTranscriptionQueue queue(dir.path(), engine.startsWith(QLatin1String("whisper")) ? whisperFactory(quick()) : parakeetFactory(),
                                        {QStringLiteral("en")});
        // A QCoro task starts at once, so the consumer is already running when the first samples
        // arrive. The task is kept to be awaited after the pipeline ends.
        auto consuming = queue.consume(pipeline->segments());

        // The system track: two seconds of silence, then the speech.
        std::vector<float> system(32000, 0.0f);
        // The 32000 zeros are two seconds at 16000 Hz, and the same number is the lowest
        // speechStart accepted for this track below.
        system.insert(system.end(), m_speech.begin(), m_speech.end());
        record(MeetingTrack::Microphone, dir.path(), m_speech, pipeline);
        record(MeetingTrack::System, dir.path(), system, pipeline);
        // The order matters: end the segment stream, let the consumer take what is left, then wait
        // for the transcriptions. Draining earlier could miss segments not yet queued.
        QCoro::waitFor(pipeline->finish());
        QCoro::waitFor(std::move(consuming));
        QCoro::waitFor(queue.drain());

        int perTrack[2] = {0, 0};
        for (const MeetingSegmentRecord &r : queue.orderedRecords()) {
            // Random weights give arbitrary text, so a dropped segment is as good a result as a
            // finished one. What matters is that none is left pending or failed.
            QVERIFY2(r.status == Status_::Done || r.status == Status_::Dropped, qPrintable(r.key));
            QCOMPARE(r.engine, std::optional(engine));
            QCOMPARE(r.attempts, int64_t(1));
            QVERIFY(r.job.vadMean && *r.job.vadMean >= 0.35f);
            // Cut from the speech, not from the leading silence of the system track.
            if (r.job.track == MeetingTrack::System)
                QVERIFY2(r.job.speech.speechStart >= 32000, qPrintable(r.key));
            // At most 26 seconds, or 416000 samples, per cut.
            QVERIFY(r.job.speech.end - r.job.speech.start <= 16000 * 26);
            ++perTrack[r.job.track == MeetingTrack::Microphone ? 0 : 1];
        }
        // Without this check the comparison below would also pass with no segments at all. Both
        // tracks hold the same speech, so the leading silence must not change the number of cuts.
        QVERIFY(perTrack[0] >= 1);
        QCOMPARE(perTrack[1], perTrack[0]);
        // The real model's probabilities, not the level detector's 0 or 1.
        const QByteArray log = [&] {
            QFile f(dir.filePath(QStringLiteral("vad-system-0001.bin")));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QVERIFY(log.startsWith("QHVD"));
        // Four bytes of magic, then two bytes for each window of 512 samples, with a partial
        // window rounded up: 1000 samples would make 2 windows and 8 bytes.
        QCOMPARE(log.size(), 4 + 2 * int((system.size() + 511) / 512));
        bool between = false;
        // Looks at the first byte of each pair. The cast is needed because char may be signed, and
        // 255 would then read as -1.
        for (qsizetype i = 4; i < log.size(); i += 2)
            between = between || (uint8_t(log[i]) != 0 && uint8_t(log[i]) != 255);
        QVERIFY(between);
        QCoro::waitFor(queue.close());
    }

    void dictationPauseAbortsAndResumesASegment()
    {
        QTemporaryDir dir;
        {
            // No pipeline is passed, so this only writes the audio file; the job is built by hand
            // below. The inner block destroys the writer before the queue starts.
            auto wav = MeetingTrackWriter::create(MeetingTrack::Microphone, 1, dir.path(), {}, {}, false);
            QVERIFY((*wav)->append(m_speech.data(), m_speech.size(), {CaptureRing::Stamp{0, 1, 0, uint32_t(m_speech.size()), 16000}}));
            QVERIFY((*wav)->close());
        }
        WhisperDecodingOptions slow = quick();
        // Clearing the two limits from quick() makes the first run long enough for the pause to
        // land inside it.
        slow.temperatureIncrement.reset();
        slow.maxTokens.reset();
        auto made = std::make_shared<int>(0);
        const QString path = m_whisper;
        MeetingTranscriptionQueue queue(
            dir.path(),
            [path, slow, made]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> {
                ++*made;
                auto context = std::make_shared<WhisperContext>(slow);
                auto loading = context->load(path);
                if (!co_await loading)
                    co_return Error{QStringLiteral("load_failed"), QStringLiteral("The test model did not load."), {}};
                co_return std::shared_ptr<MeetingASREngine>(std::make_shared<SlowFirstEngine>(context, slow, quick()));
            },
            {QStringLiteral("en")});
        // Track and segment number match the file written above. Positions are samples at 16000
        // Hz: 160000 is 10 s, 4800 is 0.3 s and 150000 is 9.375 s.
        const MeetingSegmentJob job{MeetingTrack::Microphone, 1, {0, 160000, 4800, 150000, MeetingSpeechSegment::CutReason::Silence, 0.95f}, 0.9f};
        const QString key = job.key();
        queue.enqueue(job);
        const auto attempts = [&] { return queue.orderedRecords().front().attempts; };
        // An attempt is counted when the run starts, while the status stays Pending until it ends,
        // so the count is what shows that work has begun.
        QTRY_COMPARE(attempts(), int64_t(1));
        QTest::qWait(300); // into the Whisper run
        QCOMPARE(queue.orderedRecords().front().status, Status_::Pending);
        queue.setPaused(true);
        // Pausing aborts the run and gives the attempt back, from 1 to 0, so pauses do not use up
        // a segment's attempts.
        QTRY_COMPARE_WITH_TIMEOUT(attempts(), int64_t(0), 20000);
        QCOMPARE(queue.orderedRecords().front().status, Status_::Pending);
        queue.setPaused(false);
        queue.finishInput();
        QCoro::waitFor(queue.drain());
        // Copied by value, to be compared with the record the second queue reads back.
        const MeetingSegmentRecord done = queue.orderedRecords().front();
        QVERIFY(done.status == Status_::Done || done.status == Status_::Dropped);
        QCOMPARE(done.attempts, int64_t(1));
        // The engine outlived the pause, so the second run was SlowFirstEngine's bounded call and
        // the model was loaded once.
        QCOMPARE(*made, 1);
        QCoro::waitFor(queue.close());

        // A queue killed and made again resumes from the file without redoing the finished segment.
        auto remade = std::make_shared<int>(0);
        // Uses the same folder, so it finds the state left by the first queue, which has been
        // closed by now.
        MeetingTranscriptionQueue restored(dir.path(), whisperFactory(quick(), remade), {QStringLiteral("en")});
        QCoro::waitFor(restored.restore(false));
        restored.finishInput();
        QCoro::waitFor(restored.drain());
        // With nothing left to transcribe, the factory is never called and no model is loaded.
        QCOMPARE(*remade, 0);
        QCOMPARE(restored.orderedRecords().size(), size_t(1));
        QCOMPARE(restored.orderedRecords().front(), done);
        QCoro::waitFor(restored.close());
    }
};

// Provides a QCoreApplication, whose event loop the QTRY macros and QCoro::waitFor need, without
// requiring a display.
QTEST_GUILESS_MAIN(tst_MeetingLiveTranscription)
#include "tst_MeetingLiveTranscription.moc"
