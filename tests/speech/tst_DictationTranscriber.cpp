// The chunked dictation transcriber and its handle: against a scripted engine and in-memory
// audio for the rules, and on a WAV file another thread is still writing (jfk.wav in real time)
// with the real Silero detector and a generated Whisper model.

#include "speech/DictationTranscriberHandle.h"

#include "SpeechTestSupport.h"

#include "audio/PCM16WAVFile.h"
#include "speech/SileroStreamingVAD.h"
#include "speech/VoiceActivityGate.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

using namespace qh;

namespace {

// A recording that grows by half a second each time its length is asked for.
class MemorySource final : public DictationAudioSource {
public:
    explicit MemorySource(std::vector<float> samples) : m_samples(std::move(samples)) {}
    Result<int64_t> sampleCount() const override
    {
        std::lock_guard lock(m_mutex);
        m_visible = std::min<int64_t>({int64_t(m_samples.size()), m_visible + 8000, m_recorded});
        return m_visible;
    }
    // The recorder has written this many samples so far (all of them unless told).
    void recordUpTo(int64_t samples)
    {
        std::lock_guard lock(m_mutex);
        m_recorded = samples;
    }
    Result<std::vector<float>> samples(const SampleRange &r) const override
    {
        std::lock_guard lock(m_mutex);
        if (r.lower < 0 || r.upper > int64_t(m_samples.size()) || r.lower > r.upper)
            return Error{QStringLiteral("audio_read"), {}, {}};
        return std::vector<float>(m_samples.begin() + r.lower, m_samples.begin() + r.upper);
    }
    void overwrite(int64_t at, float value)
    {
        std::lock_guard lock(m_mutex);
        m_samples[size_t(at)] = value;
    }

private:
    mutable std::mutex m_mutex;
    mutable int64_t m_visible = 0;
    int64_t m_recorded = std::numeric_limits<int64_t>::max();
    std::vector<float> m_samples;
};

class FakeContext final : public WhisperContextServing {
public:
    LanguageProbabilities map;
    int detections = 0;
    // Set: a detection waits for it, as a long encoder pass would.
    std::shared_ptr<QPromise<void>> hold;
    // On: each detection waits for a promise of its own in `held`, until the test finishes it.
    bool holdEach = false;
    QList<std::shared_ptr<QPromise<void>>> held;

    ~FakeContext() override
    {
        if (hold)
            hold->finish();
        for (const auto &promise : held)
            promise->finish();
    }
    QCoro::Task<WhisperRun> run(SampleBuffer, std::optional<QString>, std::optional<WhisperDecodingOptions>,
                                WhisperAbortFlagPtr) override
    {
        co_return WhisperRun::failed();
    }
    QCoro::Task<std::optional<LanguageProbabilities>> detectLanguage(SampleBuffer) override
    {
        ++detections;
        const LanguageProbabilities result = map;
        if (hold) {
            QFuture<void> waiting = hold->future();
            co_await waiting;
        }
        if (holdEach) {
            held.append(std::make_shared<QPromise<void>>());
            held.last()->start();
            QFuture<void> waiting = held.last()->future();
            co_await waiting;
        }
        co_return result;
    }
    QCoro::Task<void> releaseModel() override { co_return; }
};

// Each chunk run yields one word " w<n>" spanning the window.
class ScriptedEngine final : public DictationASREngine {
public:
    WhisperRun::Status status = WhisperRun::Status::Succeeded;
    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
    QList<std::optional<QString>> languages;
    QList<bool> hearing; // of each run, whether it was asked to hear its languages
    LanguageProbabilities heard = {{QStringLiteral("fr"), 0.1f}, {QStringLiteral("es"), 0.85f},
                                   {QStringLiteral("de"), 0.02f}, {QStringLiteral("it"), 0.03f}};

    int recordingRuns = 0; // whole-recording runs (drafts), apart from the chunks' above
    // Called as chunk run n (from 1) begins, before it looks at its abort flag.
    std::function<void(int)> duringRun;

    QCoro::Task<WhisperRun> transcribeRecording(SampleBuffer, std::optional<QString> language, WhisperAbortFlagPtr flag,
                                                bool) override
    {
        ++recordingRuns;
        if (flag && flag->isAborted())
            co_return WhisperRun::aborted();
        WhisperRun run;
        run.status = WhisperRun::Status::Succeeded;
        run.languageCode = language;
        co_return run;
    }

