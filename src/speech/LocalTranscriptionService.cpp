/*
 * Runs recordings and sample buffers through one installed Whisper model and governs that model's
 * life: load, join, replace, hold and free. Each run takes its own reference to the context at its
 * start, so an unload in the middle leaves it a valid object. Loads carry a generation number, and
 * a result whose number is no longer current is released instead of installed. Runs and loads are
 * counted by their abort flags in a shared registry, which shutdown uses to abort them and wait
 * for the last. The service's state changes between awaits, so code after one checks it again.
 */
#include "speech/LocalTranscriptionService.h"

#include "core/BackgroundPool.h"
#include "speech/SpeechLogging.h"

#include "core/Cancellation.h"
#include "core/Clock.h"

#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <limits>
#include <vector>

namespace qh {

namespace {

// What a load hands to everybody waiting for it: runLoad fills in either the context or the error.
struct LoadOutcome {
    WhisperContextPtr context;
    std::optional<LocalTranscriptionError> error;
};

// At the 16,000 samples a second used for the quality measurement, 480,000 samples are 30 seconds.
constexpr size_t kDetectionSamples = 480'000;

// `underWay` counts the load among the engine's work until the loaded model is handed over or
// freed.
QCoro::Task<void> runLoad(LocalTranscriptionService::ContextLoader loader, QString path, CancellationToken token,
                          std::shared_ptr<QPromise<LoadOutcome>> promise, std::shared_ptr<void> underWay)
{
    LoadOutcome out;
    // The token is read before the loader and again after it, since a cancel can come while the
    // loader is awaited. The loader itself is not interrupted.
    if (token.isCancelled()) {
        out.error = LocalTranscriptionError::cancelled();
    } else {
        ModelLoadResult loaded = co_await loader(path);
        if (!loaded.ok()) {
            out.error = loaded.error();
        } else if (token.isCancelled()) {
            // Nobody will install it: give its memory back now.
            WhisperContextPtr context = loaded.value();
            // Awaited before the promise is fulfilled, so whoever waits for this load hears of the
            // cancellation after the memory was released.
            co_await context->releaseModel();
            out.error = LocalTranscriptionError::cancelled();
        } else {
            out.context = loaded.value();
        }
    }
    promise->addResult(out);
    promise->finish();
    // Dropped last: those waiting for the engine to be idle are not woken before the outcome has
    // been published.
    underWay.reset();
}

QCoro::Task<void> releaseDetached(WhisperContextPtr context)
{
    // Holds the object until the free has run on its worker.
    co_await context->releaseModel();
}

QCoro::Task<void> releaseGateAfter(QFuture<void> idle, std::shared_ptr<VoiceActivityGating> gate)
{
    // Holds the gate until its free has run.
    co_await idle;
    co_await gate->releaseModel();
}

// A run in `language` that also reports the languages heard on its first encoder pass.
QCoro::Task<WhisperRun> runHearingLanguages(WhisperContextPtr context, SampleBuffer samples, QString language,
                                            std::optional<WhisperDecodingOptions> options, WhisperAbortFlagPtr abortFlag)
{
    // The closure shares ownership of this slot, so it stays valid for as long as the context
    // keeps the callback.
    auto heard = std::make_shared<std::optional<LanguageProbabilities>>();
    auto running = context->detectAndRun(
        std::move(samples), language,
        [heard, language](const std::optional<LanguageProbabilities> &probabilities) {
            *heard = probabilities;
            // Returning the language that was passed in keeps the choice fixed; the probabilities
            // are recorded and decide nothing.
            return language;
        },
        std::move(options), std::move(abortFlag));
    WhisperRun run = co_await std::move(running);
    // Read only after the run has ended. It stays empty when the callback was not called or got no
    // probabilities.
    run.heardLanguages = *heard;
    co_return run;
}

// The gate's answer and when it came: its phase ends there, not after the inference beside it.
struct GateAnswer {
    // Empty when there is no gate or the gate gave no answer, which is different from false.
    std::optional<bool> speech;
    Duration endedAt{};
};

// The task starts when it is called, not when it is awaited, so transcribe() can begin it, run the
// inference and collect the answer afterwards.
QCoro::Task<GateAnswer> gateSpeech(std::shared_ptr<VoiceActivityGating> gate, SampleBuffer samples, Clock *clock)
{
    GateAnswer answer;
    if (gate)
        answer.speech = co_await gate->containsSpeech(samples);
    answer.endedAt = clock->now();
    co_return answer;
}

} // namespace

ASRTranscription recordingTranscription(const WhisperRun &run, std::optional<AudioQualityMetrics> quality,
                                        std::optional<LanguageDecision> decision)
{
    const TranscriptTextResult text = transcriptText(run.segments);
    ASRTranscription out;
    out.text = trimmedTranscript(text.text);
    // Gets the untrimmed text that the spans came with as well as the trimmed one, because the
    // confidences have to fit the text that is returned.
    out.tokenConfidences = tokenConfidences(text.spans, text.text, out.text);
    out.diagnostics = WhisperRunDiagnostics{static_cast<int64_t>(run.segments.size()), run.languageCode};
    out.audioQuality = std::move(quality);
    out.languageDecision = std::move(decision);
    // Set only for runs that heard the languages, so an empty check means that none was made; at
    // most the first three languages are kept.
    if (run.heardLanguages)
        out.foreignCheck = topLanguages(*run.heardLanguages, 3);
    return out;
}

// The engine's work under way (runs and model loads): the runs' abort flags and whoever waits for
// the last of them to end. Shared with the work itself, which may end after the service is gone.
struct LocalTranscriptionService::Work {
    // One entry for each run or load under way; an empty list is what counts as idle.
    std::vector<WhisperAbortFlagPtr> flags;
    std::vector<std::shared_ptr<QPromise<void>>> idleWaiters;

