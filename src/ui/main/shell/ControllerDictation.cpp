/*
 * Adapts the transcription controller to the interface the main window's bridge uses: the
 * controller's alert signal is passed on as the interface's own, and calls are forwarded while the
 * controller exists.
 */
#include "ui/main/shell/ControllerDictation.h"

#include "dictation/controller/LocalTranscriptionController.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

namespace qh {

ControllerDictation::ControllerDictation(LocalTranscriptionController &controller, PersonalDictionaryStore *dictionary)
    : m_controller(&controller), m_dictionary(dictionary)
{
    connect(&controller, &LocalTranscriptionController::activeAlertChanged, this, &MainWindowDictation::activeAlertChanged);
}

void ControllerDictation::windowAppeared()
{
    // Without a controller the dictionary is not seeded either.
    if (!m_controller)
        return;
    m_controller->refreshReadyStatus();
    m_controller->prewarmSelectedModel();
    // The dictionary is optional: it may be null from the start or destroyed later.
    if (m_dictionary)
        m_dictionary->seedInitialEntriesIfNeeded();
}

std::optional<MainWindowDictation::Alert> ControllerDictation::activeAlert() const
{
    if (!m_controller || !m_controller->activeAlert())
        return std::nullopt;
    // Copies the two texts into the interface's own type.
    return Alert{m_controller->activeAlert()->title, m_controller->activeAlert()->message};
}

void ControllerDictation::clearActiveAlert()
{
    if (m_controller)
        m_controller->clearActiveAlert();
}

} // namespace qh

#include "moc_ControllerDictation.cpp"
