/*
 * Translates between the controller's ports and the speech area: model store, transcription
 * service and live chunked transcriber. For a live dictation, `start()` wraps a speech handle,
 * `recordingEnded()` fixes its length, and `result()` then gives either a finished transcript or
 * the recording to be transcribed whole through `transcribe()`. Both routes write to the same run
 * notes, keyed by the dictation's id, which is how language evidence from the live attempt reaches
 * the later whole pass. Coroutines that may outlive their adapter or handle copy what they need
 * into locals before the first wait.
 */
#include "dictation/adapters/SpeechAdapters.h"

#include "speech/SileroStreamingVAD.h"
#include "core/AppResources.h"
#include "core/BackgroundPool.h"
#include "dictation/adapters/VocabularyAdapters.h"
#include "speech/FreedMemory.h"
#include "speech/VoiceActivityGate.h"

#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace qh::dictation {

ModelItem toModelItem(const LocalModelItem &item)
{
    return ModelItem{item.name, item.displayName, item.languageMode == WhisperLanguageMode::English};
}

TranscriberResult toTranscriberResult(const DictationTranscriberResult &result)
{
    // None of the switch's cases is a default, so a source added to the speech area needs its own
    // line here, or the result keeps its initial `languageSource`.
    TranscriberResult out;
    // The language as the transcriber left it: settled early, on its first window, or as planned.
    switch (result.language.source) {
    case LanguageSource::Selection: out.languageSource = LanguageOutcome::Source::Selection; break;
    case LanguageSource::EarlyDetection: out.languageSource = LanguageOutcome::Source::EarlyDetection; break;
    case LanguageSource::StopDetection: out.languageSource = LanguageOutcome::Source::StopDetection; break;
    case LanguageSource::WhisperAutoDetect: out.languageSource = LanguageOutcome::Source::WhisperAutoDetect; break;
    }
    out.languageDecision = result.language.decision;
    // The span runs from the first speech to the last, pauses included: speech starting at 1.5 and
    // ending at 4.0 gives 2.5, however little of it was spoken. It stays unset when no speech was
    // measured, when the end is unknown, or when the end does not lie after the start.
    if (const auto &speech = result.report.speech; speech && speech->speechSeconds > 0 && speech->lastSpeechEnd
        && *speech->lastSpeechEnd > speech->firstSpeechStart)
        out.speechSpan = *speech->lastSpeechEnd - speech->firstSpeechStart;
    const DictationTranscriberReport &report = result.report;
    // The values are matched to the fields by position. Several are converted to the same integer
    // type, so two swapped lines would still compile and only the trace would be wrong.
    out.report = TracedTranscription{DictationTranscriberReport::finishRawValue(report.finish),
                                     report.fallbackReason,
                                     qint64(report.chunks),
                                     report.committedSeconds,
                                     report.tailSeconds,
                                     qint64(report.passes),
                                     qint64(report.languagePasses),
                                     report.computeMsWhileRecording,
                                     report.computeMsAfterRelease};
    // A chunked result is final, so it leaves before the fields that serve a second pass are
    // filled: `foreignCheckDue`, `language` and `prepared` keep their initial values. Its
    // foreign-language check is taken from the outcome and replaces the one in the copied
    // transcription.
    if (result.kind == DictationTranscriberResult::Kind::Chunked) {
        out.kind = TranscriberResult::Kind::Chunked;
        out.transcription = result.transcription;
        out.transcription.foreignCheck = result.outcome.foreignCheck;
        return out;
    }
    out.kind = TranscriberResult::Kind::WholeRecording;
    out.foreignCheckDue = result.foreignCheckDue;
    if (result.language.source != LanguageSource::Selection)
        out.language = result.language.hint;
    // Prepared audio without samples is dropped here, and `transcribe()` makes the same test
    // again, so a later pass is not handed an empty preparation in place of the recording.
    if (result.prepared && result.prepared->samples)
        out.prepared = result.prepared;
    return out;
}

