/*
 * Declares two thin adapters, one letting the hotkey manager drive the dictation controller and
 * one letting the controller play its cues. They differ in lifetime rules: the controller may
 * disappear while its adapter lives on, whereas the sound service must outlive its adapter.
 */
#pragma once

#include "shell/DictationState.h"
#include "dictation/controller/DictationPorts.h"
#include "input/HotkeyInterfaces.h"

#include <QPointer>

namespace qh {

class DictationSoundService;
class LocalTranscriptionController;

namespace dictation {

// The dictation controller as the hotkey manager drives it.
class ControllerHotkeyControl final : public DictationControlling {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControllerHotkeyControl)
public:
    explicit ControllerHotkeyControl(LocalTranscriptionController &controller, QObject *parent = nullptr);

    DictationPhase phase() const override;
    bool insertionWorkInProgress() const override;
    std::optional<QUuid> currentOperationId() const override;
    void toggleRecording(std::function<void()> done) override;
    void cancelDictation(bool keepingRecording, std::function<void()> done) override;
    void showStillBusyNotice() override;
    bool showHandsFreeLockHint(const QString &keyLabel, const QUuid &operationId) override;
    void dismissHandsFreeLockHint() override;

private:
    // Not owning, and becomes null when the controller is destroyed; each method has to test it
    // before use.
    QPointer<LocalTranscriptionController> m_controller;
};

// The start and stop cues of the shell's sound service.
class SoundCuesAdapter final : public CueSounds {
public:
    explicit SoundCuesAdapter(DictationSoundService &sounds) : m_sounds(sounds) {}
    std::optional<double> playStartSound() override;
    void playStopSound() override;

private:
    // A plain reference with no check for a destroyed service.
    DictationSoundService &m_sounds;
};

} // namespace dictation
} // namespace qh
