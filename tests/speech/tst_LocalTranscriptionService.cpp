// The transcription service: model loads by generation against a controllable loader, and
// whole-recording transcription of real speech on a generated model with the Silero gate.

#include "speech/LocalTranscriptionService.h"

#include "audio/PCM16WAVFile.h"

#include "SpeechTestSupport.h"

#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

using namespace qh;

namespace {

class FakeContext final : public WhisperContextServing {
public:
    int releases = 0;
    int runs = 0;
    // When set, each run takes this long on that clock.
    ManualClock *clock = nullptr;
    Duration runTakes{};
    QCoro::Task<WhisperRun> run(SampleBuffer, std::optional<QString>, std::optional<WhisperDecodingOptions>,
                                WhisperAbortFlagPtr) override
    {
        ++runs;
        if (clock)
            clock->advance(runTakes);
        co_return releases ? WhisperRun::failed() : WhisperRun{WhisperRun::Status::Succeeded, {}, QStringLiteral("en")};
    }
    QCoro::Task<std::optional<LanguageProbabilities>> detectLanguage(SampleBuffer) override { co_return std::nullopt; }
    QCoro::Task<void> releaseModel() override
    {
        ++releases;
        co_return;
    }
};

// A loader whose loads finish when the test says so.
struct ControlledLoader {
    struct Load {
        QString path;
        std::shared_ptr<QPromise<std::shared_ptr<FakeContext>>> promise;
        std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
        void finish() { promise->addResult(context); promise->finish(); }
    };
    QList<std::shared_ptr<Load>> loads;

    LocalTranscriptionService::ContextLoader loader()
    {
        return [this](QString path) -> QCoro::Task<ModelLoadResult> {
            auto load = std::make_shared<Load>();
            load->path = path;
            load->promise = std::make_shared<QPromise<std::shared_ptr<FakeContext>>>();
            load->promise->start();
            loads.append(load);
            auto ctx = co_await load->promise->future();
            co_return WhisperContextPtr(ctx);
        };
    }
};

// A model slowed on purpose: a run computes until it is aborted, as whisper.cpp does between
// its passes.
class SlowContext final : public WhisperContextServing {
public:
    std::atomic<int> running{0};
    int releases = 0;
    QCoro::Task<WhisperRun> run(SampleBuffer, std::optional<QString>, std::optional<WhisperDecodingOptions>,
                                WhisperAbortFlagPtr flag) override
    {
        QFuture<WhisperRun> computing = QtConcurrent::run([this, flag] {
            ++running;
            while (!flag || !flag->isAborted())
                QThread::msleep(1);
            --running;
            return WhisperRun::aborted();
        });
        co_return co_await computing;
    }
    QCoro::Task<std::optional<LanguageProbabilities>> detectLanguage(SampleBuffer) override { co_return std::nullopt; }
    QCoro::Task<void> releaseModel() override
    {
        ++releases;
        co_return;
    }
};

// A voice-activity gate whose detection ends when the test says so.
class HeldGate final : public VoiceActivityGating {
public:
    std::shared_ptr<QPromise<std::optional<bool>>> detection;
    int detections = 0;
    int releases = 0;
    bool releasedWhileDetecting = false;
    QCoro::Task<std::optional<bool>> containsSpeech(SampleBuffer) override
    {
        ++detections;
        detection = std::make_shared<QPromise<std::optional<bool>>>();
        detection->start();
        QFuture<std::optional<bool>> held = detection->future();
        co_return co_await held;
    }
    QCoro::Task<void> releaseModel() override
    {
        releasedWhileDetecting = detection && !detection->future().isFinished();
        ++releases;
        co_return;
    }
    void finish()
    {
        detection->addResult(true);
        detection->finish();
    }
};

class CountingReader final : public AudioSampleReading {
public:
    mutable std::atomic<int> reads{0};
    Result<std::vector<float>, LocalTranscriptionError> readSamples(const QString &path) const override
    {
        ++reads;
        return m_inner.readSamples(path);
    }
    Result<std::vector<float>, LocalTranscriptionError> readSamples(const QString &path, int64_t limit) const override
    {
        ++reads;
        return m_inner.readSamples(path, limit);
    }

private:
    DefaultAudioSampleReader m_inner;
};

class FixedGate final : public VoiceActivityGating {
public:
    explicit FixedGate(std::optional<bool> answer) : m_answer(answer) {}
    int detections = 0;
    QCoro::Task<std::optional<bool>> containsSpeech(SampleBuffer) override
    {
        ++detections;
        co_return m_answer;
    }

private:
    std::optional<bool> m_answer;
};

} // namespace

class LocalTranscriptionServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void joinsALoadOfTheSameModel();
    void supersedesALoadOfAnotherModel();
    void unloadCancelsAPendingLoad();
    void aLoadThatEndsAfterTheServiceIsGoneTouchesNothing();
    void aModelUnloadedForLaterIsFreedAtTheFirstOccasion_data();
    void aModelUnloadedForLaterIsFreedAtTheFirstOccasion();
    void installedModelReturnsAtOnceUnlessItsFileIsGone();
    void transcribeWithoutAModel();
    void transcribesSpeechWithTheGate();
    void eachPhaseIsTimedToItsOwnEnd();
    void silenceIsNoSpeechUnlessTheGateIsMissing_data();
    void silenceIsNoSpeechUnlessTheGateIsMissing();
    void abortWinsOverEverything();
    void unloadDuringInferenceWaitsForTheRun();
    void unloadGivesBackTheGateModelOnceTheRunsEnd();
    void shutdownStopsTheRunsAndWaitsForThemAndTheGate();
    void shutdownWaitsForALoadUnderWay();
    void detectsTheLanguageAmongCandidates();
    void foreignCheckRidesOnTheRunsOwnPass();
    void preparedRecordingLeavesTheFileAlone_data();
    void preparedRecordingLeavesTheFileAlone();
    void probabilityBuckets_data();
    void probabilityBuckets();

private:
    TranscriptionModel model(const QString &name) const
    {
        return TranscriptionModel{name, name + QStringLiteral(" (display)"), m_dir.filePath(name + QStringLiteral(".bin"))};
    }
    TranscriptionModel realModel() const { return TranscriptionModel{QStringLiteral("test"), QStringLiteral("Test"), m_model}; }
    TranscriptionRequest request(const QString &audio) const
    {
        TranscriptionRequest r;
        r.audioPath = audio;
        r.model = realModel();
        r.languageHint = QStringLiteral("en");
        r.runID = QUuid::createUuid();
        return r;
    }

    QTemporaryDir m_dir;
    QString m_model;
    QString m_silence;
    QString m_gateModel;
};

void LocalTranscriptionServiceTest::initTestCase()
{
    test::quietEngineLogs();
    for (const char *name : {"a", "b"})
        QVERIFY(test::writeFile(m_dir.filePath(QString::fromLatin1(name) + QStringLiteral(".bin")), "model"));
    m_model = m_dir.filePath(QStringLiteral("whisper-test.bin"));
    QVERIFY(test::writeTestWhisperModel(m_model));
    m_silence = m_dir.filePath(QStringLiteral("silence.wav"));
    QVERIFY(test::writeFile(m_silence, test::wavBytes(std::vector<int16_t>(16000 * 2, 0))));
    m_gateModel = test::sharedPath("models/ggml-silero-v6.2.0.bin");
    QVERIFY(QFile::exists(m_gateModel));
}