QFuture<bool> modelReadyFuture(SharedValue<Result<void, LocalTranscriptionError>> loading)
{
    // A load that has already ended is answered at once, without a coroutine or a promise.
    if (loading.isReady())
        return QtFuture::makeReadyFuture(loading.peek()->ok());
    // The promise is shared with the coroutine below, which outlives this call when the load is
    // still running. The future is taken before the promise is moved away.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> ready = promise->future();
    // The lambda captures nothing and takes its state as parameters on purpose. Parameters are
    // kept in the coroutine's frame, while captures would belong to the temporary lambda, which is
    // gone at the end of this statement, before the load finishes.
    [](SharedValue<Result<void, LocalTranscriptionError>> value, std::shared_ptr<QPromise<bool>> out) -> QCoro::Task<void> {
        const Result<void, LocalTranscriptionError> loaded = co_await value;
        out->addResult(loaded.ok());
        out->finish();
    }(std::move(loading), std::move(promise));
    return ready;
}

// Two kinds stay distinct for the controller and the rest become `Other`, with the user message
// kept in each case. A model name the store does not know, made as `UnavailableModel` below,
// therefore arrives as `Other`.
ModelStoreError toModelStoreError(const LocalModelStoreError &error)
{
    switch (error.kind) {
    case LocalModelStoreError::Kind::DownloadCancelled: return {ModelStoreError::Kind::DownloadCancelled, error.userMessage()};
    case LocalModelStoreError::Kind::DownloadsInProgress: return {ModelStoreError::Kind::DownloadsInProgress, error.userMessage()};
    default: return {ModelStoreError::Kind::Other, error.userMessage()};
    }
}

// ---- LocalModelStoreAdapter ---------------------------------------------------------------------

std::optional<ModelItem> LocalModelStoreAdapter::selectedModel() const
{
    if (const auto item = m_store->selectedModel())
        return toModelItem(*item);
    return std::nullopt;
}

std::optional<ModelSelectionIssue> LocalModelStoreAdapter::selectionIssue() const
{
    const auto issue = m_store->selectionIssue();
    if (!issue)
        return std::nullopt;
    ModelSelectionIssue out;
    // The cast goes by number and the compiler checks nothing: a case inserted in the middle of
    // one enum alone would shift the meaning of those after it.
    out.kind = ModelSelectionIssue::Kind(int(issue->kind)); // same cases, same order
    out.previousModelName = issue->previousModelName;
    out.downloadedModelCount = issue->downloadedModelCount;
    return out;
}

QCoro::Task<Result<void, ModelStoreError>> LocalModelStoreAdapter::download(ModelItem model, bool selectsWhenDone, QVariant journalEntry)
{
    // The controller's item is only a name and labels, so the store's own item is looked up again.
    // It may have left the list since the controller got it.
    const auto item = m_store->availableModel(model.name);
    if (!item)
        co_return toModelStoreError(LocalModelStoreError::make(LocalModelStoreError::Kind::UnavailableModel, model.name));
    // A variant that does not hold a journal entry, such as an empty one, leaves `entry` unset,
    // and the download is asked for without resume information.
    std::optional<ModelDownloadJournal::Entry> entry;
    if (journalEntry.canConvert<ModelDownloadJournal::Entry>())
        entry = journalEntry.value<ModelDownloadJournal::Entry>();
    // Both pointers are copied before the wait because the adapter may be destroyed during it.
    // After the wait, reading `m_store` or `m_alive` through `this` would touch freed memory.
    const std::shared_ptr<LocalModelStore> store = m_store;
    const std::shared_ptr<bool> alive = m_alive;
    const LocalModelStore::ItemResult result = co_await store->download(*item, selectsWhenDone, entry);
    // Tested before the result, so even a download that succeeded is reported as cancelled once
    // the adapter is gone.
    if (!*alive)
        co_return ModelStoreError{ModelStoreError::Kind::DownloadCancelled, {}};
    if (!result.ok())
        co_return toModelStoreError(result.error());
    co_return Result<void, ModelStoreError>();
}

