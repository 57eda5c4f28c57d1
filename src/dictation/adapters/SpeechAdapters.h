#pragma once

#include "dictation/controller/DictationPorts.h"
#include "speech/DictationTranscriberHandle.h"
#include "speech/LocalTranscriptionError.h"
#include "speech/LocalTranscriptionService.h"
#include "speech/models/LocalModelStore.h"

#include <QFuture>

#include <memory>
#include <vector>

namespace qh::dictation {

class DictationRunNotes;

// The speech area's values in the controller's view.
ModelItem toModelItem(const LocalModelItem &item);
ModelStoreError toModelStoreError(const LocalModelStoreError &error);
// A chunked result carries the languages the foreign-language check heard as its evidence. A
// recording handed back whole names the language it settled on, except one the plan fixed from
// the start (the controller takes that from its own plan, as a selection).
TranscriberResult toTranscriberResult(const DictationTranscriberResult &result);
// Resolves true once `loading` has succeeded, false when it failed.
QFuture<bool> modelReadyFuture(SharedValue<Result<void, LocalTranscriptionError>> loading);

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
    void clearSelectionRequest() override { m_store->clearSelectionRequest(); }
    Result<void, ModelStoreError> select(const ModelItem &model) override;
    Result<void, ModelStoreError> deleteModel(const ModelItem &model) override;
    Result<void, ModelStoreError> moveModelsFolder(const QString &folder) override;

    // The store's item of that name, for the transcription adapter.
    std::optional<LocalModelItem> item(const ModelItem &model) const { return m_store->availableModel(model.name); }

private:
    std::shared_ptr<LocalModelStore> m_store;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The local transcription service behind the controller's speech port. A cancelled token or
// abort flag reaches whisper.cpp through the run's abort flag. With run notes, a transcript's
// token confidences are noted for term correction, and the languages the live transcriber heard
// before it handed the recording back go out with the transcript as its language evidence.
class LocalTranscriptionAdapter final : public TranscriptionEngine {
public:
    LocalTranscriptionAdapter(LocalTranscriptionService &service, LocalModelStoreAdapter &models,
                              DictationRunNotes *notes = nullptr)
        : m_service(service), m_models(models), m_notes(notes)
    {
    }

    QCoro::Task<Result<void, LocalTranscriptionError>> loadModel(ModelItem model, QUuid operationId,
                                                                 CancellationToken token) override;
    QCoro::Task<void> loadVoiceActivityModel() override;
    QCoro::Task<Result<ASRTranscription, LocalTranscriptionError>> transcribe(Request request) override;
    QCoro::Task<void> unloadModel() override;
    QCoro::Task<void> unloadModelFreeingLater() override;
    QCoro::Task<void> shutdown() override;
    void returnFreedMemory() override;

    // The service's model: the file comes from the store (none when it is not downloaded).
    TranscriptionModel transcriptionModel(const ModelItem &model) const;

private:
    LocalTranscriptionService &m_service;
    LocalModelStoreAdapter &m_models;
    DictationRunNotes *m_notes;
};

// The speech area's chunked dictation transcriber behind the controller's port: one handle per
// dictation reads the growing recording and transcribes committed chunks on the engine's loaded
// model while the user speaks, so that the release only finishes the tail. The final transcript
// keeps the quality path of a whole recording: Silero voice activity decides about speech (no
// Silero model: the recording goes back whole, through the voice-activity gate), the language
// follows the dictation's plan, and whatever goes wrong with the chunks hands the recording back
// to be transcribed whole. The controller holds the system awake itself; the handles take no
// activity of their own. Main thread.
class ChunkedDictationTranscription final : public ChunkedTranscription {
public:
    struct Options {
        EarlyLanguageDetectionConfiguration earlyDetection;
        ChunkingPolicy chunking;
        Duration pollInterval = std::chrono::milliseconds(100);
        Clock *clock = nullptr; // monotonic; the system clock when absent
        DictationRunNotes *notes = nullptr;
    };

    // `engine` must outlive every handle.
    ChunkedDictationTranscription(DictationASREngine &engine, DictationTranscriber::MakeVAD makeVAD, Options options);
    // Cancels the transcribers still alive and waits for their voice-activity work.
    ~ChunkedDictationTranscription() override;
    Q_DISABLE_COPY_MOVE(ChunkedDictationTranscription)

    std::shared_ptr<TranscriberHandle> start(const ModelItem &model, const QUuid &operationId, const QString &recordingPath,
                                             const DictationLanguagePlan &plan,
                                             SharedValue<Result<void, LocalTranscriptionError>> modelLoading) override;

    // Silero from the application's resources with 1 thread and 4 frames per batch; the maker
    // gives none when the model is missing or cannot be loaded.
    static DictationTranscriber::MakeVAD bundledVoiceActivity();

private:
    DictationASREngine &m_engine;
    DictationTranscriber::MakeVAD m_makeVAD;
    Options m_options;
    // Every transcriber started: one may outlive its handle in a coroutine that never resumes
    // once the event loop has ended, with its detector still analysing on its own thread.
    std::vector<std::weak_ptr<DictationTranscriber>> m_started;
};

} // namespace qh::dictation