    void abortAll()
    {
        for (const WhisperAbortFlagPtr &flag : flags)
            flag->abort();
    }

    // The future finishes when the list next becomes empty, so work begun after this call prolongs
    // the wait.
    QFuture<void> idle()
    {
        // With nothing under way no destructor would come to finish a promise, and the caller
        // would wait for ever.
        if (flags.empty())
            return QtFuture::makeReadyFuture();
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        idleWaiters.push_back(promise);
        return promise->future();
    }
};

// Counts one run or load from its start to its end (held by its coroutine).
class LocalTranscriptionService::RunUnderWay {
public:
    RunUnderWay(std::shared_ptr<Work> work, WhisperAbortFlagPtr flag) : m_work(std::move(work)), m_flag(std::move(flag))
    {
        m_work->flags.push_back(m_flag);
    }
    ~RunUnderWay()
    {
        std::erase(m_work->flags, m_flag);
        if (!m_work->flags.empty())
            return;
        // The list is emptied before anyone is woken: a waiter that resumes here and calls idle()
        // again adds to a new list, not to the one being walked.
        for (const auto &waiter : std::exchange(m_work->idleWaiters, {}))
            waiter->finish();
    }
    Q_DISABLE_COPY_MOVE(RunUnderWay)

private:
    std::shared_ptr<Work> m_work;
    WhisperAbortFlagPtr m_flag;
};

// Copied out of the service before an await, because the entry there can be reset or replaced
// meanwhile. The copies share one cancellation source and one future.
struct LocalTranscriptionService::PendingLoad {
    QString modelName;
    quint64 generation = 0;
    std::shared_ptr<CancellationSource> cancel;
    QFuture<LoadOutcome> future;

    // The name alone is not enough: a model that is unloaded and requested again has the same name
    // under a newer generation, and the older load must not clear the newer entry.
    bool matches(const QString &name, quint64 gen) const { return modelName == name && generation == gen; }
};

struct LocalTranscriptionService::Private {
    WhisperDecodingOptions options;
    std::shared_ptr<VoiceActivityGating> gate;
    ContextLoader loader;
    std::shared_ptr<AudioSampleReading> reader;
    NullPipelineTracing nullTrace;
    // Points to nullTrace when the caller gives none, so it is used without a null check.
    PipelineTracing *trace = nullptr;
    Clock *clock = nullptr;