QCoro::Task<QList<ModelStore::ResumableDownload>> LocalModelStoreAdapter::downloadsToResume(QDateTime now)
{
    const std::shared_ptr<LocalModelStore> store = m_store;
    const std::shared_ptr<bool> alive = m_alive;
    const auto resumable = co_await store->downloadsToResume(std::move(now));
    QList<ResumableDownload> out;
    if (!*alive)
        co_return out;
    // The entry goes out whole inside the variant, and `download()` unpacks it when the controller
    // hands it back. The controller itself only carries it.
    for (const auto &[item, entry] : resumable)
        out.append(ResumableDownload{toModelItem(item), entry.selectsWhenDone, QVariant::fromValue(entry)});
    co_return out;
}

Result<void, ModelStoreError> LocalModelStoreAdapter::select(const ModelItem &model)
{
    // As in `download()`, the name is resolved first, and an unknown one fails without the store's
    // selection being touched.
    const auto item = m_store->availableModel(model.name);
    if (!item)
        return toModelStoreError(LocalModelStoreError::make(LocalModelStoreError::Kind::UnavailableModel, model.name));
    const auto selected = m_store->select(*item);
    if (!selected.ok())
        return toModelStoreError(selected.error());
    return {};
}

Result<void, ModelStoreError> LocalModelStoreAdapter::deleteModel(const ModelItem &model)
{
    // An unknown name is an error here too, not a deletion that silently succeeds.
    const auto item = m_store->availableModel(model.name);
    if (!item)
        return toModelStoreError(LocalModelStoreError::make(LocalModelStoreError::Kind::UnavailableModel, model.name));
    const auto deleted = m_store->deleteModel(*item);
    if (!deleted.ok())
        return toModelStoreError(deleted.error());
    return {};
}

Result<void, ModelStoreError> LocalModelStoreAdapter::moveModelsFolder(const QString &folder)
{
    const auto moved = m_store->moveModelsFolder(folder);
    if (!moved.ok())
        return toModelStoreError(moved.error());
    return {};
}

// ---- LocalTranscriptionAdapter ------------------------------------------------------------------

TranscriptionModel LocalTranscriptionAdapter::transcriptionModel(const ModelItem &model) const
{
    // Built anew for each load and each transcription, so the path follows the store's present
    // list. A name missing from that list leaves `filePath` empty.
    TranscriptionModel out{model.name, model.displayName, std::nullopt};
    if (const auto item = m_models.item(model))
        out.filePath = item->fileURL;
    return out;
}

QCoro::Task<Result<void, LocalTranscriptionError>> LocalTranscriptionAdapter::loadModel(ModelItem model, QUuid operationId,
                                                                                   CancellationToken token)
{
    // Cancelled before the start, the service is not called at all. Cancelled during the load, the
    // answer is still `cancelled`, even if the load itself failed, because the second test comes
    // before the error is looked at.
    if (token.isCancelled())
        co_return LocalTranscriptionError::cancelled();
    const ModelLoadResult loaded = co_await m_service.loadModel(transcriptionModel(model), operationId);
    // The service's load cannot be stopped half-way; a cancelled caller drops its result.
    if (token.isCancelled())
        co_return LocalTranscriptionError::cancelled();
    if (!loaded.ok())
        co_return loaded.error();
    co_return Result<void, LocalTranscriptionError>();
}

