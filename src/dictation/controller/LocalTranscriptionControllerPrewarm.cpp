// The one-shot model prewarm: loads the selected model once ahead of the first dictation, so the
// model file is warm, then unloads it unless a dictation has claimed it meanwhile.
#include "dictation/controller/LocalTranscriptionController.h"

#include "dictation/controller/ControllerLogging.h"

namespace qh {

using namespace dictation;

// Starts a prewarm only while nothing else needs the speech engine: no dictation, no running
// recorder, no recovery run. Without a selected model it does nothing.
void LocalTranscriptionController::prewarmSelectedModel()
{
    if (m_phase != DictationPhase::Idle || m_services.recorder->isRecording() || m_currentOperationId || m_recoveryRun)
        return;
    if (const auto model = m_services.models->selectedModel())
        prewarm(*model);
}

// Loads the model in a coroutine that is not awaited and later unloads it. A model already warmed,
// or being warmed, is skipped by name; another model cancels the prewarm under way and takes its
// place.
void LocalTranscriptionController::prewarm(const ModelItem &model)
{
    if (m_prewarmedModelName == model.name || m_prewarmingModelName == model.name)
        return;
    // Tells this prewarm from later ones. If it runs as 5 and another model or cancelPrewarm moves
    // the counter to 6, it finds the mismatch on resuming and leaves the shared fields to their
    // new owner.
    const quint64 generation = ++m_prewarmGeneration;
    if (m_prewarmCancel)
        m_prewarmCancel->cancel();
    auto source = std::make_shared<CancellationSource>();
    m_prewarmCancel = source;
    // Set before the coroutine is called, because a QCoro task starts running at once, up to its
    // first real wait.
    m_prewarmingModelName = model.name;
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, ModelItem model, quint64 generation,
       std::shared_ptr<CancellationSource> source) -> QCoro::Task<void> {
        const CancellationToken token = source->token();
        qCInfo(lcDictationController).noquote() << QStringLiteral("Starting one-shot model prewarm for %1").arg(model.name);
        auto loading = self->m_services.transcription->loadModel(model, QUuid::createUuid(), token);
        const Result<void, LocalTranscriptionError> loaded = co_await std::move(loading);
        if (life.expired())
            co_return;
        // The speech detector is loaded only after the model itself. Its result is not looked at,
        // so the prewarm counts as done on the model's result alone.
        if (loaded) {
            auto gateLoading = self->m_services.transcription->loadVoiceActivityModel();
            co_await std::move(gateLoading);
            if (life.expired())
                co_return;
        }
        const bool current = !token.isCancelled() && self->m_prewarmGeneration == generation;
        if (!loaded) {
            if (loaded.error().kind == LocalTranscriptionError::Kind::Cancelled)
                qCInfo(lcDictationController).noquote() << QStringLiteral("Cancelled one-shot model prewarm for %1").arg(model.name);
            else
                qCCritical(lcDictationController).noquote()
                    << QStringLiteral("One-shot model prewarm failed for %1: %2")
                           .arg(model.name, transcriptionErrorMessage(loaded.error()));
            // A failed prewarm clears only its own entries. The name never reaches
            // m_prewarmedModelName, so a later call tries the same model again.
            if (current) {
                self->m_prewarmingModelName.reset();
                self->m_prewarmCancel.reset();
            }
            co_return;
        }
        if (!current)
            co_return; // the model stays loaded
        // Noted before the unload: the name records that the model has been loaded once, not that
        // it is in memory now.
        self->m_prewarmedModelName = model.name;
        self->m_prewarmingModelName.reset();
        // The conditions of prewarmSelectedModel are asked again, since a dictation or a recovery
        // run may have begun during the load. Unloading then would take the model away from it.
        if (!self->m_currentOperationId && self->m_phase == DictationPhase::Idle && !self->m_services.recorder->isRecording()
            && !self->m_recoveryRun) {
            co_await self->m_services.transcription->unloadModel();
            if (life.expired())
                co_return;
            qCInfo(lcDictationController).noquote() << QStringLiteral("Completed one-shot model prewarm for %1").arg(model.name);
            // The unload was a wait too, so ownership is checked once more before the fields are
            // cleared.
            if (!token.isCancelled() && self->m_prewarmGeneration == generation) {
                self->m_prewarmingModelName.reset();
                self->m_prewarmCancel.reset();
            }
        } else {
            qCInfo(lcDictationController).noquote() << QStringLiteral("Recording claimed prewarmed model %1 before unload").arg(model.name);
            if (self->m_prewarmGeneration == generation)
                self->m_prewarmCancel.reset();
        }
    }(this, m_lifetime, model, generation, source);
}

// Stops a prewarm under way: the raised counter makes it stale even if its load completes despite
// the cancel. With clearingPrewarmedModel the warmed name is forgotten as well, so the same model
// can be prewarmed again; without it the name stays.
void LocalTranscriptionController::cancelPrewarm(bool clearingPrewarmedModel)
{
    ++m_prewarmGeneration;
    if (m_prewarmCancel)
        m_prewarmCancel->cancel();
    m_prewarmCancel.reset();
    m_prewarmingModelName.reset();
    if (clearingPrewarmedModel)
        m_prewarmedModelName.reset();
}

