/*
 * Turns the hotkey manager's calls into calls on the dictation controller, and the cue port's
 * calls into calls on the sound service. Toggle and cancel start a controller task and report its
 * end through a callback; the other calls answer directly. Once the controller is gone, queries
 * give idle or empty answers and commands do nothing except call their callback.
 */
#include "dictation/adapters/ShellAdapters.h"

#include "audio/DictationSoundService.h"
#include "dictation/controller/LocalTranscriptionController.h"

namespace qh::dictation {

namespace {

// Runs `task` to its end, then calls `done`: the hotkey manager and the quit sequence take a
// completion callback where the controller offers a task.
QCoro::Task<void> runThen(QCoro::Task<void> task, std::function<void()> done)
{
    // The task and callback are parameters, so they live in the coroutine's frame until the end,
    // even though callers discard the returned task.
    co_await std::move(task);
    if (done)
        done();
}

} // namespace

// ---- ControllerHotkeyControl --------------------------------------------------------------------

ControllerHotkeyControl::ControllerHotkeyControl(LocalTranscriptionController &controller, QObject *parent)
    : DictationControlling(parent), m_controller(&controller)
{
    // Signals are joined to signals, so the hotkey manager can listen to this object without
    // knowing the controller's type.
    connect(&controller, &LocalTranscriptionController::phaseChanged, this, &DictationControlling::phaseChanged);
    connect(&controller, &LocalTranscriptionController::insertionWorkInProgressChanged, this,
            &DictationControlling::insertionWorkInProgressChanged);
}

DictationPhase ControllerHotkeyControl::phase() const
{
    return m_controller ? m_controller->phase() : DictationPhase::Idle;
}

bool ControllerHotkeyControl::insertionWorkInProgress() const
{
    return m_controller && m_controller->insertionWorkInProgress();
}

std::optional<QUuid> ControllerHotkeyControl::currentOperationId() const
{
    return m_controller ? m_controller->currentOperationId() : std::nullopt;
}

void ControllerHotkeyControl::toggleRecording(std::function<void()> done)
{
    // The callback is called even with no controller, so a caller waiting for it is not left
    // hanging. It then runs before this method returns, which callers must allow for.
    if (!m_controller) {
        if (done)
            done();
        return;
    }
    (void)runThen(m_controller->toggleRecording(), std::move(done));
}

void ControllerHotkeyControl::cancelDictation(bool keepingRecording, std::function<void()> done)
{
    if (!m_controller) {
        if (done)
            done();
        return;
    }
    (void)runThen(m_controller->cancelDictation(keepingRecording), std::move(done));
}

void ControllerHotkeyControl::showStillBusyNotice()
{
    if (m_controller)
        m_controller->showStillBusyNotice();
}

bool ControllerHotkeyControl::showHandsFreeLockHint(const QString &keyLabel, const QUuid &operationId)
{
    if (!m_controller)
        return false;
    RecordingNotice hint;
    hint.kind = RecordingNotice::Kind::LockHint;
    hint.key = keyLabel;
    // The result is the controller's answer on whether the hint was shown for that operation; with
    // no controller it is false.
    return m_controller->showStartNotice(hint, operationId);
}

void ControllerHotkeyControl::dismissHandsFreeLockHint()
{
    if (m_controller)
        m_controller->dismissLockHint();
}

// ---- Sounds and the idle inhibitor --------------------------------------------------------------

std::optional<double> SoundCuesAdapter::playStartSound()
{
    return m_sounds.playStartCue();
}

void SoundCuesAdapter::playStopSound()
{
    m_sounds.playStopCue();
}

} // namespace qh::dictation

#include "moc_ShellAdapters.cpp"
