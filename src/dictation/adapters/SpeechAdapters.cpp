#include "dictation/adapters/SpeechAdapters.h"

#include <QPointer>

namespace qh::dictation {

ModelItem toModelItem(const SpeechModelItem &item)
{
    return ModelItem{item.name, item.displayName, item.languageMode == ModelLanguageMode::English};
}

TranscriptionError toTranscriptionError(const LocalTranscriptionError &error)
{
    using From = LocalTranscriptionError::Kind;
    using To = TranscriptionError::Kind;
    switch (error.kind) {
    case From::ModelUnavailable: return {To::ModelUnavailable, error.payload};
    case From::ModelLoadFailed: return {To::ModelLoadFailed, error.payload};
    case From::RecordingCaptureFailed: return {To::RecordingCaptureFailed, {}};
    case From::InvalidAudioData: return {To::InvalidAudioData, {}};
    case From::TranscriptionFailed: return {To::TranscriptionFailed, {}};
    case From::NoSpeechDetected: return {To::NoSpeechDetected, {}};
    case From::TranscriptionAborted: return {To::TranscriptionAborted, {}};
    // A recording that cannot be read is a failed transcription; the file system's text goes to the log.
    case From::FileReadFailed: return {To::TranscriptionFailed, error.payload};
    case From::Cancelled: return {To::Cancelled, {}};
    }
    return {To::TranscriptionFailed, {}};
}

ModelStoreError toModelStoreError(const LocalModelStoreError &error)
{
    switch (error.kind) {
    case LocalModelStoreError::Kind::DownloadCancelled: return {ModelStoreError::Kind::DownloadCancelled, error.userMessage()};
    case LocalModelStoreError::Kind::DownloadsInProgress: return {ModelStoreError::Kind::DownloadsInProgress, error.userMessage()};
    default: return {ModelStoreError::Kind::Other, error.userMessage()};
    }
}

AsrTranscription toAsrTranscription(const ASRTranscription &transcription)
{
    AsrTranscription out;
    out.text = transcription.text;
    if (transcription.diagnostics) {
        out.segmentCount = int(transcription.diagnostics->segmentCount);
        out.languageCode = transcription.diagnostics->languageCode;
    }
    if (transcription.languageDecision) {
        out.languageDecision = dictation::LanguageDecision{transcription.languageDecision->code,
                                                           double(transcription.languageDecision->probability),
                                                           transcription.languageDecision->speechSeconds.value_or(0)};
        if (!out.languageCode)
            out.languageCode = transcription.languageDecision->code;
    }
    if (transcription.tokenConfidences) {
        for (const ASRTokenConfidence &token : *transcription.tokenConfidences)
            out.tokenProbabilities.append(double(token.probability));
    }
    if (transcription.audioQuality) {
        out.audioQuality = dictation::AudioQualityMetrics{double(transcription.audioQuality->speechLevel),
                                                          double(transcription.audioQuality->noiseFloor),
                                                          transcription.audioQuality->duration};
    }
    return out;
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
    out.kind = ModelSelectionIssue::Kind(int(issue->kind)); // same cases, same order
    out.previousModelName = issue->previousModelName;
    out.downloadedModelCount = issue->downloadedModelCount;
    return out;
}

QCoro::Task<Result<void, ModelStoreError>> LocalModelStoreAdapter::download(ModelItem model, bool selectsWhenDone, QVariant journalEntry)
{
    const auto item = m_store->availableModel(model.name);
    if (!item)
        co_return toModelStoreError(LocalModelStoreError::make(LocalModelStoreError::Kind::UnavailableModel, model.name));
    std::optional<ModelDownloadJournal::Entry> entry;
    if (journalEntry.canConvert<ModelDownloadJournal::Entry>())
        entry = journalEntry.value<ModelDownloadJournal::Entry>();
    const std::shared_ptr<LocalModelStore> store = m_store;
    const std::shared_ptr<bool> alive = m_alive;
    const LocalModelStore::ItemResult result = co_await store->download(*item, selectsWhenDone, entry);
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
    for (const auto &[item, entry] : resumable)
        out.append(ResumableDownload{toModelItem(item), entry.selectsWhenDone, QVariant::fromValue(entry)});
    co_return out;
}

Result<void, ModelStoreError> LocalModelStoreAdapter::select(const ModelItem &model)
{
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
    TranscriptionModel out{model.name, model.displayName, std::nullopt};
    if (const auto item = m_models.item(model))
        out.filePath = item->filePath;
    return out;
}

QCoro::Task<Result<void, TranscriptionError>> LocalTranscriptionAdapter::loadModel(ModelItem model, QUuid operationId,
                                                                                   CancellationToken token)
{
    if (token.isCancelled())
        co_return TranscriptionError{TranscriptionError::Kind::Cancelled, {}};
    const ModelLoadResult loaded = co_await m_service.loadModel(transcriptionModel(model), operationId);
    // The service's load cannot be stopped half-way; a cancelled caller drops its result.
    if (token.isCancelled())
        co_return TranscriptionError{TranscriptionError::Kind::Cancelled, {}};
    if (!loaded.ok())
        co_return toTranscriptionError(loaded.error());
    co_return Result<void, TranscriptionError>();
}

QCoro::Task<Result<AsrTranscription, TranscriptionError>> LocalTranscriptionAdapter::transcribe(Request request)
{
    TranscriptionRequest converted;
    converted.audioPath = request.audioPath;
    converted.model = transcriptionModel(request.model);
    converted.languageHint = request.languageHint;
    converted.languageCandidates = request.languageCandidates;
    converted.readsIncompleteAudio = request.readsIncompleteAudio;
    converted.runID = request.runId;
    converted.abortFlag = std::make_shared<WhisperAbortFlag>();
    // The flag is set from whatever thread cancels; whisper.cpp reads it on its own threads.
    quint64 callback = 0;
    if (request.abort.canBeCancelled())
        callback = request.abort.onCancel([flag = converted.abortFlag] { flag->abort(); });
    const auto result = co_await m_service.transcribe(std::move(converted));
    if (request.abort.canBeCancelled())
        request.abort.removeCallback(callback);
    if (!result.ok())
        co_return toTranscriptionError(result.error());
    co_return toAsrTranscription(*result);
}

QCoro::Task<void> LocalTranscriptionAdapter::unloadModel()
{
    co_await m_service.unloadModel();
}

} // namespace qh::dictation