    QCoro::Task<WhisperRun> transcribeSamples(SampleBuffer samples, std::optional<QString> language,
                                              WhisperAbortFlagPtr flag, bool hearsLanguages) override
    {
        languages.append(language);
        hearing.append(hearsLanguages);
        if (duringRun)
            duringRun(int(languages.size()));
        if (flag && flag->isAborted())
            co_return WhisperRun::aborted();
        if (status != WhisperRun::Status::Succeeded)
            co_return status == WhisperRun::Status::Aborted ? WhisperRun::aborted() : WhisperRun::failed();
        WhisperRun run;
        run.status = WhisperRun::Status::Succeeded;
        WhisperTextSegment s;
        const double seconds = double(samples->size()) / 16000;
        const QByteArray word = " w" + QByteArray::number(languages.size());
        s.tokens = {WhisperTimedToken{word, seconds - 0.5, seconds - 0.1, 0.8f, 0}};
        s.text = QString::fromUtf8(word);
        run.segments = {s};
        run.languageCode = language;
        if (hearsLanguages)
            run.heardLanguages = heard;
        co_return run;
    }
    WhisperContextPtr whisperContext() const override { return context; }
};

// Words as bursts of tone, one word each, told apart by their loudness: an engine whose text
// follows the audio it is given, as a recogniser's does. Pauses are silence.
struct Word {
    int word = 0; // 0: a pause
    double seconds = 0;
};
using Spoken = QList<Word>;

float loudnessOf(int word)
{
    return 0.1f + 0.04f * float(word);
}

std::vector<float> spoken(const Spoken &words)
{
    std::vector<float> out;
    for (const Word &w : words) {
        const auto n = size_t(w.seconds * 16000);
        for (size_t i = 0; i < n; ++i)
            out.push_back(w.word ? loudnessOf(w.word) * float(std::sin(double(out.size()) * 0.2)) : 0.0f);
    }
    return out;
}

class WordEngine final : public DictationASREngine {
public:
    int runs = 0;
    // Set: each whole-recording run waits for it, as a long encoder pass would.
    std::shared_ptr<QPromise<void>> hold;
    QList<WhisperAbortFlagPtr> flags; // of the whole-recording runs

    // The words heard in `samples`: one token per burst, timed from the samples' start.
    static WhisperRun hear(const std::vector<float> &samples, const std::optional<QString> &language)
    {
        WhisperRun run;
        run.status = WhisperRun::Status::Succeeded;
        run.languageCode = language;
        WhisperTextSegment segment;
        size_t at = 0;
        while (at < samples.size()) {
            if (samples[at] == 0.0f) {
                ++at;
                continue;
            }
            const size_t start = at;
            float peak = 0;
            while (at < samples.size() && !(samples[at] == 0.0f && (at + 32 >= samples.size() || samples[at + 32] == 0.0f)))
                peak = std::max(peak, std::abs(samples[at++]));
            const int word = int(std::lround((peak - 0.1f) / 0.04f));
            const QByteArray text = " word" + QByteArray(1, char('a' + word - 1));
            segment.tokens.push_back(WhisperTimedToken{text, double(start) / 16000, double(at) / 16000, 0.9f, 0});
            segment.text += QString::fromUtf8(text);
        }
        if (!segment.tokens.empty())
            run.segments = {segment};
        return run;
    }

    QCoro::Task<WhisperRun> transcribeRecording(SampleBuffer samples, std::optional<QString> language, WhisperAbortFlagPtr flag,
                                                bool) override
    {
        ++runs;
        flags.append(flag);
        if (hold) {
            QFuture<void> waiting = hold->future();
            co_await waiting;
        }
        if (flag && flag->isAborted())
            co_return WhisperRun::aborted();
        co_return hear(*samples, language);
    }
    QCoro::Task<WhisperRun> transcribeSamples(SampleBuffer samples, std::optional<QString> language, WhisperAbortFlagPtr flag,
                                              bool) override
    {
        ++runs;
        if (flag && flag->isAborted())
            co_return WhisperRun::aborted();
        co_return hear(*samples, language);
    }
    WhisperContextPtr whisperContext() const override { return nullptr; }
};

class CountingActivity final : public SystemActivity {
public:
    std::shared_ptr<int> released = std::make_shared<int>(0);
    int begun = 0;
    std::shared_ptr<void> begin(const QString &) override
    {
        ++begun;
        auto counter = released;
        return std::shared_ptr<void>(new int(0), [counter](void *p) {
            ++*counter;
            delete static_cast<int *>(p);
        });
    }
};

// Speech as a tone (true), pauses as silence, each so many seconds.
using Parts = QList<QPair<bool, double>>;

std::vector<float> audio(const Parts &parts)
{
    std::vector<float> out;
    for (const auto &[speech, seconds] : parts) {
        const auto n = size_t(seconds * 16000);
        for (size_t i = 0; i < n; ++i)
            out.push_back(speech ? 0.3f * float(std::sin(double(out.size()) * 0.2)) : 0.0f);
    }
    return out;
}

DictationTranscriber::MakeVAD energyVAD()
{
    return [] { return std::make_unique<EnergyStreamingVAD>(); };
}

DictationTranscriber::Setup setupFor(DictationLanguagePlan plan, ChunkingPolicy policy = {})
{
    DictationTranscriber::Setup s;
    s.operationID = QUuid::createUuid();
    s.language = std::move(plan);
    s.chunking = policy;
    s.pollInterval = std::chrono::milliseconds(5);
    return s;
}

DictationLanguagePlan fixedEnglish()
{
    return DictationLanguagePlan::make(true, {}, {}, false);
}

} // namespace

class DictationTranscriberTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fallbackReasons_data();
    void fallbackReasons();
    void chunksAndTail();
    void changedAudioIsSetAside_data();
    void changedAudioIsSetAside();
    void shortDictationIsWholeRecording();
    void earlyDetectionLocksTheLanguage();
    void slowEarlyPassesAreNotQueuedAgain();
    void cancelBeforeAChunkRun();
    void cancelDuringTheTail();
    void handleFinishesOnceAndEndsTheActivityOnce();
    void handleEndsTheActivityWhenFinishingFails();
    void streamsAGrowingFile();
    void wholeRecordingIsReadyAtTheEnd_data();
    void wholeRecordingIsReadyAtTheEnd();
    void foreignCheckHasNoPassOfItsOwn_data();
    void foreignCheckHasNoPassOfItsOwn();
    void draftsStandForTheRelease_data();
    void draftsStandForTheRelease();
    void aDraftedTailStandsOnlyForTheSamplesItWasMadeOf();
    void draftsGiveWayAtACancelOrMoreSpeech_data();
    void draftsGiveWayAtACancelOrMoreSpeech();

private:
    QTemporaryDir m_dir;
};

void DictationTranscriberTest::initTestCase()
{
    test::quietEngineLogs();
    QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.speech.info=false"));
}

void DictationTranscriberTest::fallbackReasons_data()
{
    QTest::addColumn<QString>("reason");
    QTest::newRow("vad") << QStringLiteral("vad_unavailable");
    QTest::newRow("read") << QStringLiteral("audio_read");
    QTest::newRow("model") << QStringLiteral("model_unavailable");
    QTest::newRow("pass") << QStringLiteral("pass_failed");
    QTest::newRow("aborted run") << QStringLiteral("aborted");
}

void DictationTranscriberTest::fallbackReasons()
{
    QFETCH(QString, reason);
    ScriptedEngine engine;
    const auto samples = audio({{true, 13}, {false, 1}, {true, 3}});
    std::shared_ptr<DictationAudioSource> source = std::make_shared<MemorySource>(samples);
    DictationTranscriber::MakeVAD vad = energyVAD();
    std::optional<QFuture<bool>> modelReady;
    if (reason == QLatin1String("vad_unavailable"))
        vad = [] { return std::unique_ptr<StreamingVAD>(); };
    if (reason == QLatin1String("audio_read"))
        source = std::make_shared<GrowingWAVSource>(m_dir.filePath(QStringLiteral("missing.wav")));
    if (reason == QLatin1String("model_unavailable"))
        modelReady = QtFuture::makeReadyFuture(false);
    if (reason == QLatin1String("pass_failed"))
        engine.status = WhisperRun::Status::Failed;
    if (reason == QLatin1String("aborted"))
        engine.status = WhisperRun::Status::Aborted;

    auto t = DictationTranscriber::create(setupFor(fixedEnglish()), &engine, source, vad, modelReady,
                                          std::make_shared<DictationAbort>());
    t->start();
    QTRY_VERIFY(t->failure().has_value() || t->readSamples() > 16000 * 15);
    QTRY_COMPARE(t->failure(), std::optional<QString>(reason));
    const auto result = test::wait(t->finish(int64_t(samples.size())));
    QVERIFY(result.ok());
    QCOMPARE(result.value().kind, DictationTranscriberResult::Kind::WholeRecording);
    QCOMPARE(result.value().report.fallbackReason, std::optional<QString>(reason));
    QCOMPARE(result.value().report.finish, DictationTranscriberReport::Finish::Whole);
    if (reason == QLatin1String("vad_unavailable"))
        QVERIFY(!result.value().report.speech.has_value());
}

void DictationTranscriberTest::chunksAndTail()
{
    ScriptedEngine engine;
    const auto samples = audio({{true, 13}, {false, 1}, {true, 3}, {false, 0.2}});
    auto t = DictationTranscriber::create(setupFor(fixedEnglish()), &engine, std::make_shared<MemorySource>(samples),
                                          energyVAD(), std::nullopt, std::make_shared<DictationAbort>());
    t->start();
    QTRY_COMPARE(t->transcript().chunks.size(), size_t(1)); // cut at the pause while "recording"
    const auto result = test::wait(t->finish(int64_t(samples.size())));
    QVERIFY(result.ok());
    const auto &r = result.value();
    QCOMPARE(r.kind, DictationTranscriberResult::Kind::Chunked);
    QCOMPARE(r.report.finish, DictationTranscriberReport::Finish::Tail);
    QCOMPARE(r.report.chunks, 2);
    QCOMPARE(r.report.passes, 2);
    QVERIFY(r.report.committedSeconds > 13 && r.report.committedSeconds < 14);
    QVERIFY(r.report.tailSeconds > 3);
    QCOMPARE(r.transcription.text, QStringLiteral("w1 w2"));
    QCOMPARE(r.outcome.source, LanguageSource::Selection);
    QCOMPARE(r.outcome.code, std::optional<QString>(QStringLiteral("en")));
    QVERIFY(r.report.speech.has_value());
    QVERIFY(r.transcription.audioQuality.has_value());
    QCOMPARE(engine.languages, (QList<std::optional<QString>>{QStringLiteral("en"), QStringLiteral("en")}));
}

