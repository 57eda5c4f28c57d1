/*
 * Passes the pane's model requests on to the dictation controller, converting items and errors to
 * the dictation types on the way. The controller is not owned: once it is destroyed the guarded
 * pointer reads null, requests do nothing and dictation counts as not busy.
 */
#include "ui/main/settings/ControllerModelActions.h"

#include "dictation/adapters/SpeechAdapters.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "speech/models/LocalModelStore.h"

namespace qh {

ControllerModelActions::ControllerModelActions(LocalTranscriptionController &controller) : m_controller(&controller)
{
    // Sent on each phase change, not just on entering or leaving Idle, so a listener asks
    // isDictationBusy() for the state.
    connect(&controller, &LocalTranscriptionController::phaseChanged, this, &SpeechModelActions::dictationBusyChanged);
}

bool ControllerModelActions::isDictationBusy() const { return m_controller && m_controller->phase() != DictationPhase::Idle; }

void ControllerModelActions::download(const LocalModelItem &model)
{
    if (m_controller)
        [[maybe_unused]] auto task = m_controller->downloadAndPrewarmModel(dictation::toModelItem(model));
}

void ControllerModelActions::deleteModel(const LocalModelItem &model)
{
    if (m_controller)
        [[maybe_unused]] auto task = m_controller->deleteModel(dictation::toModelItem(model));
}

void ControllerModelActions::moveModelsFolder(const QString &folder)
{
    if (m_controller)
        [[maybe_unused]] auto task = m_controller->moveModelsFolder(folder);
}

void ControllerModelActions::showError(const LocalModelStoreError &error)
{
    // The store error becomes Kind::Other whatever it was, so only its user message is carried
    // over.
    if (m_controller)
        m_controller->showError(dictation::ModelStoreError{dictation::ModelStoreError::Kind::Other, error.userMessage()}.userFacing(), false);
}

void ControllerModelActions::selectionChanged()
{
    if (!m_controller)
        return;
    m_controller->refreshReadyStatus();
    m_controller->prewarmSelectedModel();
}

} // namespace qh

#include "moc_ControllerModelActions.cpp"
