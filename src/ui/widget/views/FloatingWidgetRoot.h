#pragma once

#include "ui/widget/model/WidgetMetrics.h"

#include <QRectF>

#include <functional>

class QWidget;

namespace qh {

class AudioInputManager;
class Clock;
class DictationActivity;
class EnhancementService;
class HotkeyManager;
class LocalTranscriptionController;
class RecordingController;
struct MicrophoneChoice;
namespace dictation { class ControllerHotkeyControl; }
namespace widget { class FloatingWidgetState; }

// What the widget's root view reaches: the card's buttons go to the dictation controller while it
// lives, a click on the pill goes to the dictation key's control, and the menus to the inputs.
struct FloatingWidgetRootServices {
    Clock &clock;
    LocalTranscriptionController &controller;
    dictation::ControllerHotkeyControl &hotkeyControl;
    AudioInputManager &inputs;
    EnhancementService &enhancement;
    RecordingController &recordings;
    HotkeyManager &hotkeys;
    // A microphone chosen in the widget's menus, as the input manager's own choice.
    std::function<void(const MicrophoneChoice &)> useMicrophone;
    // Tells the announcements that instant dictation was turned on from its introduction card.
    std::function<void()> instantDictationTurnedOn;
    // The Scratchpad button: the pill's place on the screen and the edge the widget sits on.
    std::function<void(QRectF globalPill, WidgetEdge edge)> toggleScratchpad;
};

// The widget's root view over the state and the dictation, its card services filled from
// `services`: the floating widget manager's makeRootView.
QWidget *makeFloatingWidgetRoot(widget::FloatingWidgetState &state, DictationActivity &activity,
                                const FloatingWidgetRootServices &services);

} // namespace qh