void LocalTranscriptionServiceTest::joinsALoadOfTheSameModel()
{
    ControlledLoader loader;
    test::RecordingTrace trace;
    LocalTranscriptionService service(test::quickOptions(), nullptr, loader.loader(), nullptr, &trace, nullptr);
    auto first = test::start(service.loadModel(model("a"), QUuid::createUuid()));
    auto second = test::start(service.loadModel(model("a"), QUuid::createUuid()));
    QCOMPARE(loader.loads.size(), 1);
    QVERIFY(trace.has(QStringLiteral("model_load_wait"), QStringLiteral("mode=shared model=a")));
    loader.loads.first()->finish();
    QTRY_VERIFY(first->has_value() && second->has_value());
    QVERIFY((*first)->ok() && (*second)->ok());
    QCOMPARE((*first)->value(), (*second)->value());
    QCOMPARE(trace.count(QStringLiteral("model_load"), QStringLiteral("loaded model=a")), 1);
    QCOMPARE(service.loadedModelName(), std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(loader.loads.first()->context->releases, 0);
}

void LocalTranscriptionServiceTest::supersedesALoadOfAnotherModel()
{
    ControlledLoader loader;
    LocalTranscriptionService service(test::quickOptions(), nullptr, loader.loader(), nullptr, nullptr, nullptr);
    auto a = test::start(service.loadModel(model("a"), {}));
    QTest::ignoreMessage(QtInfoMsg, "Cancelled pending Whisper load for a before loading b");
    auto b = test::start(service.loadModel(model("b"), {}));
    QCOMPARE(loader.loads.size(), 2);
    loader.loads[1]->finish();
    loader.loads[0]->finish();
    QTRY_VERIFY(a->has_value() && b->has_value());
    QVERIFY(!(*a)->ok());
    QVERIFY((*a)->error().isCancellation());
    QVERIFY((*b)->ok());
    QCOMPARE(service.loadedModelName(), std::optional<QString>(QStringLiteral("b")));
    // The late context of the superseded load is freed, the installed one is not.
    QTRY_COMPARE(loader.loads[0]->context->releases, 1);
    QCOMPARE(loader.loads[1]->context->releases, 0);
    QVERIFY(!service.hasPendingLoad());
}

void LocalTranscriptionServiceTest::unloadCancelsAPendingLoad()
{
    ControlledLoader loader;
    LocalTranscriptionService service(test::quickOptions(), nullptr, loader.loader(), nullptr, nullptr, nullptr);
    auto a = test::start(service.loadModel(model("a"), {}));
    QTest::ignoreMessage(QtInfoMsg, "Cancelled pending Whisper load for a during unload");
    QTest::ignoreMessage(QtInfoMsg, "Unloaded current Whisper model");
    test::wait(service.unloadModel().then([] { return true; }));
    loader.loads[0]->finish();
    QTRY_VERIFY(a->has_value());
    QVERIFY((*a)->error().isCancellation());
    QTRY_COMPARE(loader.loads[0]->context->releases, 1);
    QVERIFY(!service.whisperContext());
    QCOMPARE(service.loadGeneration(), quint64(2));
}

// The application quits while a model loads: the load ends later on its worker, and neither
// its caller nor a joined one finds a service that is gone.
void LocalTranscriptionServiceTest::aLoadThatEndsAfterTheServiceIsGoneTouchesNothing()
{
    ControlledLoader loader;
    auto service = std::make_unique<LocalTranscriptionService>(test::quickOptions(), nullptr, loader.loader(), nullptr,
                                                               nullptr, nullptr);
    auto first = test::start(service->loadModel(model("a"), {}));
    auto joined = test::start(service->loadModel(model("a"), {}));
    service.reset();
    loader.loads[0]->finish();
    QTRY_VERIFY(first->has_value() && joined->has_value());
    QVERIFY((*first)->error().isCancellation());
    QVERIFY((*joined)->error().isCancellation());
}

void LocalTranscriptionServiceTest::aModelUnloadedForLaterIsFreedAtTheFirstOccasion_data()
{
    QTest::addColumn<QString>("occasion");
    for (const char *occasion : {"asked", "load", "unload", "limit", "shutdown"})
        QTest::newRow(occasion) << QString::fromLatin1(occasion);
}

void LocalTranscriptionServiceTest::aModelUnloadedForLaterIsFreedAtTheFirstOccasion()
{
    QFETCH(QString, occasion);
    ControlledLoader loader;
    LocalTranscriptionService service(test::quickOptions(), nullptr, loader.loader(), nullptr, nullptr, nullptr);
    auto a = test::start(service.loadModel(model("a"), {}));
    loader.loads[0]->finish();
    QTRY_VERIFY(a->has_value() && (*a)->ok());
    const std::shared_ptr<FakeContext> held = loader.loads[0]->context;

    QTest::ignoreMessage(QtInfoMsg, "Unloaded current Whisper model");
    test::wait(service.unloadModel(LocalTranscriptionService::ModelFree::Later).then([] { return true; }));
    QVERIFY(!service.whisperContext()); // out of use at once
    QTest::qWait(50);
    QCOMPARE(held->releases, 0);

    if (occasion == QLatin1String("asked")) {
        service.freeHeldModels();
    } else if (occasion == QLatin1String("load")) {
        auto b = test::start(service.loadModel(model("b"), {}));
        QCOMPARE(held->releases, 1); // before the next model is read
        loader.loads[1]->finish();
        QTRY_VERIFY(b->has_value());
    } else if (occasion == QLatin1String("unload")) {
        QTest::ignoreMessage(QtInfoMsg, "Unloaded current Whisper model");
        test::wait(service.unloadModel().then([] { return true; }));
    } else if (occasion == QLatin1String("limit")) {
        QTest::qWait(LocalTranscriptionService::kHeldModelLimitMs - 500);
        QCOMPARE(held->releases, 0);
    } else {
        QTest::ignoreMessage(QtInfoMsg, "Unloaded current Whisper model");
        QTest::ignoreMessage(QtInfoMsg, "Speech engine stopped for quit");
        test::wait(service.shutdown().then([] { return true; }));
    }
    QTRY_VERIFY_WITH_TIMEOUT(held->releases >= 1, 2000);
    if (occasion == QLatin1String("shutdown"))
        return; // the quit awaits every free again, to know it has run
    service.freeHeldModels();
    QTest::qWait(10);
    QCOMPARE(held->releases, 1); // freed once
}

void LocalTranscriptionServiceTest::installedModelReturnsAtOnceUnlessItsFileIsGone()
{
    ControlledLoader loader;
    test::RecordingTrace trace;
    LocalTranscriptionService service(test::quickOptions(), nullptr, loader.loader(), nullptr, &trace, nullptr);
    const QString path = m_dir.filePath(QStringLiteral("c.bin"));
    QVERIFY(test::writeFile(path, "model"));
    const TranscriptionModel c{QStringLiteral("c"), QStringLiteral("Model C"), path};
    auto first = test::start(service.loadModel(c, {}));
    loader.loads[0]->finish();
    QTRY_VERIFY(first->has_value());
    const WhisperContextPtr installed = service.whisperContext();
    QVERIFY(installed);
    trace.details.clear();
    const auto again = test::wait(service.loadModel(c, {}));
    QVERIFY(again.ok());
    QCOMPARE(loader.loads.size(), 1);
    QVERIFY(trace.details.isEmpty());
    // The installed model stays installed for the engines that use it after the answer.
    QCOMPARE(again.value(), installed);
    QCOMPARE(service.whisperContext(), installed);

    QVERIFY(QFile::remove(path));
    const auto gone = test::wait(service.loadModel(c, {}));
    QCOMPARE(gone.error(), LocalTranscriptionError::modelUnavailable(QStringLiteral("Model C")));
}

void LocalTranscriptionServiceTest::transcribeWithoutAModel()
{
    auto reader = std::make_shared<CountingReader>();
    LocalTranscriptionService service(test::quickOptions(), nullptr, ControlledLoader().loader(), reader, nullptr, nullptr);
    TranscriptionRequest r = request(m_silence);
    r.model.displayName = QStringLiteral("Shown Name");
    const auto result = test::wait(service.transcribe(r));
    QCOMPARE(result.error(), LocalTranscriptionError::modelUnavailable(QStringLiteral("Shown Name")));
    QCOMPARE(reader->reads.load(), 0);
}

void LocalTranscriptionServiceTest::transcribesSpeechWithTheGate()
{
    test::RecordingTrace trace;
    auto gate = std::make_shared<WhisperVoiceActivityGate>(m_gateModel);
    LocalTranscriptionService service(test::quickOptions(), gate, nullptr, nullptr, &trace, nullptr);
    QVERIFY(test::wait(service.loadModel(realModel(), {})).ok());
    const auto result = test::wait(service.transcribe(request(test::sharedPath("audio/jfk.wav"))));
    QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error().errorDescription()));
    QVERIFY(!result.value().text.isEmpty());
    QCOMPARE(result.value().text, trimmedTranscript(result.value().text));
    QVERIFY(result.value().audioQuality.has_value());
    QVERIFY(result.value().diagnostics->segmentCount > 0);
    QVERIFY(trace.has(QStringLiteral("vad_gate"), QStringLiteral("speech=true")));
    QVERIFY(trace.has(QStringLiteral("audio_decode"), QStringLiteral("samples=176000")));
    QVERIFY(trace.completedPhases.contains(QStringLiteral("whisper_inference")));
}