void DictationTranscriberTest::changedAudioIsSetAside_data()
{
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<int64_t>("endBeforeWindow"); // samples the final count falls short of the chunk's window
    QTest::newRow("a sample rewritten inside the chunk") << true << int64_t(0);
    QTest::newRow("the recording ends before the chunk's window") << false << int64_t(16000);
}

// The chunks stand for the audio only while the finished file still holds what they were made of.
void DictationTranscriberTest::changedAudioIsSetAside()
{
    QFETCH(bool, rewritten);
    QFETCH(int64_t, endBeforeWindow);
    ScriptedEngine engine;
    const auto samples = audio({{true, 13}, {false, 1}, {true, 3}});
    auto source = std::make_shared<MemorySource>(samples);
    auto t = DictationTranscriber::create(setupFor(fixedEnglish()), &engine, source, energyVAD(), std::nullopt,
                                          std::make_shared<DictationAbort>());
    t->start();
    QTRY_COMPARE(t->transcript().chunks.size(), size_t(1));
    if (rewritten)
        source->overwrite(1000, 0.9f);
    const int64_t end = endBeforeWindow ? t->transcript().chunks.front().window.upper - endBeforeWindow : int64_t(samples.size());
    const auto result = test::wait(t->finish(end));
    QVERIFY(result.ok());
    QCOMPARE(result.value().kind, DictationTranscriberResult::Kind::WholeRecording);
    QCOMPARE(result.value().report.fallbackReason, std::optional<QString>(QStringLiteral("audio_changed")));
}

void DictationTranscriberTest::shortDictationIsWholeRecording()
{
    ScriptedEngine engine;
    const auto samples = audio({{true, 6}});
    auto t = DictationTranscriber::create(setupFor(fixedEnglish()), &engine, std::make_shared<MemorySource>(samples),
                                          energyVAD(), std::nullopt, std::make_shared<DictationAbort>());
    t->start();
    const auto result = test::wait(t->finish(int64_t(samples.size())));
    QCOMPARE(result.value().kind, DictationTranscriberResult::Kind::WholeRecording);
    QVERIFY(!result.value().report.fallbackReason);
    QCOMPARE(result.value().language.hint, std::optional<QString>(QStringLiteral("en")));
    QVERIFY(engine.languages.isEmpty());
}

void DictationTranscriberTest::earlyDetectionLocksTheLanguage()
{
    ScriptedEngine engine;
    engine.context->map = {{QStringLiteral("de"), 0.93f}, {QStringLiteral("en"), 0.07f}, {QStringLiteral("fr"), 0.5f}};
    const auto plan = DictationLanguagePlan::make(false, {QStringLiteral("de"), QStringLiteral("en")}, {}, false);
    const auto samples = audio({{true, 13}, {false, 1}, {true, 2}});
    auto t = DictationTranscriber::create(setupFor(plan), &engine, std::make_shared<MemorySource>(samples), energyVAD(),
                                          std::nullopt, std::make_shared<DictationAbort>());
    t->start();
    QTRY_VERIFY(t->isLanguageLocked());
    QCOMPARE(t->language().source, LanguageSource::EarlyDetection);
    QCOMPARE(t->language().hint, std::optional<QString>(QStringLiteral("de")));
    QTRY_COMPARE(t->transcript().chunks.size(), size_t(1));
    const auto result = test::wait(t->finish(int64_t(samples.size())));
    QVERIFY2(!result.value().report.fallbackReason, qPrintable(result.value().report.fallbackReason.value_or(QString())));
    QCOMPARE(result.value().kind, DictationTranscriberResult::Kind::Chunked);
    QCOMPARE(result.value().outcome.source, LanguageSource::EarlyDetection);
    QVERIFY(result.value().report.languagePasses >= 1);
    QVERIFY(engine.languages.contains(std::optional<QString>(QStringLiteral("de"))));
}

// Early passes that outlast the poll interval, as they do at one thread on a busy machine: the
// polls while one is under way do not queue another, so an uncertain language gets its two
// passes and no third, which the release would then wait for.
void DictationTranscriberTest::slowEarlyPassesAreNotQueuedAgain()
{
    ScriptedEngine engine;
    engine.context->map = {{QStringLiteral("de"), 0.6f}, {QStringLiteral("en"), 0.4f}};
    engine.context->holdEach = true;
    const auto plan = DictationLanguagePlan::make(false, {QStringLiteral("de"), QStringLiteral("en")}, {}, false);
    const auto samples = audio({{true, 22}});
    auto source = std::make_shared<MemorySource>(samples);
    source->recordUpTo(4 * 16000);
    auto t = DictationTranscriber::create(setupFor(plan), &engine, source, energyVAD(), std::nullopt,
                                          std::make_shared<DictationAbort>());
    t->start();
    QTRY_COMPARE(engine.context->held.size(), 1); // the first pass, after 2 s of speech
    source->recordUpTo(9 * 16000);                // polls go by while it runs
    QTRY_VERIFY(t->readSamples() >= 9 * 16000 - 8000);
    engine.context->held.last()->finish();
    source->recordUpTo(12 * 16000);
    QTRY_COMPARE(engine.context->held.size(), 2); // the second, once 5 s were heard
    source->recordUpTo(16 * 16000);
    QTRY_VERIFY(t->readSamples() >= 16 * 16000 - 8000);
    engine.context->held.last()->finish();
    source->recordUpTo(22 * 16000); // the user goes on speaking after the second
    QTRY_VERIFY(t->readSamples() >= 22 * 16000 - 8000);
    const qsizetype passes = engine.context->held.size();
    engine.context->holdEach = false;
    for (const auto &promise : engine.context->held)
        promise->finish();
    const auto result = test::wait(t->finish(int64_t(samples.size())));
    QVERIFY(result.ok());
    QCOMPARE(passes, 2);
    QCOMPARE(engine.context->detections, 2);
    QCOMPARE(result.value().report.languagePasses, 2);
    QVERIFY(!t->isLanguageLocked());
}