QCoro::Task<Result<ASRTranscription, LocalTranscriptionError>> LocalTranscriptionAdapter::transcribe(Request request)
{
    TranscriptionRequest converted;
    converted.audioPath = request.audioPath;
    // The path is passed in either case; prepared samples are an addition to it.
    if (request.prepared && request.prepared->samples)
        converted.prepared = request.prepared;
    converted.model = transcriptionModel(request.model);
    converted.languageHint = request.languageHint;
    converted.languageCandidates = request.languageCandidates;
    converted.readsIncompleteAudio = request.readsIncompleteAudio;
    converted.checksForeignLanguage = request.checksForeignLanguage;
    converted.runID = request.runId;
    converted.abortFlag = std::make_shared<WhisperAbortFlag>();
    // The flag is set from whatever thread cancels; whisper.cpp reads it on its own threads.
    quint64 callback = 0;
    // The callback owns a share of the flag, so a cancel that comes late still writes to live
    // memory. A token that cannot be cancelled gets no callback, and the 0 above is then never
    // used as an id.
    if (request.abort.canBeCancelled())
        callback = request.abort.onCancel([flag = converted.abortFlag] { flag->abort(); });
    // Copied before the wait, so that noting the result does not read a member through an adapter
    // that may be gone by then.
    DictationRunNotes *notes = m_notes;
    const auto result = co_await m_service.transcribe(std::move(converted));
    // The same condition as at registration, so only an id that was really handed out is removed.
    // It runs before the error test, so a failed run unregisters as well.
    if (request.abort.canBeCancelled())
        request.abort.removeCallback(callback);
    // A failed run notes nothing and leaves any language evidence in place for a further attempt
    // under the same id.
    if (!result.ok())
        co_return result.error();
    ASRTranscription transcription = *result;
    if (notes) {
        notes->noteTranscript(request.runId, result->text, result->tokenConfidences);
        // The check the live transcriber made before it handed the recording back; without one,
        // the check made on this pass stays.
        if (LanguageProbabilities heard = notes->takeLanguageEvidence(request.runId); !heard.isEmpty())
            transcription.foreignCheck = std::move(heard);
    }
    co_return transcription;
}

QCoro::Task<void> LocalTranscriptionAdapter::loadVoiceActivityModel()
{
    co_await m_service.loadVoiceActivityModel();
}

QCoro::Task<void> LocalTranscriptionAdapter::unloadModel()
{
    co_await m_service.unloadModel();
}

QCoro::Task<void> LocalTranscriptionAdapter::unloadModelFreeingLater()
{
    co_await m_service.unloadModel(LocalTranscriptionService::ModelFree::Later);
}

QCoro::Task<void> LocalTranscriptionAdapter::shutdown()
{
    co_await m_service.shutdown();
}

// Returns without waiting: the future of the background trim is dropped, which neither blocks on
// the trim nor cancels it.
void LocalTranscriptionAdapter::returnFreedMemory()
{
    m_service.freeHeldModels(); // on the model's own worker, which trims after it
    // Trimming walks every arena: not on the main thread. The transcript's cleanup read ICU's data.
    (void)QtConcurrent::run(&backgroundPool(), [] { qh::returnMemoryAfterUse(); });
}

// ---- ChunkedDictationTranscription ---------------------------------------------------------------

namespace {

// One dictation's speech-area handle in the controller's view. The result is finished once,
// with the first sample count the recording ended at; the speech handle cancels a transcriber
// that never finished when it goes.
class SpeechTranscriberHandle final : public TranscriberHandle {
public:
    SpeechTranscriberHandle(std::shared_ptr<qh::DictationTranscriberHandle> handle, DictationRunNotes *notes)
        : m_handle(std::move(handle)), m_notes(notes)
    {
    }
    Q_DISABLE_COPY_MOVE(SpeechTranscriberHandle)

    QUuid operationId() const override { return m_handle->operationID(); }

    void recordingEnded(qint64 sampleCount) override
    {
        // The first count wins. After 16000, a second call with 16400 changes nothing, and after
        // `cancel()` no count is accepted at all.
        if (m_endSample || m_cancelled)
            return;
        m_endSample = sampleCount;
        m_handle->beginFinishing(sampleCount);
    }

    QCoro::Task<Result<TranscriberResult, LocalTranscriptionError>> result() override
    {
        // Without an end sample there is nothing to finish up to, so asking before
        // `recordingEnded()` gives an abort instead of waiting for the recording to end.
        if (m_cancelled || !m_endSample)
            co_return LocalTranscriptionError::transcriptionAborted();
        // Held by the coroutine: the controller may drop this object while it waits.
        const std::shared_ptr<qh::DictationTranscriberHandle> handle = m_handle;
        DictationRunNotes *notes = m_notes;
        auto finishing = handle->result(*m_endSample);
        const qh::DictationTranscriberHandle::Outcome outcome = co_await std::move(finishing);
        if (!outcome.ok())
            co_return outcome.error();
        const DictationTranscriberResult &finished = outcome.value();
        // A chunked transcript is noted with its token confidences for term correction. A
        // recording handed back whole has no transcript yet, so only the languages heard are
        // noted, for `transcribe()` to pick up. An absent check is noted as empty, which
        // `transcribe()` treats like none.
        if (notes) {
            if (finished.kind == DictationTranscriberResult::Kind::Chunked)
                notes->noteTranscript(handle->operationID(), finished.transcription.text,
                                      finished.transcription.tokenConfidences);
            else
                notes->noteLanguageEvidence(handle->operationID(),
                                            finished.language.foreignCheck.value_or(LanguageProbabilities{}));
        }
        co_return toTranscriberResult(finished);
    }