void LocalTranscriptionServiceTest::eachPhaseIsTimedToItsOwnEnd()
{
    // The gate answers at once while inference takes 4 s: the gate's phase must not take the
    // inference's time with it.
    ManualClock clock;
    test::RecordingTrace trace;
    auto context = std::make_shared<FakeContext>();
    context->clock = &clock;
    context->runTakes = std::chrono::seconds(4);
    auto loader = [context](QString) -> QCoro::Task<ModelLoadResult> { co_return WhisperContextPtr(context); };
    LocalTranscriptionService service(test::quickOptions(), std::make_shared<FixedGate>(true), loader, nullptr, &trace,
                                      &clock);
    QVERIFY(test::wait(service.loadModel(model(QStringLiteral("a")), {})).ok());
    TranscriptionRequest r = request(m_silence);
    r.model = model(QStringLiteral("a"));
    QVERIFY(test::wait(service.transcribe(r)).ok());
    QCOMPARE(trace.duration(QStringLiteral("whisper_inference")), std::optional<Duration>(std::chrono::seconds(4)));
    QCOMPARE(trace.duration(QStringLiteral("vad_gate")), std::optional<Duration>(Duration::zero()));
}

void LocalTranscriptionServiceTest::silenceIsNoSpeechUnlessTheGateIsMissing_data()
{
    QTest::addColumn<bool>("gateHasModel");
    QTest::newRow("gate") << true;
    QTest::newRow("gate without model") << false;
}

