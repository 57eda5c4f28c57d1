/*
 * Creates the widget's view and connects its callbacks to the dictation controller, the audio
 * inputs and the other services. Most callbacks hold a QPointer and test it when they run, so a
 * click that comes after the target was destroyed does nothing. The std::function services are
 * copied into the callbacks, because the services struct is only borrowed for the call.
 */
#include "ui/widget/views/FloatingWidgetRoot.h"

#include "ai/EnhancementService.h"
#include "audio/AudioInputManager.h"
#include "audio/RecordingController.h"
#include "dictation/adapters/ShellAdapters.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "input/HotkeyManager.h"
#include "input/InputPermissions.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "ui/widget/views/FloatingWidgetView.h"
#include "ui/widget/views/WidgetAttachedNotice.h"

#include <QCoreApplication>
#include <QPointer>

namespace qh {

// The view is created without a parent, so the caller takes charge of it.
QWidget *makeFloatingWidgetRoot(widget::FloatingWidgetState &state, DictationActivity &activity,
                                const FloatingWidgetRootServices &services)
{
    auto *root = new FloatingWidgetView(state, activity, services.clock);
    // The widget's Scratchpad button: the window comes up beside it, or the scratchpad hides.
    state.toggleScratchpad = [toggle = services.toggleScratchpad, root, &state](QRectF pill) {
        // The pill arrives in the view's own coordinates; only its corner needs mapping, as the
        // size stays the same. The edge is read at the click, so a widget moved since then reports
        // its present side.
        toggle(QRectF(root->mapToGlobal(pill.topLeft()), pill.size()), state.edge());
    };
    root->setAudioMeter(services.recordings.audioMeterModel());
    // The card's buttons reach the controller while it lives.
    const QPointer<LocalTranscriptionController> ctl(&services.controller);
    const QPointer<AudioInputManager> inputs(&services.inputs);
    const QPointer<EnhancementService> enhancement(&services.enhancement);
    const QPointer<HotkeyManager> keys(&services.hotkeys);
    // A plain pointer, unlike the guarded ones above: the control must outlive the view's
    // callbacks.
    dictation::ControllerHotkeyControl *hotkeyControl = &services.hotkeyControl;
    // A reference into the view, so the assignments below fill the view's own services directly.
    WidgetCardServices &s = root->services;
    s.undoLearnedWord = [ctl](const QUuid &id) { if (ctl) ctl->undoLearnedWord(id); };
    s.undoCancel = [ctl](const QUuid &id) { if (ctl) ctl->undoCancel(id); };
    s.retryKeptRecording = [ctl](const QUuid &id) { if (ctl) ctl->retryKeptRecording(id); };
    s.addLanguage = [ctl](const QString &code) { if (ctl) ctl->addLanguage(code); };
    s.focusMainWindow = [ctl] { if (ctl) ctl->focusMainWindow(); };
    // The permission is read anew on each call, so a change made while the card is open is
    // noticed.
    s.allowPasting = [] { return InputPermissions::currentSnapshot().postEventTrusted; };
    s.finishFeedback = [ctl](Duration after) { if (ctl) ctl->finishFeedback(after); };
    s.dismissFeedback = [ctl] { if (ctl) ctl->dismissFeedback(); };
    s.holdFeedback = [ctl] { if (ctl) ctl->pauseFeedbackCountdown(); };
    s.resumeFeedback = [ctl] { if (ctl) ctl->resumeFeedbackCountdown(); };
    // A click on the pill starts or stops a dictation as the dictation key's tap does.
    s.toggleRecording = [hotkeyControl] { hotkeyControl->toggleRecording({}); };
    // Gives no label once the manager is gone, the same result as when it has none to offer.
    s.hotkeyLabel = [keys]() -> std::optional<QString> { return keys ? keys->selectedHotkeyShortLabel() : std::nullopt; };
    s.cancelDictation = [ctl] { if (ctl) (void)ctl->cancelDictation(true); };
    // Hands only the device id to the controller, whereas useMicrophone below receives the whole
    // choice.
    s.selectMicrophone = [ctl](const MicrophoneChoice &choice) {
        if (ctl)
            (void)ctl->switchMicrophone(choice.deviceID);
    };
    s.useMicrophone = services.useMicrophone;
    // The items are built at each opening from the current inputs. If those are gone, no menu
    // opens and chosen is never called.
    s.openMicrophoneMenu = [inputs](const QPoint &at, std::function<void(const MicrophoneChoice &)> chosen) {
        if (inputs)
            QHMenuWindow::shared().show(microphoneMenuItems(*inputs, std::move(chosen)), at, [] {});
    };
    s.listenToDictation = [ctl] { if (ctl) ctl->playQualitySample(); };
    // The three steps are independent: the announcement runs even if the enhancement service or
    // the controller no longer exists.
    s.enableInstantDictation = [ctl, enhancement, announce = services.instantDictationTurnedOn] {
        if (enhancement)
            enhancement->setInstantDictationEnabled(true);
        // Taken from the introduction card, whose action this is: it is not offered again.
        announce();
        if (ctl)
            ctl->updateStatusMessage(QCoreApplication::translate("FloatingWidgetView", "Instant dictation is on."));
    };
    return root;
}

} // namespace qh
