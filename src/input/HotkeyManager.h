#pragma once

#include "input/FnHotkeyCoordinator.h"
#include "input/FnHotkeyTypes.h"
#include "input/HotkeyGestureStateMachine.h"
#include "input/HotkeyInterfaces.h"
#include "input/HotkeyTypes.h"
#include "input/TripleTapDetector.h"

#include <QObject>
#include <QSet>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace qh {

class AppDefaults;
class Clock;

// The single owner of the dictation hotkeys: keeps the chosen key and mouse button, installs
// the listeners for them, arbitrates between the key, the mouse button and the scratchpad
// shortcut, runs every accepted press and release through the gesture state machine and hands
// toggles to the dictation controller. Also Escape cancel, the Space lock, the triple tap and
// the key test. Main thread; listener callbacks arrive here already on the main thread.
class HotkeyManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyManager)
public:
    enum class EscapeArmReason { Dictation, WidgetDrag };

    // Everything not given is replaced by an inert stand-in that only stores what it gets.
    struct Listeners {
        FnHotkeyServing *fnHotkeyService = nullptr;
        EscapeKeyIntercepting *escapeInterceptor = nullptr;
        MouseButtonMonitoring *mouseMonitor = nullptr;
        ModifierKeyMonitoring *modifierMonitor = nullptr;
        GlobalShortcutRegistry *shortcuts = nullptr;
        // Why system-wide hotkeys cannot work here (no XInput2, no XTest, Wayland); empty when they can.
        QString unavailableReason;
    };

    static constexpr const char *selectedHotkeyKey = "Quillhaven.SelectedHotkey";
    static constexpr const char *mouseButtonKey = "Quillhaven.DictationMouseButton";
    static constexpr const char *lockHintsKey = "Quillhaven.HandsFreeLockHints";
    static constexpr const char *toggleShortcutName = "toggleRecording";
    // Linux default: most PC keyboards never report Fn, and Right Alt is AltGr on many layouts.
    static constexpr HotkeyOption defaultHotkey = HotkeyOption::RightControl;

    HotkeyManager(DictationControlling &controller, AppDefaults &defaults, Clock &clock, bool monitoringEnabled,
                  Listeners listeners, QObject *parent = nullptr);
    ~HotkeyManager() override;

    // Choices (persisted).
    HotkeyOption selectedHotkey() const { return m_selectedHotkey; }
    void setSelectedHotkey(HotkeyOption option);
    std::optional<MouseButton> mouseButton() const { return m_mouseButton; }
    void setMouseButton(std::optional<MouseButton> button);
    std::optional<QString> selectedHotkeyShortLabel() const;
    // A named shortcut was recorded or cleared. With the custom option the dictation key is the
    // "toggleRecording" chord, so a new one is a new selected key: every view of its label
    // follows selectedHotkeyChanged rather than keeping the chord it read.
    void recordedShortcutChanged(const QString &name);

    FnHotkeyMonitoringStatus fnMonitoringStatus() const { return m_fnMonitoringStatus; }
    const HotkeyGestureStateMachine &gestureState() const { return m_gesture; }
    DictationKeyTestModel &keyTest() { return m_keyTest; }
    bool isKeyTestActive() const { return m_isKeyTestActive; }
    QString hotkeysUnavailableReason() const { return m_unavailableReason; }

    // The single entry point of presses and releases.
    void handleSourceEvent(bool isDown, HotkeySource source, double time);
    // The dictation key pressed or released outside the X server (the GlobalShortcuts portal, a
    // compositor binding): whichever key is chosen here, the desktop decided it was ours. A press
    // in a paused application is dropped as the X11 key would pass through there.
    void handleExternalKey(bool isDown, double time);
    void refreshMonitoring();
    void ensureFnMonitoring();
    void authorizeFnSystemAction();
    void requestInputPermissions();
    void resetGesture();

    // Fn chord grace.
    void handleFnEvent(const FnHotkeyInputEvent &event);
    void resetFnGesture();

    // Escape and the Space lock.
    void armEscape(bool armed, EscapeArmReason reason);
    void setOnEscapeDuringDrag(std::function<void()> handler) { m_onEscapeDuringDrag = std::move(handler); }
    void setPlaySystemSound(std::function<void(const QString &)> play) { m_playSystemSound = std::move(play); }

    // Triple tap and key test.
    void setTripleTapEnabled(std::function<bool()> enabled) { m_tripleTapEnabled = std::move(enabled); }
    void setOnTripleTap(std::function<void()> action) { m_onTripleTap = std::move(action); }
    bool beginKeyTest();
    void endKeyTest();
    const TripleTapDetector &tripleTap() const { return m_tripleTap; }

    // Paused applications.
    void bindPausedApps(PausedAppsModel *pausedApps);
    bool isPassingKeysThrough() const { return m_isPassingKeysThrough; }

    // Written by other parts of the application.
    HotkeySourceArbiter &sourceArbiter() { return m_arbiter; }
    void setCapturingShortcut(bool capturing);
    bool isCapturingShortcut() const { return m_isCapturingShortcut; }
    void setRecordingMouseButton(bool recording);
    bool isRecordingMouseButton() const { return m_isRecordingMouseButton; }
    MouseButtonMonitoring &mouseMonitor() { return *m_mouseMonitor; }

    // For tests and diagnostics.
    std::optional<quint32> spaceLockModifiers() const;
    bool hasLockHintTask() const { return m_lockHintTask != nullptr; }
    QSet<EscapeArmReason> escapeArmReasons() const { return m_escapeArmReasons; }
    const EscapeKeyIntercepting &escapeInterceptor() const { return *m_escape; }