// Downloads a model, then prewarms whichever model is selected at that point. A cancelled download
// only refreshes the status line; other failures are shown.
QCoro::Task<void> LocalTranscriptionController::downloadAndPrewarmModel(ModelItem model)
{
    const std::weak_ptr<int> life = m_lifetime; // a download outlasts a controller gone without a quit
    auto downloading = m_services.models->download(model, false, QVariant());
    const Result<void, ModelStoreError> downloaded = co_await std::move(downloading);
    if (life.expired())
        co_return;
    if (downloaded) {
        refreshReadyStatus();
        prewarmSelectedModel();
    } else if (downloaded.error().kind == ModelStoreError::Kind::DownloadCancelled) {
        refreshReadyStatus();
    } else {
        showError(downloaded.error().userFacing(), false);
    }
}

// Passes false for reportsFailure, so a failed download only refreshes the status line here.
QCoro::Task<void> LocalTranscriptionController::downloadModel(ModelItem model, bool selectWhenDone)
{
    co_await runModelDownload(model, selectWhenDone, QVariant(), false);
}

QCoro::Task<void> LocalTranscriptionController::resumeInterruptedModelDownloads()
{
    const std::weak_ptr<int> life = m_lifetime;
    auto listing = m_services.models->downloadsToResume(m_clock.wallNow());
    const QList<ModelStore::ResumableDownload> downloads = co_await std::move(listing);
    if (life.expired())
        co_return;
    for (const ModelStore::ResumableDownload &download : downloads) {
        qCInfo(lcDictationController).noquote() << QStringLiteral("Resuming the interrupted download of model %1").arg(download.model.name);
        // Started without being awaited, so one long download does not hold back the next in the
        // list.
        [[maybe_unused]] auto running = runModelDownload(download.model, download.selectsWhenDone, download.journalEntry, true);
    }
}

// Shared by new and resumed downloads. After success it selects the model if that was asked for,
// then refreshes the status and prewarms the selected model.
QCoro::Task<void> LocalTranscriptionController::runModelDownload(ModelItem model, bool selectWhenDone, QVariant journalEntry,
                                                                 bool reportsFailure)
{
    const std::weak_ptr<int> life = m_lifetime; // a download outlasts a controller gone without a quit
    auto downloading = m_services.models->download(model, selectWhenDone, journalEntry);
    const Result<void, ModelStoreError> downloaded = co_await std::move(downloading);
    if (life.expired())
        co_return;
    if (!downloaded) {
        // A download taken up at launch was started in an earlier run: the view that started it
        // is gone, and none of the main window's reads the store's failures. A cancel (the
        // user's, or the pause at quit) is no failure.
        if (reportsFailure && downloaded.error().kind != ModelStoreError::Kind::DownloadCancelled)
            showError(downloaded.error().userFacing(), false);
        else
            refreshReadyStatus(); // onboarding shows the failures of its own downloads
        co_return;
    }
    // The request is read when the download ends, not when it began. If the user has since asked
    // for model B, the end of model A's download leaves the selection alone. It is cleared before
    // the select, so a failed select leaves no request behind.
    if (m_services.models->selectionRequest() == model.name) {
        m_services.models->clearSelectionRequest();
        const Result<void, ModelStoreError> selected = m_services.models->select(model);
        if (!selected) {
            showError(selected.error().userFacing(), false);
            co_return;
        }
    }
    refreshReadyStatus();
    prewarmSelectedModel();
}

QCoro::Task<void> LocalTranscriptionController::deleteModel(ModelItem model)
{
    // Read before the deletion, so the comparison below uses the selection as it stood. Deleting a
    // model that was not selected leaves the engine and the prewarm as they are.
    const std::optional<ModelItem> selected = m_services.models->selectedModel();
    const Result<void, ModelStoreError> deleted = m_services.models->deleteModel(model);
    if (!deleted) {
        showError(deleted.error().userFacing(), false);
        co_return;
    }
    if (!selected || selected->name != model.name) {
        refreshReadyStatus();
        co_return;
    }
    // The prewarm is called off before the unload, and its name forgotten, so the model can be
    // warmed anew if it is downloaded again.
    cancelPrewarm(true);
    const std::weak_ptr<int> life = m_lifetime;
    co_await m_services.transcription->unloadModel();
    if (life.expired())
        co_return;
    updateStatusMessage(tr("Model deleted. Select another model to continue."));
}

QCoro::Task<void> LocalTranscriptionController::moveModelsFolder(QString folder)
{
    // Called off before the files move. Forgetting the warmed name also lets the prewarm at the
    // end load the same model from its new folder.
    cancelPrewarm(true);
    const Result<void, ModelStoreError> moved = m_services.models->moveModelsFolder(folder);
    if (!moved) {
        showError(moved.error().userFacing(), false);
        co_return;
    }
    const std::weak_ptr<int> life = m_lifetime;
    co_await m_services.transcription->unloadModel();
    if (life.expired())
        co_return;
    refreshReadyStatus();
    prewarmSelectedModel();
}

} // namespace qh