void DictationTranscriberTest::cancelBeforeAChunkRun()
{
    ScriptedEngine engine;
    const auto samples = audio({{true, 13}, {false, 1}, {true, 3}});
    auto abort = std::make_shared<DictationAbort>();
    auto t = DictationTranscriber::create(setupFor(fixedEnglish()), &engine, std::make_shared<MemorySource>(samples),
                                          energyVAD(), std::nullopt, abort);
    abort->abort();
    t->start();
    const auto result = test::wait(t->finish(int64_t(samples.size())));
    QVERIFY(!result.ok());
    QCOMPARE(result.error().kind, LocalTranscriptionError::Kind::TranscriptionAborted);
    QVERIFY(!t->failure());
    // A flag attached after the abort is set at once.
    auto flag = std::make_shared<WhisperAbortFlag>();
    abort->attach(flag);
    QVERIFY(flag->isAborted());
}

// Chunks before the release are no reason to deliver anything: the dictation was cancelled.
void DictationTranscriberTest::cancelDuringTheTail()
{
    ScriptedEngine engine;
    const auto samples = audio({{true, 13}, {false, 1}, {true, 3}, {false, 0.2}});
    auto abort = std::make_shared<DictationAbort>();
    engine.duringRun = [abort](int run) {
        if (run == 2) // the tail, after the chunk cut while recording
            abort->abort();
    };
    auto t = DictationTranscriber::create(setupFor(fixedEnglish()), &engine, std::make_shared<MemorySource>(samples),
                                          energyVAD(), std::nullopt, abort);
    t->start();
    QTRY_COMPARE(t->transcript().chunks.size(), size_t(1));
    const auto result = test::wait(t->finish(int64_t(samples.size())));
    QCOMPARE(engine.languages.size(), 2);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().kind, LocalTranscriptionError::Kind::TranscriptionAborted);
}

void DictationTranscriberTest::handleFinishesOnceAndEndsTheActivityOnce()
{
    ScriptedEngine engine;
    CountingActivity activity;
    const auto samples = audio({{true, 13}, {false, 1}, {true, 3}});
    DictationTranscriberHandle handle(setupFor(fixedEnglish()), &engine, std::make_shared<MemorySource>(samples),
                                      energyVAD(), std::nullopt, &activity);
    QCOMPARE(activity.begun, 1);
    QVERIFY(handle.holdsActivity());
    handle.beginFinishing(int64_t(samples.size()));
    handle.beginFinishing(16000); // ignored: finishing already started with the full count
    const auto result = test::wait(handle.result(16000));
    QVERIFY(result.ok());
    QVERIFY(result.value().report.speech->lastSpeechEnd.value() > 16.0);
    QCOMPARE(*activity.released, 1);
    handle.cancel();
    QCOMPARE(*activity.released, 1);
}

// A dictation whose transcription ends in an error must not keep the machine awake: the
// activity goes with the result, whatever it is.
void DictationTranscriberTest::handleEndsTheActivityWhenFinishingFails()
{
    ScriptedEngine engine;
    CountingActivity activity;
    const auto samples = audio({{true, 13}, {false, 1}, {true, 3}});
    DictationTranscriberHandle handle(setupFor(fixedEnglish()), &engine, std::make_shared<MemorySource>(samples),
                                      energyVAD(), std::nullopt, &activity);
    QTRY_COMPARE(handle.transcriber()->transcript().chunks.size(), size_t(1));
    handle.transcriber()->cancel(); // the dictation's abort, set from outside the handle
    const auto result = test::wait(handle.result(int64_t(samples.size())));
    QVERIFY(!result.ok());
    QCOMPARE(result.error().kind, LocalTranscriptionError::Kind::TranscriptionAborted);
    QVERIFY(!handle.holdsActivity());
    QCOMPARE(*activity.released, 1);
}