void LocalTranscriptionServiceTest::silenceIsNoSpeechUnlessTheGateIsMissing()
{
    QFETCH(bool, gateHasModel);
    auto gate = std::make_shared<WhisperVoiceActivityGate>(gateHasModel ? std::optional<QString>(m_gateModel) : std::nullopt);
    if (!gateHasModel)
        QTest::ignoreMessage(QtCriticalMsg, "Voice activity model is missing from the app bundle");
    LocalTranscriptionService service(test::quickOptions(), gate, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(test::wait(service.loadModel(realModel(), {})).ok());
    const auto result = test::wait(service.transcribe(request(m_silence)));
    if (gateHasModel) {
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, LocalTranscriptionError::Kind::NoSpeechDetected);
    } else {
        QVERIFY(result.ok());
        QVERIFY(!result.value().audioQuality.has_value() || result.value().audioQuality->duration == 2.0);
    }
}

void LocalTranscriptionServiceTest::abortWinsOverEverything()
{
    auto gate = std::make_shared<WhisperVoiceActivityGate>(m_gateModel);
    WhisperDecodingOptions slow;
    slow.threadCount = 2;
    LocalTranscriptionService service(slow, gate, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(test::wait(service.loadModel(realModel(), {})).ok());
    TranscriptionRequest r = request(m_silence); // the gate says "no speech", the abort still wins
    r.abortFlag = std::make_shared<WhisperAbortFlag>();
    auto result = test::start(service.transcribe(r));
    QTimer::singleShot(50, [flag = r.abortFlag] { flag->abort(); });
    QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 30000);
    QCOMPARE((*result)->error().kind, LocalTranscriptionError::Kind::TranscriptionAborted);
}