    void cancel() override
    {
        // Set for good: from here on `recordingEnded()` is ignored and a new `result()` call
        // aborts.
        m_cancelled = true;
        m_handle->cancel();
    }

private:
    std::shared_ptr<qh::DictationTranscriberHandle> m_handle;
    DictationRunNotes *m_notes;
    // Empty until the recording has ended; a value also means that finishing has begun.
    std::optional<qint64> m_endSample;
    bool m_cancelled = false;
};

} // namespace

ChunkedDictationTranscription::ChunkedDictationTranscription(DictationASREngine &engine, DictationTranscriber::MakeVAD makeVAD,
                                                             Options options)
    : m_engine(engine), m_makeVAD(std::move(makeVAD)), m_options(std::move(options))
{
}

ChunkedDictationTranscription::~ChunkedDictationTranscription()
{
    // At the end of the process: no analysis may still run on a detector model while the
    // process goes, nor start again.
    for (const std::weak_ptr<DictationTranscriber> &weak : m_started) {
        // The locked pointer keeps the transcriber alive until its work has stopped. Those already
        // destroyed have nothing to wait for and are skipped.
        if (const std::shared_ptr<DictationTranscriber> transcriber = weak.lock()) {
            // Cancelled before the wait, so that no new analysis follows the one being waited for.
            transcriber->cancel();
            transcriber->waitForIdle();
        }
    }
}

std::shared_ptr<TranscriberHandle> ChunkedDictationTranscription::start(const ModelItem &model, const QUuid &operationId,
                                                                        const QString &recordingPath,
                                                                        const DictationLanguagePlan &plan,
                                                                        SharedValue<Result<void, LocalTranscriptionError>> modelLoading)
{
    // The engine transcribes on the model the controller loads for this dictation.
    Q_UNUSED(model);
    DictationTranscriber::Setup setup;
    setup.operationID = operationId;
    setup.language = plan;
    // Replaces whatever early detection the plan carried, so it has to come after the plan is
    // copied.
    setup.language.earlyDetection = m_options.earlyDetection; // the settings read at launch
    setup.chunking = m_options.chunking;
    setup.pollInterval = m_options.pollInterval;
    auto handle = std::make_shared<qh::DictationTranscriberHandle>(setup, &m_engine, std::make_shared<GrowingWAVSource>(recordingPath),
                                                                   m_makeVAD, modelReadyFuture(std::move(modelLoading)), nullptr,
                                                                   m_options.clock);
    // Entries of finished dictations are dropped at each start, otherwise the list would grow by
    // one for every dictation until the end of the process.
    std::erase_if(m_started, [](const std::weak_ptr<DictationTranscriber> &weak) { return weak.expired(); });
    // Registered before the return below, which moves `handle` away and leaves it null.
    m_started.push_back(handle->transcriber());
    return std::make_shared<SpeechTranscriberHandle>(std::move(handle), m_options.notes);
}

DictationTranscriber::MakeVAD ChunkedDictationTranscription::bundledVoiceActivity()
{
    // The path is looked up once, here, and copied into the maker. Each call of the maker then
    // creates a separate detector, so dictations share no detector state through it.
    const std::optional<QString> model = bundledResourcePath(QStringLiteral("models/") + QLatin1String(kSileroModelFileName));
    return [model]() -> std::unique_ptr<StreamingVAD> {
        if (!model)
            return nullptr;
        return SileroStreamingVAD::create(*model, 1, 4);
    };
}

} // namespace qh::dictation