void DictationTranscriberTest::streamsAGrowingFile()
{
    const QString model = m_dir.filePath(QStringLiteral("whisper-test.bin"));
    QVERIFY(test::writeTestWhisperModel(model));
    auto jfk = PCM16WAVFile::readSamples(test::sharedPath("audio/jfk.wav"), 0, 176000);
    QVERIFY(jfk.ok());
    const std::vector<float> speech = jfk.value();

    LocalTranscriptionService service(test::quickOptions(), nullptr);
    QVERIFY(test::wait(service.loadModel(TranscriptionModel{QStringLiteral("t"), QStringLiteral("T"), model}, {})).ok());

    // The recorder: a header whose sizes are never filled in, then 100 ms of samples at a time.
    const QString path = m_dir.filePath(QStringLiteral("growing.wav"));
    QVERIFY(test::writeFile(path, test::wavBytes({}, 0u)));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        QFile file(path);
        if (!file.open(QIODevice::Append))
            return;
        for (size_t at = 0; at < speech.size(); at += 1600) {
            QByteArray block;
            for (size_t i = at; i < std::min(speech.size(), at + 1600); ++i) {
                const auto s = qint16(std::lround(std::clamp(speech[i], -1.0f, 1.0f) * 32767));
                block.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
            }
            file.write(block);
            file.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        written = true;
    });

    ChunkingPolicy policy;
    policy.minimumChunk = 2.0;
    policy.commitPause = 0.3;
    const QString silero = test::sharedPath("models/ggml-silero-v6.2.0.bin");
    auto setup = setupFor(fixedEnglish(), policy);
    setup.pollInterval = std::chrono::milliseconds(100);
    DictationTranscriberHandle handle(setup, &service, std::make_shared<GrowingWAVSource>(path),
                                      [silero] { return makeStreamingVAD(silero, 4); }, std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(written.load(), 30000);
    writer.join();
    QVERIFY2(!handle.transcriber()->transcript().chunks.empty(), "no chunk was committed while recording");
    QVERIFY(!handle.transcriber()->failure());

    const auto result = test::wait(handle.result(int64_t(speech.size())));
    QVERIFY(result.ok());
    const auto &r = result.value();
    QCOMPARE(r.kind, DictationTranscriberResult::Kind::Chunked);
    QVERIFY(r.report.chunks >= 1);
    QVERIFY(r.report.committedSeconds > 2);
    QVERIFY(r.report.computeMsWhileRecording > 0);
    QVERIFY(!r.transcription.text.isEmpty());
    QVERIFY(r.report.speech->speechSeconds > 5);
}

void DictationTranscriberTest::wholeRecordingIsReadyAtTheEnd_data()
{
    auto jfk = PCM16WAVFile::readSamples(test::sharedPath("audio/jfk.wav"), 0, 176000);
    QVERIFY(jfk.ok());
    const std::vector<float> speech = jfk.value();
    std::vector<float> late(32000, 0.0f);
    late.insert(late.end(), speech.begin(), speech.begin() + 48000);
    QTest::addColumn<std::vector<float>>("samples");
    QTest::addColumn<bool>("containsSpeech");
    QTest::newRow("speech") << speech << true;
    QTest::newRow("silence") << std::vector<float>(32000, 0.0f) << false;
    QTest::newRow("speech after a pause") << late << true;
    QTest::newRow("under one frame") << std::vector<float>(300, 0.0f) << false;
}

// Without chunks, the release hands over the samples read while recording, their quality and
// the gate's decision from the frames analysed meanwhile: the same decision the gate takes over
// the whole recording.
void DictationTranscriberTest::wholeRecordingIsReadyAtTheEnd()
{
    QFETCH(std::vector<float>, samples);
    QFETCH(bool, containsSpeech);
    const QString silero = test::sharedPath("models/ggml-silero-v6.2.0.bin");
    ScriptedEngine engine;
    ChunkingPolicy never;
    never.minimumChunk = 0;
    auto t = DictationTranscriber::create(setupFor(fixedEnglish(), never), &engine, std::make_shared<MemorySource>(samples),
                                          [silero] { return makeStreamingVAD(silero, 4); }, std::nullopt,
                                          std::make_shared<DictationAbort>());
    t->start();
    const auto result = test::wait(t->finish(int64_t(samples.size())));
    QVERIFY(result.ok());
    QCOMPARE(result.value().kind, DictationTranscriberResult::Kind::WholeRecording);
    const std::optional<PreparedRecording> &prepared = result.value().prepared;
    QVERIFY(prepared && prepared->samples);
    QVERIFY(*prepared->samples == samples);
    QCOMPARE(prepared->quality, AudioQualityMetrics::measure(samples, 16000.0));

    WhisperVoiceActivityGate gate(silero);
    const std::optional<bool> whole = test::wait(gate.containsSpeech(makeSampleBuffer(samples)));
    QCOMPARE(whole, std::optional<bool>(containsSpeech));
    QCOMPARE(prepared->containsSpeech, whole);
}

void DictationTranscriberTest::foreignCheckHasNoPassOfItsOwn_data()
{
    QTest::addColumn<bool>("englishOnly");
    QTest::addColumn<bool>("checkDue");
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("leftToTheWholeRecording");
    const Parts shortDictation{{true, 6}};
    const Parts longDictation{{true, 13}, {false, 1}, {true, 3}};
    QTest::newRow("short: the whole recording's pass checks") << false << true << shortDictation << false << true;
    QTest::newRow("long: the first chunk's pass heard it") << false << true << longDictation << true << false;
    QTest::newRow("under 3 s: no check") << false << true << Parts{{true, 2}} << false << false;
    QTest::newRow("checked lately") << false << false << shortDictation << false << false;
    QTest::newRow("English-only model") << true << true << longDictation << true << false;
}

