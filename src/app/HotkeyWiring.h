#pragma once

#include "input/DictationKeyLayers.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace qh {

class AppDefaults;
class Clock;
class DictationControlling;
class ExternalKeyTriggers;
class FnHotkeyCoordinator;
class FnHotkeyEventTap;
class FrontmostApplicationSource;
class HotkeyManager;
class PausedApps;
class X11GlobalShortcuts;
class X11InputObserver;
class WakeNotice;
namespace x11 { class X11Connection; }

// The Fn key's upkeep: a wake from sleep, this session becoming the active one again and the
// activation of another window reach the Fn listener and the Fn coordinator, so that a listener
// that failed is tried again and the keyboard's Fn setting is re-checked when it is due. A
// session's return is handled as a wake. Any argument may be null; the connections end with the
// listener and the coordinator.
void connectFnUpkeep(WakeNotice *wake, FrontmostApplicationSource *frontmost, FnHotkeyEventTap *tap,
                     FnHotkeyCoordinator *coordinator, WakeNotice *sessionActivation = nullptr);

// The dictation hotkeys as the service root builds them: the X11 listeners, the hotkey manager
// over them driving the dictation controller, and its view of the paused applications.
// The listeners outlive the manager. Where the X server cannot give system-wide hotkeys (no
// display, no XInput 2, Wayland) the manager runs without listeners and reports the reason.
// `controller` (not owned, outlives the wiring) is the dictation controller the keys drive.
// `wake` (logind's wake from sleep), `sessionActivation` (logind: this session active again) and
// `frontmost` give the Fn key its upkeep (connectFnUpkeep). `x11` is the main thread's X server
// connection (may be null), which in a Wayland session tells whether an X11 window has the focus.
// Main thread.
class HotkeyWiring : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyWiring)
public:
    HotkeyWiring(AppDefaults &defaults, Clock &clock, std::shared_ptr<x11::X11Connection> x11, bool monitoringEnabled,
                 PausedApps *pausedApps, FrontmostApplicationSource *frontmost, DictationControlling &controller,
                 WakeNotice *wake = nullptr, WakeNotice *sessionActivation = nullptr, QObject *parent = nullptr);
    ~HotkeyWiring() override;

    HotkeyManager *manager() const;
    // The named global shortcuts; none without an X server.
    X11GlobalShortcuts *globalShortcuts() const;
    // The raw input observer (none without an X server), for the scratchpad's desktop events.
    X11InputObserver *inputObserver() const;
    bool isAvailable() const;
    QString unavailableReason() const;
    // Presses and releases from outside the X server: the compositor's bindings (through the
    // system actions) and the GlobalShortcuts portal. The dictation key is bound here while a
    // dictation key is chosen; the scratchpad and meeting-notes shortcuts bind themselves.
    ExternalKeyTriggers *externalKeys() const;
    // Which layer delivers the dictation key here and what the user must do, for Settings and
    // onboarding; keyLayerChanged when it may read differently.
    DictationKeyLayerStatus keyLayerStatus() const;

    // The Fn key's coordinator, which gives the keyboard's Fn setting back on the way out; none
    // without an X server.
    FnHotkeyCoordinator *fnCoordinator() const;
    // Plays the named system sound the manager asks for (the hands-free lock cue).
    void setPlaySystemSound(std::function<void(const QString &name)> play);
    // The floating widget's drag: while it is active Escape is intercepted and cancels it.
    void setWidgetDragActive(bool active);
    void setOnEscapeDuringDrag(std::function<void()> handler);

Q_SIGNALS:
    void keyLayerChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