    std::optional<QString> loadedModelName;
    WhisperContextPtr context;
    // Contexts handed to their worker to be freed; the free may still be queued behind a run.
    std::vector<std::weak_ptr<WhisperContextServing>> released;
    // Unloaded, their free put off (ModelFree::Later); `heldLimit` frees them if nobody does.
    std::vector<WhisperContextPtr> held;
    QTimer *heldLimit = nullptr;
    std::optional<PendingLoad> pending;
    // Raised by each new load and each unload. A load remembers the value it started with, and
    // finishLoad compares the two.
    quint64 loadGeneration = 0;
    std::shared_ptr<Work> work = std::make_shared<Work>();
};

LocalTranscriptionService::LocalTranscriptionService(const WhisperDecodingOptions &decodingOptions,
                                                     std::shared_ptr<VoiceActivityGating> voiceActivityGate,
                                                     PipelineTracing *trace, QObject *parent)
    : LocalTranscriptionService(decodingOptions, std::move(voiceActivityGate), defaultContextLoader(decodingOptions),
                                std::make_shared<DefaultAudioSampleReader>(), trace, nullptr, parent)
{
}

LocalTranscriptionService::LocalTranscriptionService(const WhisperDecodingOptions &decodingOptions,
                                                     std::shared_ptr<VoiceActivityGating> voiceActivityGate,
                                                     ContextLoader loader, std::shared_ptr<AudioSampleReading> reader,
                                                     PipelineTracing *trace, Clock *clock, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->options = decodingOptions;
    d->gate = std::move(voiceActivityGate);
    // An empty loader or reader falls back to the default one, so later code calls both without
    // checking.
    d->loader = loader ? std::move(loader) : defaultContextLoader(decodingOptions);
    d->reader = reader ? std::move(reader) : std::make_shared<DefaultAudioSampleReader>();
    d->trace = trace ? trace : &d->nullTrace;
    d->clock = clock ? clock : &SystemClock::monotonic();
    d->heldLimit = new QTimer(this);
    d->heldLimit->setSingleShot(true);
    d->heldLimit->setInterval(kHeldModelLimitMs);
    connect(d->heldLimit, &QTimer::timeout, this, &LocalTranscriptionService::freeHeldModels);
}

LocalTranscriptionService::~LocalTranscriptionService()
{
    // The load's coroutine does not touch the service: it keeps its own loader and promise, and
    // frees a model that arrives after this cancel.
    if (d->pending)
        d->pending->cancel->cancel();
    // Goes through releaseNow, which puts the held contexts on the released list that is waited
    // for below.
    freeHeldModels();
    // The process may end right after this: an inference still running or a free still queued
    // must be over before whisper.cpp's globals go, or its threads crash in them. The quit has
    // normally waited for them already (shutdown()); this is for a quit cut short.
    d->work->abortAll();
    if (d->context)
        d->context->waitForIdle();
    for (const std::weak_ptr<WhisperContextServing> &weak : d->released) {
        // An expired entry has no object left to wait for.
        if (const WhisperContextPtr context = weak.lock())
            context->waitForIdle();
    }
    if (d->gate)
        d->gate->waitForIdle();
}

LocalTranscriptionService::ContextLoader LocalTranscriptionService::defaultContextLoader(const WhisperDecodingOptions &options)
{
    // A coroutine lambda's captures live in the closure, not in the coroutine's frame. runLoad
    // takes the loader by value and so keeps the closure alive during the await.
    return [options](QString path) -> QCoro::Task<ModelLoadResult> {
        auto context = std::make_shared<WhisperContext>(options);
        auto loaded = co_await context->load(path);
        if (!loaded.ok())
            co_return loaded.error();
        co_return WhisperContextPtr(context);
    };
}

const WhisperDecodingOptions &LocalTranscriptionService::decodingOptions() const
{
    return d->options;
}

std::optional<QString> LocalTranscriptionService::loadedModelName() const
{
    return d->loadedModelName;
}

quint64 LocalTranscriptionService::loadGeneration() const
{
    return d->loadGeneration;
}

bool LocalTranscriptionService::hasPendingLoad() const
{
    return d->pending.has_value();
}

WhisperContextPtr LocalTranscriptionService::whisperContext() const
{
    return d->context;
}

void LocalTranscriptionService::releaseNow(const WhisperContextPtr &context)
{
    if (!context)
        return;
    // Drops entries whose objects are gone, so the list does not grow with each model change.
    std::erase_if(d->released, [](const std::weak_ptr<WhisperContextServing> &weak) { return weak.expired(); });
    // Held weakly, so that the list does not prolong the context's life; the detached coroutine
    // below has the strong reference until the free has run.
    d->released.push_back(context);
    releaseDetached(context);
}

void LocalTranscriptionService::holdForLater(WhisperContextPtr context)
{
    if (!context)
        return;
    d->held.push_back(std::move(context));
    // Restarts the countdown for all held contexts, so a second unload also puts off the free of
    // the first model.
    d->heldLimit->start();
}

void LocalTranscriptionService::freeHeldModels()
{
    d->heldLimit->stop();
    // The list is taken out before the loop, so the held references end with it and a later call
    // finds nothing to free twice.
    for (const WhisperContextPtr &context : std::exchange(d->held, {}))
        releaseNow(context);
}

QCoro::Task<void> LocalTranscriptionService::loadVoiceActivityModel()
{
    // The gate's own executor orders the load before any detection and the release after it.
    if (const std::shared_ptr<VoiceActivityGating> gate = d->gate)
        co_await gate->loadContext();
}

QCoro::Task<ModelLoadResult> LocalTranscriptionService::loadModel(TranscriptionModel model, QUuid runID)
{
    // Two models in memory at once only while the old one's free runs.
    freeHeldModels();
    // Checked before the installed model is dropped: a request for a missing file leaves the
    // current model in use.
    if (!model.filePath || !QFileInfo(*model.filePath).isFile())
        co_return LocalTranscriptionError::modelUnavailable(model.displayName);
    // A copy: QCoro moves from a non-const lvalue given to co_return, which would empty the
    // installed context and leave the service without a model.
    if (d->context && d->loadedModelName == model.name)
        co_return WhisperContextPtr(d->context);

    // The load runs on its worker: a service gone meanwhile (the application quit) must not be
    // touched when it ends.
    QPointer<LocalTranscriptionService> self(this);
    if (d->pending) {
        // A second request for the model being loaded joins that load instead of starting another.
        // Both callers then go through finishLoad with the same generation: the first installs the
        // context, the second finds it installed.
        if (d->pending->modelName == model.name) {
            d->trace->detail(runID, QStringLiteral("model_load_wait"), QStringLiteral("mode=shared model=") + model.name);
            const PendingLoad joined = *d->pending;
            const LoadOutcome out = co_await QFuture<LoadOutcome>(joined.future);
            if (!self)
                co_return LocalTranscriptionError::cancelled();
            if (out.error)
                co_return *out.error;
            co_return finishLoad(out.context, model.name, joined.generation, runID);
        }
        cancelPendingLoad(CancelReason::LoadOther, model.name);
    }

    // For example, a load starts as generation 5 and an unload raises the counter to 6; when the
    // load ends, finishLoad sees 5 against 6 and discards its model.
    const quint64 generation = ++d->loadGeneration;
    if (d->context) {
        // Taken out of the service before the new load starts, so from here until that load ends
        // there is no model and a run asked for meanwhile fails as unavailable.
        WhisperContextPtr old = std::move(d->context);
        d->context.reset();
        d->loadedModelName.reset();
        releaseNow(old);
    }

    auto promise = std::make_shared<QPromise<LoadOutcome>>();
    promise->start();
    auto cancel = std::make_shared<CancellationSource>();
    PendingLoad pending{model.name, generation, cancel, promise->future()};
    d->pending = pending;
    // The new flag serves only to count the load as work. The loader does not receive it, so
    // abortAll() does not stop a load; the cancellation token decides what becomes of its result.
    runLoad(d->loader, *model.filePath, cancel->token(), promise,
            std::make_shared<RunUnderWay>(d->work, std::make_shared<WhisperAbortFlag>()));
    d->trace->detail(runID, QStringLiteral("model_load"), QStringLiteral("scheduled model=") + model.name);

    const LoadOutcome out = co_await QFuture<LoadOutcome>(pending.future);
    if (!self)
        co_return LocalTranscriptionError::cancelled();
    if (out.error) {
        // Clears only its own entry. If another load has taken its place, the name or the
        // generation differs and that entry stays.
        if (d->pending && d->pending->matches(model.name, generation))
            d->pending.reset();
        co_return *out.error;
    }
    co_return finishLoad(out.context, model.name, generation, runID);
}

ModelLoadResult LocalTranscriptionService::finishLoad(const WhisperContextPtr &context, const QString &modelName,
                                                      quint64 generation, const QUuid &runID)
{
    // A load can pass its own token check and still be overtaken before its waiter resumes. This
    // comparison catches that case and gives the model back.
    if (generation != d->loadGeneration) {
        if (d->pending && d->pending->matches(modelName, generation))
            d->pending.reset();
        releaseNow(context);
        d->trace->detail(runID, QStringLiteral("model_load"), QStringLiteral("discarded generation=%1").arg(generation));
        return LocalTranscriptionError::cancelled();
    }
    if (d->pending && d->pending->matches(modelName, generation))
        d->pending.reset();
    // Reached by the second of two joined callers, for whom the first has already installed the
    // context.
    if (d->loadedModelName == modelName && d->context)
        return d->context;

    WhisperContextPtr old = std::move(d->context);
    d->context = context;
    d->loadedModelName = modelName;
    // The comparison keeps a context that is installed again from being freed as its own
    // predecessor.
    if (old && old != context)
        releaseNow(old);
    qCInfo(lcSpeech, "Loaded %s", qUtf8Printable(modelName));
    d->trace->detail(runID, QStringLiteral("model_load"), QStringLiteral("loaded model=") + modelName);
    // Covers a loader that reported success but handed over a null context.
    if (!d->context)
        return LocalTranscriptionError::modelUnavailable(modelName);
    return d->context;
}

void LocalTranscriptionService::cancelPendingLoad(CancelReason reason, const QString &newModelName)
{
    if (!d->pending)
        return;
    const PendingLoad pending = *d->pending;
    d->pending.reset();
    // Only marks the load as unwanted. The loader runs to its end, and runLoad then frees what it
    // produced.
    pending.cancel->cancel();
    if (reason == CancelReason::LoadOther)
        qCInfo(lcSpeech, "Cancelled pending Whisper load for %s before loading %s", qUtf8Printable(pending.modelName),
               qUtf8Printable(newModelName));
    else
        qCInfo(lcSpeech, "Cancelled pending Whisper load for %s during unload", qUtf8Printable(pending.modelName));
}

QCoro::Task<void> LocalTranscriptionService::unloadModel(ModelFree free)
{
    // The model goes first and the gate's release is detached, so the caller does not wait for
    // runs still under way; the gate is freed once they have ended.
    dropModel(free);
    // The voice-activity model serves only runs of a loaded model; kept, it held megabytes for the
    // rest of the process. The next run's detection loads it again (a file under a megabyte).
    if (d->gate)
        releaseGateAfter(d->work->idle(), d->gate);
    co_return;
}

void LocalTranscriptionService::dropModel(ModelFree free)
{
    // Raised before the cancel, so that a load which has already read its token as valid is still
    // refused in finishLoad.
    ++d->loadGeneration;
    cancelPendingLoad(CancelReason::Unload);
    WhisperContextPtr old = std::move(d->context);
    d->context.reset();
    d->loadedModelName.reset();
    // Later keeps the memory until the timer, the next load or an immediate unload frees it. Now
    // also frees what earlier unloads had put off.
    if (free == ModelFree::Later) {
        holdForLater(std::move(old));
    } else {
        freeHeldModels();
        releaseNow(old);
    }
    qCInfo(lcSpeech, "Unloaded current Whisper model");
}

QCoro::Task<void> LocalTranscriptionService::shutdown()
{
    // A reference of its own, because the registry is still needed while the coroutine is
    // suspended.
    const std::shared_ptr<Work> work = d->work;
    // Aborted before the model is dropped: the free queues behind the context's runs and would
    // otherwise wait for a whole inference.
    work->abortAll();
    dropModel(ModelFree::Now);
    // The runs end at their abort, after the voice-activity detection beside them.
    QFuture<void> idle = work->idle();
    co_await idle;
    // Each free is queued behind its context's last run; another release waits for it.
    std::vector<WhisperContextPtr> releasing;
    // The strong references are collected before the first await of this step, since releaseNow
    // may change the list while the coroutine is suspended.
    for (const std::weak_ptr<WhisperContextServing> &weak : d->released) {
        if (WhisperContextPtr context = weak.lock())
            releasing.push_back(std::move(context));
    }
    for (const WhisperContextPtr &context : releasing)
        co_await context->releaseModel();
    // Comes last, when no run is left that could be using the gate.
    if (const std::shared_ptr<VoiceActivityGating> gate = d->gate)
        co_await gate->releaseModel();
    qCInfo(lcSpeech, "Speech engine stopped for quit");
}

// Counts model loads as well as runs, since both register a flag.
int LocalTranscriptionService::workUnderWay() const
{
    return int(d->work->flags.size());
}

QString LocalTranscriptionService::probabilityBucket(float p)
{
    if (p < 0.6f)
        return QStringLiteral("<0.60");
    if (p < 0.8f)
        return QStringLiteral("0.60-0.80");
    if (p < 0.9f)
        return QStringLiteral("0.80-0.90");
    if (p < 0.97f)
        return QStringLiteral("0.90-0.97");
    return QStringLiteral(">=0.97");
}

// Gets samples (prepared or decoded), starts the gate and the quality measurement, settles the
// language, runs the model and only then weighs the answers. The language is the hint if there is
// one, else the best of several candidates, else left open.
QCoro::Task<Result<ASRTranscription, LocalTranscriptionError>> LocalTranscriptionService::transcribe(TranscriptionRequest request)
{
    using Outcome = Result<ASRTranscription, LocalTranscriptionError>;
    // The run's own reference: an unload during one of the awaits below clears the service's
    // pointer, not this one.
    WhisperContextPtr context = d->context;
    if (!context)
        co_return LocalTranscriptionError::modelUnavailable(request.model.displayName);
    // Each run needs a flag, even if the caller does not mean to abort it, because shutdown stops
    // runs through the registered flags.
    if (!request.abortFlag)
        request.abortFlag = std::make_shared<WhisperAbortFlag>();
    // Lives in the coroutine's frame, so the run is counted until it returns, by whichever of the
    // exits below.
    const RunUnderWay underWay(d->work, request.abortFlag);

    PipelineTracing *trace = d->trace;
    const bool timed = trace->isEnabled();
    const QUuid run = request.runID;
    auto phaseStart = [&](const QString &phase) {
        if (timed)
            trace->detail(run, phase, QStringLiteral("start"));
        // The time is returned with tracing off as well, since callers keep it as the start of the
        // phase.
        return d->clock->now();
    };
    auto phaseEnd = [&](const QString &phase, Duration started) {
        if (timed)
            trace->completed(run, phase, d->clock->now() - started);
    };

    SampleBuffer samples;
    std::optional<bool> preparedSpeech;
    std::optional<AudioQualityMetrics> preparedQuality;
    const bool prepared = request.prepared && request.prepared->samples;
    if (prepared) {
        samples = request.prepared->samples;
        preparedSpeech = request.prepared->containsSpeech;
        preparedQuality = request.prepared->quality;
        trace->detail(run, QStringLiteral("audio_decode"), QStringLiteral("prepared samples=%1").arg(samples->size()));
    } else {
        // Audio decode, off the main thread.
        const QString decodePhase = QStringLiteral("audio_decode");
        const Duration decodeStarted = phaseStart(decodePhase);
        std::shared_ptr<AudioSampleReading> reader = d->reader;
        const bool tolerant = request.readsIncompleteAudio;
        const QString path = request.audioPath;
        // A named future: GCC 12 mishandles lambda captures inside a co_await expression.
        QFuture<std::shared_ptr<Result<std::vector<float>, LocalTranscriptionError>>> reading =
            QtConcurrent::run(&backgroundPool(), [reader, tolerant, path] {
                // Shared so that the samples can be moved out of the result below; a whole
                // recording would be costly to copy.
                return std::make_shared<Result<std::vector<float>, LocalTranscriptionError>>(
                    tolerant ? reader->readSamples(path, std::numeric_limits<int64_t>::max()) : reader->readSamples(path));
            });
        auto read = co_await reading;
        phaseEnd(decodePhase, decodeStarted);
        if (!read->ok())
            co_return read->error();
        samples = makeSampleBuffer(std::move(read->value()));
        trace->detail(run, decodePhase, QStringLiteral("samples=%1").arg(samples->size()));
    }

    // Gate and quality run beside detection and inference, unless they were ready already.
    const QString gatePhase = QStringLiteral("vad_gate");
    const Duration gateStarted = phaseStart(gatePhase);
    // Prepared samples may come without a decision, and then the gate still has to hear them.
    const bool gateReady = prepared && preparedSpeech.has_value();
    // A null gate skips the detection when the decision is already known. The task is under way
    // from this line on and is awaited after the inference.
    QCoro::Task<GateAnswer> gateTask = gateSpeech(gateReady ? nullptr : d->gate, samples, d->clock);
    // Prepared samples are not measured again, even if they came without a quality.
    QFuture<std::optional<AudioQualityMetrics>> qualityFuture = prepared
        ? QtFuture::makeReadyFuture(preparedQuality)
        : QtConcurrent::run(&backgroundPool(), [samples] { return AudioQualityMetrics::measure(*samples, 16000.0); });
    Duration started{};
    // Known silence needs no inference: the run would only be thrown away.
    if (gateReady && preparedSpeech == false) {
        co_await std::move(gateTask);
        trace->detail(run, gatePhase, QStringLiteral("speech=false prepared"));
        // An abort outranks silence, as it does in the checks at the end.
        if (request.abortFlag->isAborted())
            co_return LocalTranscriptionError::transcriptionAborted();
        co_return LocalTranscriptionError::noSpeechDetected();
    }

    std::optional<QString> language = request.languageHint;
    std::optional<LanguageDecision> decision;
    // With a hint, or with fewer than two candidates, there is no choice to make and the extra
    // detection pass is saved.
    if (!language && request.languageCandidates.size() > 1) {
        const QString detectPhase = QStringLiteral("stop_language_detection");
        started = phaseStart(detectPhase);
        SampleBuffer head = samples;
        // Only the beginning is listened to: of a 60-second recording with 960,000 samples the
        // first 480,000 are copied, while a shorter one is passed on without a copy.
        if (samples->size() > kDetectionSamples)
            head = makeSampleBuffer(std::vector<float>(samples->begin(), samples->begin() + kDetectionSamples));
        const std::optional<LanguageProbabilities> detected = co_await context->detectLanguage(head);
        phaseEnd(detectPhase, started);
        // A failed detection is no error: the language stays open and the inference goes ahead
        // without one.
        if (detected) {
            // Restricted first, so a language outside the candidates cannot win, however probable
            // it was.
            const auto best = mostProbableLanguage(restrictLanguageProbabilities(*detected, request.languageCandidates));
            if (best) {
                qCInfo(lcSpeech, "Language decision source=stop_detection code=%s p=%s", qUtf8Printable(best->first),
                       qUtf8Printable(probabilityBucket(best->second)));
                decision = LanguageDecision{best->first, best->second, std::nullopt};
                language = best->first;
            }
        }
    }

    const QString inferencePhase = QStringLiteral("whisper_inference");
    started = phaseStart(inferencePhase);
    WhisperRun result;
    // The check compares against a fixed language, so it needs one, and it is left out when
    // candidates were given.
    if (request.checksForeignLanguage && language && request.languageCandidates.isEmpty())
        result = co_await runHearingLanguages(context, samples, *language, std::nullopt, request.abortFlag);
    else
        result = co_await context->run(samples, language, std::nullopt, request.abortFlag);
    phaseEnd(inferencePhase, started);

    const GateAnswer gated = co_await std::move(gateTask);
    const std::optional<bool> speech = gateReady ? preparedSpeech : gated.speech;
    // Uses the gate's own end time: a detection that took 200 ms beside a 3-second inference is
    // recorded as 200 ms.
    if (timed)
        trace->completed(run, gatePhase, gated.endedAt - gateStarted);
    const std::optional<AudioQualityMetrics> quality = co_await qualityFuture;
    trace->detail(run, gatePhase,
                  QStringLiteral("speech=") + (speech ? (*speech ? QStringLiteral("true") : QStringLiteral("false"))
                                                     : QStringLiteral("unavailable")));

    if (result.status == WhisperRun::Status::Aborted)
        co_return LocalTranscriptionError::transcriptionAborted();
    // Comes before the failure check, so a silent recording is reported as silent even if the
    // model failed on it. An empty answer is not equal to false, so without a working gate the
    // transcript is kept.
    if (speech == false)
        co_return LocalTranscriptionError::noSpeechDetected();
    if (result.status == WhisperRun::Status::Failed)
        co_return LocalTranscriptionError::transcriptionFailed();
    qCInfo(lcSpeech, "Finished local transcription with %s", qUtf8Printable(request.model.displayName));
    co_return Outcome(recordingTranscription(result, quality, decision));
}

// Runs the model alone, without gate, quality or language detection. A missing model gives a
// failed run here, not an error with the model's name.
QCoro::Task<WhisperRun> LocalTranscriptionService::transcribeSamples(SampleBuffer samples, std::optional<QString> language,
                                                                     WhisperAbortFlagPtr abortFlag, bool hearsLanguages)
{
    WhisperContextPtr context = d->context;
    if (!context)
        co_return WhisperRun::failed();
    if (!abortFlag)
        abortFlag = std::make_shared<WhisperAbortFlag>();
    const RunUnderWay underWay(d->work, abortFlag);
    WhisperDecodingOptions options = d->options;
    // Set on a copy, so the service's own options stay as they were for other runs.
    options.tokenTimestamps = true;
    if (hearsLanguages && language)
        co_return co_await runHearingLanguages(context, std::move(samples), *language, options, abortFlag);
    co_return co_await context->run(std::move(samples), std::move(language), options, abortFlag);
}

// Differs from transcribeSamples in passing no options, which leaves out the token timestamps
// requested there. Hearing the languages needs a given language; without one the plain run is
// made.
QCoro::Task<WhisperRun> LocalTranscriptionService::transcribeRecording(SampleBuffer samples, std::optional<QString> language,
                                                                       WhisperAbortFlagPtr abortFlag, bool hearsLanguages)
{
    WhisperContextPtr context = d->context;
    if (!context)
        co_return WhisperRun::failed();
    if (!abortFlag)
        abortFlag = std::make_shared<WhisperAbortFlag>();
    const RunUnderWay underWay(d->work, abortFlag);
    // As transcribe() runs a recording whose language is settled.
    if (hearsLanguages && language)
        co_return co_await runHearingLanguages(context, std::move(samples), *language, std::nullopt, abortFlag);
    co_return co_await context->run(std::move(samples), std::move(language), std::nullopt, abortFlag);
}

} // namespace qh

#include "moc_LocalTranscriptionService.cpp"