// The order that held the release for a whole encoder pass: a check running when the key came
// up. The check now rides on a pass that runs anyway, so no detection ever runs (and the
// context's, which never ends here, would hold the release for good).
void DictationTranscriberTest::foreignCheckHasNoPassOfItsOwn()
{
    QFETCH(bool, englishOnly);
    QFETCH(bool, checkDue);
    QFETCH(Parts, parts);
    QFETCH(bool, chunked);
    QFETCH(bool, leftToTheWholeRecording);
    ScriptedEngine engine;
    engine.context->hold = std::make_shared<QPromise<void>>();
    engine.context->hold->start();
    const auto plan = DictationLanguagePlan::make(englishOnly, {QStringLiteral("fr")}, {}, checkDue);
    const auto samples = audio(parts);
    auto t = DictationTranscriber::create(setupFor(plan), &engine, std::make_shared<MemorySource>(samples), energyVAD(),
                                          std::nullopt, std::make_shared<DictationAbort>());
    t->start();
    QTRY_VERIFY(t->readSamples() >= int64_t(samples.size()) - 8000); // recorded to the end, all of it seen
    auto finishing = test::start(t->finish(int64_t(samples.size())));
    QVERIFY2(processEventsUntil([&] { return finishing->has_value(); }, 10000), "the release waited for a language check");
    const auto &result = **finishing;
    QVERIFY(result.ok());
    const DictationTranscriberResult &r = result.value();
    QCOMPARE(engine.context->detections, 0);
    QCOMPARE(r.report.languagePasses, 0);
    QCOMPARE(r.kind, chunked ? DictationTranscriberResult::Kind::Chunked : DictationTranscriberResult::Kind::WholeRecording);
    QCOMPARE(r.foreignCheckDue, leftToTheWholeRecording);
    const bool heardOnTheFirstChunk = chunked && checkDue && !englishOnly;
    QCOMPARE(engine.hearing.value(0, false), heardOnTheFirstChunk);
    QVERIFY(!engine.hearing.mid(1).contains(true)); // the tail, and any later chunk, not again
    if (heardOnTheFirstChunk) {
        const LanguageProbabilities top3{{QStringLiteral("es"), 0.85f}, {QStringLiteral("fr"), 0.1f}, {QStringLiteral("it"), 0.03f}};
        QCOMPARE(r.outcome.foreignCheck, std::optional<LanguageProbabilities>(top3));
    } else {
        QVERIFY(!r.outcome.foreignCheck && !r.language.foreignCheck);
    }
}

void DictationTranscriberTest::draftsStandForTheRelease_data()
{
    QTest::addColumn<Spoken>("words");
    QTest::addColumn<bool>("drafted");
    QTest::addColumn<bool>("chunked");
    const Spoken shortDictation{{1, 1.5}, {0, 0.6}, {2, 1.2}, {0, 0.15}, {3, 1.5}};
    // Over 12 s before its first long pause: a chunk is cut there, the rest is the tail.
    const Spoken longDictation{{1, 4}, {0, 0.3}, {2, 4}, {0, 0.3}, {3, 5}, {0, 1}, {4, 1.5}, {0, 0.3}, {5, 1.5}};
    QTest::newRow("short, ended before the release") << (shortDictation + Spoken{{0, 0.8}}) << true << false;
    QTest::newRow("short, speech up to the release") << shortDictation << false << false;
    QTest::newRow("long, ended before the release") << (longDictation + Spoken{{0, 0.8}}) << true << true;
    QTest::newRow("long, speech up to the release") << longDictation << false << true;
}

