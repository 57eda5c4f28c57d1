#pragma once

#include "speech/AudioSampleReader.h"
#include "speech/LocalTranscriptionError.h"
#include "speech/PipelineTracing.h"
#include "speech/TranscriptText.h"
#include "speech/TranscriptionTypes.h"
#include "speech/VoiceActivityGate.h"
#include "speech/WhisperContext.h"

#include "audio/AudioQuality.h"
#include "core/Result.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class Clock;

using WhisperContextPtr = std::shared_ptr<WhisperContextServing>;
using ModelLoadResult = Result<WhisperContextPtr, LocalTranscriptionError>;

// A whole recording's transcription from its run, as transcribe() returns it.
ASRTranscription recordingTranscription(const WhisperRun &run, std::optional<AudioQualityMetrics> quality,
                                        std::optional<LanguageDecision> decision);

// What the chunked dictation transcriber needs of the engine.
class DictationASREngine {
public:
    virtual ~DictationASREngine() = default;
    // `hearsLanguages` (with a language): the run reports the languages it heard
    // (WhisperRun::heardLanguages) at the cost of one decoder step, not another encoder pass.
    virtual QCoro::Task<WhisperRun> transcribeSamples(SampleBuffer samples, std::optional<QString> language,
                                                      WhisperAbortFlagPtr abortFlag, bool hearsLanguages) = 0;
    // The run transcribe() makes over a whole recording, on these samples: the same options, so
    // the same words (a chunk's run adds token times for stitching).
    virtual QCoro::Task<WhisperRun> transcribeRecording(SampleBuffer samples, std::optional<QString> language,
                                                        WhisperAbortFlagPtr abortFlag, bool hearsLanguages) = 0;
    // The installed context (for language detection); none without a model.
    virtual WhisperContextPtr whisperContext() const = 0;
};

// Owns the Whisper model loaded for dictation and transcribes recordings with it. Thread: main
// thread; its fields are touched only there. Loads are numbered by a generation counter so a
// superseded or unloaded load is discarded; whisper.cpp handles are freed on their context's
// own worker, after any run queued there. The runs under way are counted with their abort flags,
// so that the quit can stop them and wait for them.
class LocalTranscriptionService : public QObject, public DictationASREngine {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalTranscriptionService)
public:
    using ContextLoader = std::function<QCoro::Task<ModelLoadResult>(QString modelPath)>;

    LocalTranscriptionService(const WhisperDecodingOptions &decodingOptions,
                              std::shared_ptr<VoiceActivityGating> voiceActivityGate,
                              PipelineTracing *trace = nullptr, QObject *parent = nullptr);
    // For tests: another loader, reader and clock.
    LocalTranscriptionService(const WhisperDecodingOptions &decodingOptions,
                              std::shared_ptr<VoiceActivityGating> voiceActivityGate, ContextLoader loader,
                              std::shared_ptr<AudioSampleReading> reader, PipelineTracing *trace,
                              Clock *clock, QObject *parent = nullptr);
    ~LocalTranscriptionService() override;

    static ContextLoader defaultContextLoader(const WhisperDecodingOptions &options);

    const WhisperDecodingOptions &decodingOptions() const;
    std::optional<QString> loadedModelName() const;
    quint64 loadGeneration() const;
    bool hasPendingLoad() const;

    // When an unload gives the model's memory back.
    enum class ModelFree {
        Now,
        // At freeHeldModels(), the next load or unload, or kHeldModelLimitMs after the unload at the
        // latest: unmapping hundreds of megabytes holds up the process's page faults, and so
        // whatever the main thread does meanwhile (a dictation's delivery).
        Later,
    };
    static constexpr int kHeldModelLimitMs = 5000;

    // Frees a model held by unloadModel(ModelFree::Later) first.
    QCoro::Task<ModelLoadResult> loadModel(TranscriptionModel model, QUuid runID);
    // Loads the voice-activity model ahead of the first detection (nothing without a gate).
    QCoro::Task<void> loadVoiceActivityModel();
    // The model is out of use at once either way. The voice-activity model goes too, once the
    // runs under way have ended.
    QCoro::Task<void> unloadModel(ModelFree free = ModelFree::Now);
    void freeHeldModels();
    // At the end of the process: aborts every run under way (whisper.cpp stops at its next pass),
    // unloads the model and resumes once those runs, the voice-activity detections beside them and
    // any model load have ended and the models are freed. Neither model is used after it.
    QCoro::Task<void> shutdown();
    // Transcriptions, chunk passes and model loads under way.
    int workUnderWay() const;
    QCoro::Task<Result<ASRTranscription, LocalTranscriptionError>> transcribe(TranscriptionRequest request);

    QCoro::Task<WhisperRun> transcribeSamples(SampleBuffer samples, std::optional<QString> language,
                                              WhisperAbortFlagPtr abortFlag, bool hearsLanguages) override;
    QCoro::Task<WhisperRun> transcribeRecording(SampleBuffer samples, std::optional<QString> language,
                                                WhisperAbortFlagPtr abortFlag, bool hearsLanguages) override;
    WhisperContextPtr whisperContext() const override;

    // ">=0.97", "0.90-0.97", "0.80-0.90", "0.60-0.80", "<0.60".
    static QString probabilityBucket(float probability);

private:
    struct PendingLoad;
    struct Work;
    class RunUnderWay;
    enum class CancelReason { LoadOther, Unload };
    ModelLoadResult finishLoad(const WhisperContextPtr &context, const QString &modelName, quint64 generation,
                               const QUuid &runID);
    void cancelPendingLoad(CancelReason reason, const QString &newModelName = {});
    void releaseNow(const WhisperContextPtr &context);
    void holdForLater(WhisperContextPtr context);
    // unloadModel without giving back the voice-activity model (the quit frees it last).
    void dropModel(ModelFree free);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
