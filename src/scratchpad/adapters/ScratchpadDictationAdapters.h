#pragma once

#include "dictation/controller/DictationPorts.h"
#include "scratchpad/notes/ScratchpadShortcutController.h"

#include <QPointer>

namespace qh {

class HotkeyManager;
class LocalTranscriptionController;
class ScratchpadFeature;

// The dictation controller as the scratchpad shortcut's dictation: its phase, its route to a
// note, and recording started and stopped for a note. Without a controller it stays idle.
class DictationForScratchpad final : public ScratchpadDictationPort {
public:
    explicit DictationForScratchpad(LocalTranscriptionController *controller);
    Phase phase() const override;
    bool insertionWorkInProgress() const override;
    std::optional<ScratchpadDictationTicket> scratchpadRoute() const override;
    QCoro::Task<void> startRecording(ScratchpadDictationTicket ticket) override;
    QCoro::Task<void> stopRecording() override;
    void showRecordingError(const QString &message) override;

private:
    QPointer<LocalTranscriptionController> m_controller;
};

// The hotkey manager as the scratchpad shortcut's view of the dictation key and its arbiter.
class HotkeysForScratchpad final : public ScratchpadHotkeysPort {
public:
    explicit HotkeysForScratchpad(HotkeyManager *manager);
    HotkeyOption selectedHotkey() const override;
    void setCapturingShortcut(bool capturing) override;
    std::optional<HotkeySource> arbiterOwner() const override;
    void setArbiterOwner(std::optional<HotkeySource> owner) override;

private:
    QPointer<HotkeyManager> m_manager;
};

// The feature as the dictation controller's receiver: the transcript is fitted to the text
// around the caret (spacing, capitals) as for any document, then inserted as a dictated edit.
class ScratchpadReceiverOverFeature final : public dictation::ScratchpadReceiver {
public:
    explicit ScratchpadReceiverOverFeature(ScratchpadFeature *feature);
    std::optional<dictation::ScratchpadTicket> ticketForFocusedNote() const override;
    Delivery insertDictation(const QString &text, const dictation::ScratchpadTicket &ticket,
                             const ContinuityHints &hints) override;

private:
    QPointer<ScratchpadFeature> m_feature;
};

} // namespace qh