// While the key is held, each stretch of speech the detector closes gets the pass the release
// would make: when nothing was said after the last one, the release takes its words and makes no
// pass of its own; the words are those of the whole recording, none lost or doubled where a chunk
// or a stretch ends. Otherwise the release makes its own pass as before.
void DictationTranscriberTest::draftsStandForTheRelease()
{
    QFETCH(Spoken, words);
    QFETCH(bool, drafted);
    QFETCH(bool, chunked);
    WordEngine engine;
    const std::vector<float> samples = spoken(words);
    const int64_t n = int64_t(samples.size());
    auto t = DictationTranscriber::create(setupFor(fixedEnglish()), &engine, std::make_shared<MemorySource>(samples),
                                          energyVAD(), std::nullopt, std::make_shared<DictationAbort>());
    t->start();
    QTRY_VERIFY(t->readSamples() >= n - 8000);
    // The last stretch closed while the key was held (what follows is silence) has had its draft.
    const int64_t lastSpeech = int64_t(spoken(words.mid(0, words.size() - (drafted ? 1 : 0))).size());
    if (drafted)
        QTRY_VERIFY(t->draftStretch() && t->draftStretch()->upper >= lastSpeech);
    QTRY_COMPARE(t->transcript().chunks.size(), size_t(chunked ? 1 : 0));
    const int runsBeforeTheRelease = engine.runs;
    const auto result = test::wait(t->finish(n));
    QVERIFY(result.ok());
    const DictationTranscriberResult &r = result.value();
    QCOMPARE(r.report.draftUsed, drafted);
    if (!chunked && !drafted) {
        // Handed back whole: the controller transcribes it.
        QCOMPARE(r.kind, DictationTranscriberResult::Kind::WholeRecording);
        QVERIFY(r.prepared && *r.prepared->samples == samples);
        QCOMPARE(engine.runs, runsBeforeTheRelease);
        return;
    }
    QCOMPARE(r.kind, DictationTranscriberResult::Kind::Chunked);
    QCOMPARE(r.report.finish, drafted && !chunked ? DictationTranscriberReport::Finish::Draft : DictationTranscriberReport::Finish::Tail);
    QCOMPARE(engine.runs, runsBeforeTheRelease + (drafted ? 0 : 1));
    QVERIFY(r.report.draftPasses >= 1);
    // The whole recording's words, in one run over all of it.
    const ASRTranscription whole = recordingTranscription(WordEngine::hear(samples, QStringLiteral("en")), std::nullopt, std::nullopt);
    QCOMPARE(r.transcription.text, whole.text);
    QCOMPARE(r.transcription.audioQuality, AudioQualityMetrics::measure(samples, 16000.0));
    QCOMPARE(r.outcome.code, std::optional<QString>(QStringLiteral("en")));
}

// A tail drafted while the key was held is the file's only while the file holds what the draft
// heard: a sample changed in it since sets the chunks aside, as a changed chunk does.
void DictationTranscriberTest::aDraftedTailStandsOnlyForTheSamplesItWasMadeOf()
{
    WordEngine engine;
    const Spoken words{{1, 4}, {0, 0.3}, {2, 4}, {0, 0.3}, {3, 5}, {0, 1}, {4, 1.5}, {0, 0.3}, {5, 1.5}, {0, 0.8}};
    const std::vector<float> samples = spoken(words);
    const int64_t n = int64_t(samples.size());
    auto source = std::make_shared<MemorySource>(samples);
    auto t = DictationTranscriber::create(setupFor(fixedEnglish()), &engine, source, energyVAD(), std::nullopt,
                                          std::make_shared<DictationAbort>());
    t->start();
    QTRY_VERIFY(t->readSamples() >= n - 8000);
    const int64_t lastSpeech = int64_t(spoken(words.mid(0, words.size() - 1)).size());
    QTRY_VERIFY(t->draftStretch() && t->draftStretch()->upper >= lastSpeech);
    QTRY_COMPARE(t->transcript().chunks.size(), size_t(1));
    QVERIFY(t->draftStretch()->lower >= t->transcript().chunks.front().window.upper);
    source->overwrite(t->draftStretch()->upper - 100, 0.9f);
    const auto result = test::wait(t->finish(n));
    QVERIFY(result.ok());
    QCOMPARE(result.value().kind, DictationTranscriberResult::Kind::WholeRecording);
    QCOMPARE(result.value().report.fallbackReason, std::optional<QString>(QStringLiteral("audio_changed")));
}

void DictationTranscriberTest::draftsGiveWayAtACancelOrMoreSpeech_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("released after more speech") << false;
}

// A draft under way when the dictation is cancelled, or when the release comes after more speech,
// is stopped rather than waited for, and its words are never used.
void DictationTranscriberTest::draftsGiveWayAtACancelOrMoreSpeech()
{
    QFETCH(bool, cancel);
    WordEngine engine;
    engine.hold = std::make_shared<QPromise<void>>();
    engine.hold->start();
    const std::vector<float> samples = spoken({{1, 1.5}, {0, 0.8}, {2, 1.5}});
    auto source = std::make_shared<MemorySource>(samples);
    source->recordUpTo(int64_t(spoken({{1, 1.5}, {0, 0.8}}).size()));
    auto t = DictationTranscriber::create(setupFor(fixedEnglish()), &engine, source, energyVAD(), std::nullopt,
                                          std::make_shared<DictationAbort>());
    t->start();
    QTRY_COMPARE(engine.flags.size(), 1); // the first stretch's draft, under way
    const WhisperAbortFlagPtr flag = engine.flags.first();
    source->recordUpTo(int64_t(samples.size()));
    if (cancel)
        t->cancel();
    auto finishing = test::start(t->finish(int64_t(samples.size())));
    QTRY_VERIFY(flag->isAborted());
    engine.hold->finish();
    QTRY_VERIFY(finishing->has_value());
    const auto &result = **finishing;
    QVERIFY(!t->draftStretch());
    if (cancel) {
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, LocalTranscriptionError::Kind::TranscriptionAborted);
        return;
    }
    QVERIFY(result.ok());
    QCOMPARE(result.value().kind, DictationTranscriberResult::Kind::WholeRecording);
    QVERIFY(!result.value().report.draftUsed);
}

QTEST_GUILESS_MAIN(DictationTranscriberTest)
#include "tst_DictationTranscriber.moc"