Q_SIGNALS:
    void selectedHotkeyChanged();
    void mouseButtonChanged();
    void fnMonitoringStatusChanged();
    void gestureStateChanged();
    void keyTestActiveChanged();

private:
    struct QueuedEvent {
        bool isDown;
        double time;
    };

    void setGesture(const HotkeyGestureStateMachine &gesture);
    template<typename F> void mutateGesture(F &&change);
    void pumpQueue();
    void processGesture(bool isDown, double time, std::function<void()> done);
    void acceptToggle(double time, std::function<void()> done);
    void onToggleRecording(std::function<void(bool accepted)> done);
    bool tripleTapStep(bool isDown, double time, std::function<void(bool consumed)> done);
    void keyTestEvent(bool isDown);
    void commitPendingFnPress();
    void handleFnStatus(const FnHotkeyMonitoringStatus &status);

    void installModifierMonitors();
    void removeKeyMonitors();
    void handleModifierKey(const QString &keysymName, bool isDown, double time);
    void installCustomShortcutHandlers();
    void updateShortcutEnablement();

    void evaluateEscape();
    void evaluateSpaceLock();
    void handleSpaceLockAvailable(bool available);
    void updateLockHint();
    void handleEscape();
    void lockHandsFree();
    void scheduleLockHint();
    void evaluatePaused();
    bool isPausedHere() const;

    DictationControlling &m_controller;
    AppDefaults &m_defaults;
    Clock &m_clock;
    bool m_monitoringEnabled;
    QString m_unavailableReason;

    // Inert stand-ins, used where no listener was given.
    std::unique_ptr<FnHotkeyServing> m_ownFn;
    std::unique_ptr<EscapeKeyIntercepting> m_ownEscape;
    std::unique_ptr<MouseButtonMonitoring> m_ownMouse;
    FnHotkeyServing *m_fn;
    EscapeKeyIntercepting *m_escape;
    MouseButtonMonitoring *m_mouseMonitor;
    ModifierKeyMonitoring *m_modifierMonitor;
    GlobalShortcutRegistry *m_shortcuts;

    HotkeyOption m_selectedHotkey = defaultHotkey;
    std::optional<MouseButton> m_mouseButton;
    FnHotkeyMonitoringStatus m_fnMonitoringStatus;
    HotkeySourceArbiter m_arbiter;
    HotkeyGestureStateMachine m_gesture;
    qint64 m_gestureGeneration = 0;
    std::deque<QueuedEvent> m_queue;
    bool m_processing = false;
    DictationKeyTestModel m_keyTest;
    bool m_isKeyTestActive = false;
    bool m_isCapturingShortcut = false;
    QSet<EscapeArmReason> m_escapeArmReasons;
    std::function<void()> m_onEscapeDuringDrag;
    std::function<void(const QString &)> m_playSystemSound;
    std::shared_ptr<void> m_lockHintTask;
    std::optional<quint32> m_spaceLock;  // the Space lock last asked of the interceptor
    bool m_spaceLockRefused = false;     // its last answer: Space cannot lock, so no hint offers it
    std::optional<double> m_lastToggleEventTime;
    TripleTapDetector m_tripleTap;
    std::function<bool()> m_tripleTapEnabled = [] { return false; };
    std::function<void()> m_onTripleTap = [] {};
    PausedAppsModel *m_pausedApps = nullptr;
    bool m_pausedBound = false;
    bool m_isPassingKeysThrough = false;
    bool m_isRecordingMouseButton = false;
    bool m_escapeEvaluationQueued = false;
    bool m_spaceEvaluationQueued = false;
    bool m_pausedEvaluationQueued = false;
    std::shared_ptr<void> m_startupRefresh;
    std::shared_ptr<void> m_permissionRetry;

    // Fn chord grace.
    std::optional<double> m_pendingFnDownTime;
    std::shared_ptr<void> m_fnGraceTask;
    bool m_fnGestureCommitted = false;
    bool m_fnGestureSuppressedUntilRelease = false;
    static constexpr double fnChordGraceInterval = 0.075;

    std::shared_ptr<bool> m_alive;
};

inline size_t qHash(HotkeyManager::EscapeArmReason reason, size_t seed = 0)
{
    return ::qHash(static_cast<int>(reason), seed);
}

} // namespace qh
