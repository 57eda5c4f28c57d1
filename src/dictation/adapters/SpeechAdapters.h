#pragma once

#include "dictation/controller/DictationPorts.h"
#include "speech/LocalTranscriptionError.h"
#include "speech/LocalTranscriptionService.h"
#include "speech/models/LocalModelStore.h"

namespace qh::dictation {

// The speech area's values in the controller's view.
ModelItem toModelItem(const SpeechModelItem &item);
TranscriptionError toTranscriptionError(const LocalTranscriptionError &error);
ModelStoreError toModelStoreError(const LocalModelStoreError &error);
AsrTranscription toAsrTranscription(const ASRTranscription &transcription);

// The Whisper model store behind the controller's model port. Models are found by name in the
// store's current list; an interrupted download's journal entry travels as a QVariant holding
// the store's ModelDownloadJournal::Entry. The store is shared: a listing or download still
// under way keeps it alive when the service root goes first, and then answers as if nothing
// was found (an empty list, a cancelled download), so that its caller does nothing more.
class LocalModelStoreAdapter final : public ModelStore {
public:
    explicit LocalModelStoreAdapter(std::shared_ptr<LocalModelStore> store) : m_store(std::move(store)) {}
    ~LocalModelStoreAdapter() override { *m_alive = false; }
    Q_DISABLE_COPY_MOVE(LocalModelStoreAdapter)

    std::optional<ModelItem> selectedModel() const override;
    std::optional<ModelSelectionIssue> selectionIssue() const override;
    QCoro::Task<Result<void, ModelStoreError>> download(ModelItem model, bool selectsWhenDone, QVariant journalEntry) override;
    QCoro::Task<QList<ResumableDownload>> downloadsToResume(QDateTime now) override;
    std::optional<QString> selectionRequest() const override { return m_store->selectionRequest(); }
    Result<void, ModelStoreError> select(const ModelItem &model) override;
    Result<void, ModelStoreError> deleteModel(const ModelItem &model) override;
    Result<void, ModelStoreError> moveModelsFolder(const QString &folder) override;

    // The store's item of that name, for the transcription adapter.
    std::optional<SpeechModelItem> item(const ModelItem &model) const { return m_store->availableModel(model.name); }

private:
    std::shared_ptr<LocalModelStore> m_store;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The local transcription service behind the controller's speech port. A cancelled token or
// abort flag reaches whisper.cpp through the run's abort flag.
class LocalTranscriptionAdapter final : public TranscriptionEngine {
public:
    LocalTranscriptionAdapter(LocalTranscriptionService &service, LocalModelStoreAdapter &models)
        : m_service(service), m_models(models)
    {
    }

    QCoro::Task<Result<void, TranscriptionError>> loadModel(ModelItem model, QUuid operationId, CancellationToken token) override;
    QCoro::Task<Result<AsrTranscription, TranscriptionError>> transcribe(Request request) override;
    QCoro::Task<void> unloadModel() override;

    // The service's model: the file comes from the store (none when it is not downloaded).
    TranscriptionModel transcriptionModel(const ModelItem &model) const;

private:
    LocalTranscriptionService &m_service;
    LocalModelStoreAdapter &m_models;
};

} // namespace qh::dictation