void LocalTranscriptionServiceTest::unloadDuringInferenceWaitsForTheRun()
{
    test::RecordingTrace trace;
    LocalTranscriptionService service(test::quickOptions(), nullptr, nullptr, nullptr, &trace, nullptr);
    QVERIFY(test::wait(service.loadModel(realModel(), {})).ok());
    auto result = test::start(service.transcribe(request(test::sharedPath("audio/jfk.wav"))));
    QTRY_VERIFY(trace.has(QStringLiteral("whisper_inference"), QStringLiteral("start")));
    QVERIFY(!result->has_value());
    auto unloaded = test::startVoid(service.unloadModel());
    QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 30000);
    QVERIFY(*unloaded);
    QVERIFY2((*result)->ok(), qPrintable((*result)->ok() ? QString() : (*result)->error().errorDescription()));
    QVERIFY(!service.whisperContext());
}

// A finished dictation kept the voice-activity model for the rest of the process. The unload gives
// it back, but not under a detection still running, and the next run's gate loads it again.
void LocalTranscriptionServiceTest::unloadGivesBackTheGateModelOnceTheRunsEnd()
{
    auto context = std::make_shared<FakeContext>();
    auto gate = std::make_shared<HeldGate>();
    LocalTranscriptionService::ContextLoader loader = [context](QString) -> QCoro::Task<ModelLoadResult> {
        co_return WhisperContextPtr(context);
    };
    LocalTranscriptionService service(test::quickOptions(), gate, loader, nullptr, nullptr, nullptr);
    QVERIFY(test::wait(service.loadModel(realModel(), {})).ok());
    auto transcription = test::start(service.transcribe(request(test::sharedPath("audio/jfk.wav"))));
    QTRY_VERIFY(gate->detection);
    QVERIFY(test::wait(service.unloadModel().then([] { return true; })));
    QTest::qWait(50);
    QCOMPARE(gate->releases, 0);
    gate->finish();
    QTRY_VERIFY(transcription->has_value());
    QTRY_COMPARE(gate->releases, 1);
    QVERIFY(!gate->releasedWhileDetecting);

    // The real gate: released after one dictation, it still tells speech at the next.
    test::RecordingTrace trace;
    auto silero = std::make_shared<WhisperVoiceActivityGate>(m_gateModel);
    LocalTranscriptionService real(test::quickOptions(), silero, nullptr, nullptr, &trace, nullptr);
    for (int dictation = 0; dictation < 2; ++dictation) {
        QVERIFY(test::wait(real.loadModel(realModel(), {})).ok());
        QVERIFY(test::wait(real.transcribe(request(test::sharedPath("audio/jfk.wav")))).ok());
        QVERIFY(test::wait(real.unloadModel().then([] { return true; })));
    }
    QCOMPARE(trace.count(QStringLiteral("vad_gate"), QStringLiteral("speech=true")), 2);
}

void LocalTranscriptionServiceTest::shutdownStopsTheRunsAndWaitsForThemAndTheGate()
{
    auto context = std::make_shared<SlowContext>();
    auto gate = std::make_shared<HeldGate>();
    test::RecordingTrace trace;
    LocalTranscriptionService::ContextLoader loader = [context](QString) -> QCoro::Task<ModelLoadResult> {
        co_return WhisperContextPtr(context);
    };
    LocalTranscriptionService service(test::quickOptions(), gate, loader, nullptr, &trace, nullptr);
    QVERIFY(test::wait(service.loadModel(realModel(), {})).ok());
    auto transcription = test::start(service.transcribe(request(test::sharedPath("audio/jfk.wav"))));
    auto chunk = test::start(service.transcribeSamples(makeSampleBuffer(std::vector<float>(16000)), QStringLiteral("en"), nullptr, false));
    QTRY_VERIFY(context->running == 2 && gate->detection);
    QCOMPARE(service.workUnderWay(), 2);

    auto stopped = test::startVoid(service.shutdown());
    // Both runs end at their abort; the detection beside the transcription still runs.
    QTRY_VERIFY(chunk->has_value());
    QCOMPARE((*chunk)->status, WhisperRun::Status::Aborted);
    QTRY_COMPARE(context->running, 0); // the other run ends at its own abort, maybe a moment later
    QTest::qWait(50);
    QVERIFY(!*stopped);
    QVERIFY(!transcription->has_value());
    QCOMPARE(gate->releases, 0);

    gate->finish();
    QTRY_VERIFY(*stopped);
    QVERIFY(transcription->has_value());
    QCOMPARE((*transcription)->error().kind, LocalTranscriptionError::Kind::TranscriptionAborted);
    QCOMPARE(service.workUnderWay(), 0);
    QVERIFY(!service.whisperContext());
    QVERIFY(context->releases >= 1);
    QCOMPARE(gate->releases, 1);
    QVERIFY(!gate->releasedWhileDetecting);
}

