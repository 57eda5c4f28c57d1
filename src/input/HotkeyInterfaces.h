#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

#include "shell/DictationState.h"
#include "input/HotkeyTypes.h"

namespace qh {

// What the hotkeys need of the dictation controller. Main thread. The asynchronous operations
// call `done` on the main thread when they finished.
class DictationControlling : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual DictationPhase phase() const = 0;
    virtual bool insertionWorkInProgress() const = 0;
    bool isProcessing() const { return phase() == DictationPhase::Transcribing || phase() == DictationPhase::Enhancing; }
    virtual std::optional<QUuid> currentOperationId() const = 0;

    virtual void toggleRecording(std::function<void()> done) = 0;
    virtual void cancelDictation(bool keepingRecording, std::function<void()> done) = 0;
    virtual void showStillBusyNotice() = 0;
    virtual bool showHandsFreeLockHint(const QString &keyLabel, const QUuid &operationId) = 0;
    virtual void dismissHandsFreeLockHint() = 0;

Q_SIGNALS:
    void phaseChanged();
    void insertionWorkInProgressChanged();
};

// The listener that swallows Escape (and Space for the hands-free lock) while armed.
class EscapeKeyIntercepting {
public:
    virtual ~EscapeKeyIntercepting() = default;
    // Both are called on the main thread.
    virtual void setOnEscape(std::function<void()> handler) = 0;
    virtual void setOnSpaceLock(std::function<void()> handler) = 0;
    virtual void setArmed(bool armed) = 0;
    // The modifiers (ModifierFlag) a locking Space may carry; absent disables the Space lock.
    virtual void setSpaceLock(std::optional<quint32> modifiers) = 0;
    // Answers each Space lock asked for: false when Space cannot lock because another client
    // holds Space with those modifiers (an input method's Ctrl+Space).
    virtual void setOnSpaceLockAvailable(std::function<void(bool available)> handler) = 0;
    // Whether the keys pressed now reach the interceptor at all: false in a Wayland session,
    // through XWayland, while a Wayland-native window has the focus (those keys go to it).
    // Asked at the moment it matters, as the focus may move at any time.
    virtual bool seesKeysNow() const { return true; }
};

class InertEscapeKeyInterceptor final : public EscapeKeyIntercepting {
public:
    void setOnEscape(std::function<void()> handler) override { onEscape = std::move(handler); }
    void setOnSpaceLock(std::function<void()> handler) override { onSpaceLock = std::move(handler); }
    void setArmed(bool armed) override { isArmed = armed; }
    void setSpaceLock(std::optional<quint32> modifiers) override { spaceLock = modifiers; }
    void setOnSpaceLockAvailable(std::function<void(bool)> handler) override { onSpaceLockAvailable = std::move(handler); }
    bool seesKeysNow() const override { return seesKeys; }

    std::function<void()> onEscape;
    std::function<void()> onSpaceLock;
    std::function<void(bool)> onSpaceLockAvailable;
    bool isArmed = false;
    std::optional<quint32> spaceLock;
    bool seesKeys = true;
};

// The listener of the dictation mouse button.
class MouseButtonMonitoring {
public:
    virtual ~MouseButtonMonitoring() = default;
    // Called on the main thread with the time (seconds, monotonic) the event was seen.
    virtual void setOnButton(std::function<void(bool isDown, double time)> handler) = 0;
    virtual void setButton(std::optional<MouseButton> button) = 0;
    virtual void setSuspended(bool suspended) = 0;
    // False where the button reaches the application only over some windows: in a Wayland
    // session, through XWayland, only over X11 windows (elsewhere it keeps its usual action).
    virtual bool seesEveryWindow() const { return true; }
};

class InertMouseButtonMonitor final : public MouseButtonMonitoring {
public:
    void setOnButton(std::function<void(bool, double)> handler) override { onButton = std::move(handler); }
    void setButton(std::optional<MouseButton> button) override { watched = button; }
    void setSuspended(bool suspended) override { isSuspended = suspended; }

    std::function<void(bool, double)> onButton;
    std::optional<MouseButton> watched;
    bool isSuspended = false;
};

// Observes (never swallows) presses and releases of one key, named by its X11 keysym name.
// Events the application posted itself are not reported.
class ModifierKeyMonitoring {
public:
    virtual ~ModifierKeyMonitoring() = default;
    // The handler is called on the main thread. Installing again replaces the key and the handler
    // without a gap: an event already seen reaches the handler installed when it arrives, so the
    // manager installs again without removing first.
    virtual bool install(const QString &keysymName, std::function<void(const QString &keysymName, bool isDown, double time)> handler) = 0;
    virtual void remove() = 0;
};

// The global keyboard-shortcut component: named shortcuts registered system-wide.
class GlobalShortcutRegistry {
public:
    struct Shortcut {
        quint32 modifiers = 0; // ModifierFlag
        QString description;
    };
    virtual ~GlobalShortcutRegistry() = default;
    // On the main thread, with the monotonic time (seconds, as SystemClock) the key was seen: the
    // main thread may reach a release late, which must not turn a tap into a hold. Setting a name's
    // handlers again replaces them in place, as install() does above.
    virtual void setHandlers(const QString &name, std::function<void(double time)> onKeyDown,
                             std::function<void(double time)> onKeyUp) = 0;
    virtual void removeHandlers(const QString &name) = 0;
    virtual void setEnabled(const QStringList &names, bool enabled) = 0;
    virtual std::optional<Shortcut> shortcut(const QString &name) const = 0;
};

// The paused-applications list as the hotkeys see it. Main thread.
class PausedAppsModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QSet<QString> applicationIds() const = 0;
    virtual bool isFrontmostPaused() const = 0;
    virtual std::optional<QString> frontmostApplicationId() const = 0;
    // The frontmost application asked afresh at a press, matched as the list matches it (its
    // names against the listed applications' aliases); by default its id among the listed ids.
    virtual bool isFrontmostPausedNow() const
    {
        const std::optional<QString> frontmost = frontmostApplicationId();
        return frontmost && applicationIds().contains(*frontmost);
    }

Q_SIGNALS:
    void isFrontmostPausedChanged();
};

} // namespace qh