void LocalTranscriptionServiceTest::shutdownWaitsForALoadUnderWay()
{
    ControlledLoader loader;
    LocalTranscriptionService service(test::quickOptions(), nullptr, loader.loader(), nullptr, nullptr, nullptr);
    auto load = test::start(service.loadModel(model("a"), QUuid::createUuid()));
    QTRY_COMPARE(loader.loads.size(), 1);
    auto stopped = test::startVoid(service.shutdown());
    QTest::qWait(50);
    QVERIFY(!*stopped);
    QCOMPARE(service.workUnderWay(), 1);
    loader.loads.first()->finish();
    QTRY_VERIFY(*stopped);
    QVERIFY(load->has_value());
    QCOMPARE((*load)->error().kind, LocalTranscriptionError::Kind::Cancelled);
    QCOMPARE(loader.loads.first()->context->releases, 1); // nobody installs it: freed before the quit goes on
    QVERIFY(!service.whisperContext());
}

void LocalTranscriptionServiceTest::detectsTheLanguageAmongCandidates()
{
    LocalTranscriptionService service(test::quickOptions(), nullptr, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(test::wait(service.loadModel(realModel(), {})).ok());
    TranscriptionRequest r = request(test::sharedPath("audio/jfk.wav"));
    r.languageHint.reset();
    r.languageCandidates = {QStringLiteral("en"), QStringLiteral("de")};
    const auto result = test::wait(service.transcribe(r));
    QVERIFY(result.ok());
    const auto &decision = result.value().languageDecision;
    QVERIFY(decision.has_value());
    QVERIFY(r.languageCandidates.contains(decision->code));
    QVERIFY(!decision->speechSeconds.has_value());
    QCOMPARE(result.value().diagnostics->languageCode, std::optional<QString>(decision->code));

    r.languageCandidates = {QStringLiteral("en")};
    const auto single = test::wait(service.transcribe(r));
    QVERIFY(single.ok());
    QVERIFY(!single.value().languageDecision.has_value());
}

// A dictation that made no foreign-language check while it was recorded makes it on the final
// pass: the languages heard on that pass's own first encoder pass, the same probabilities a
// detection of their own over those samples gives; and a chunk pass asked to hear them hears
// them too. Not asked, nothing is heard.
void LocalTranscriptionServiceTest::foreignCheckRidesOnTheRunsOwnPass()
{
    LocalTranscriptionService service(test::quickOptions(), nullptr, nullptr, nullptr, nullptr, nullptr);
    QVERIFY(test::wait(service.loadModel(realModel(), {})).ok());
    const auto jfk = PCM16WAVFile::readSamples(test::sharedPath("audio/jfk.wav"), 0, 176000);
    QVERIFY(jfk.ok());
    const SampleBuffer samples = makeSampleBuffer(jfk.value());
    const std::optional<LanguageProbabilities> detected = test::wait(service.whisperContext()->detectLanguage(samples));
    QVERIFY(detected);
    const LanguageProbabilities expected = topLanguages(*detected, 3);

    TranscriptionRequest r = request(test::sharedPath("audio/jfk.wav"));
    r.checksForeignLanguage = true;
    const auto checked = test::wait(service.transcribe(r));
    QVERIFY(checked.ok());
    QVERIFY(checked.value().foreignCheck);
    QCOMPARE(checked.value().foreignCheck->keys(), expected.keys());
    for (const QString &code : expected.keys())
        QVERIFY(qAbs(checked.value().foreignCheck->value(code) - expected.value(code)) < 1e-4f);

    const WhisperRun chunk = test::wait(service.transcribeSamples(samples, QStringLiteral("en"), nullptr, true));
    QCOMPARE(chunk.status, WhisperRun::Status::Succeeded);
    QVERIFY(chunk.heardLanguages && chunk.heardLanguages->size() > 3);
    QCOMPARE(topLanguages(*chunk.heardLanguages, 3).keys(), expected.keys());

    r.checksForeignLanguage = false;
    const auto unchecked = test::wait(service.transcribe(r));
    QVERIFY(unchecked.ok() && !unchecked.value().foreignCheck);
    QVERIFY(!test::wait(service.transcribeSamples(samples, QStringLiteral("en"), nullptr, false)).heardLanguages);
}

void LocalTranscriptionServiceTest::preparedRecordingLeavesTheFileAlone_data()
{
    QTest::addColumn<std::optional<bool>>("prepared");
    QTest::addColumn<int>("gateRuns");
    QTest::addColumn<int>("inferences");
    QTest::addColumn<bool>("noSpeech");
    // The gate's own answer here is "no speech": it shows whether it ran.
    QTest::newRow("speech known") << std::optional<bool>(true) << 0 << 1 << false;
    QTest::newRow("silence known: no inference") << std::optional<bool>(false) << 0 << 0 << true;
    QTest::newRow("gate undecided: it runs on the samples") << std::optional<bool>() << 1 << 1 << true;
}

void LocalTranscriptionServiceTest::preparedRecordingLeavesTheFileAlone()
{
    QFETCH(std::optional<bool>, prepared);
    QFETCH(int, gateRuns);
    QFETCH(int, inferences);
    QFETCH(bool, noSpeech);
    auto reader = std::make_shared<CountingReader>();
    auto gate = std::make_shared<FixedGate>(false);
    auto context = std::make_shared<FakeContext>();
    auto loader = [context](QString) -> QCoro::Task<ModelLoadResult> { co_return WhisperContextPtr(context); };
    LocalTranscriptionService service(test::quickOptions(), gate, loader, reader, nullptr, nullptr);
    QVERIFY(test::wait(service.loadModel(model(QStringLiteral("a")), {})).ok());

    TranscriptionRequest r = request(m_dir.filePath(QStringLiteral("never-written.wav")));
    r.model = model(QStringLiteral("a"));
    const AudioQualityMetrics quality{-20.0f, -60.0f, 2.0};
    r.prepared = PreparedRecording{makeSampleBuffer(std::vector<float>(32000, 0.1f)), prepared, quality};
    const auto result = test::wait(service.transcribe(r));

    QCOMPARE(reader->reads.load(), 0);
    QCOMPARE(gate->detections, gateRuns);
    QCOMPARE(context->runs, inferences);
    if (noSpeech) {
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, LocalTranscriptionError::Kind::NoSpeechDetected);
    } else {
        QVERIFY(result.ok());
        QCOMPARE(result.value().audioQuality, std::optional<AudioQualityMetrics>(quality));
    }
}

void LocalTranscriptionServiceTest::probabilityBuckets_data()
{
    QTest::addColumn<float>("p");
    QTest::addColumn<QString>("bucket");
    QTest::newRow("0.97") << 0.97f << ">=0.97";
    QTest::newRow("0.6") << 0.6f << "0.60-0.80";
    QTest::newRow("0.59") << 0.59f << "<0.60";
    QTest::newRow("0.85") << 0.85f << "0.80-0.90";
    QTest::newRow("0.9") << 0.9f << "0.90-0.97";
}

void LocalTranscriptionServiceTest::probabilityBuckets()
{
    QFETCH(float, p);
    QFETCH(QString, bucket);
    QCOMPARE(LocalTranscriptionService::probabilityBucket(p), bucket);
}

QTEST_GUILESS_MAIN(LocalTranscriptionServiceTest)
#include "tst_LocalTranscriptionService.moc"
