#pragma once

#include "core/Result.h"
#include "input/FnHotkeyTypes.h"
#include "input/HotkeyTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

// Watches keys and mouse buttons system-wide through XInput2 raw events on a thread of its own,
// with its own X connection. Swallowing is done with passive grabs that exist only while a rule
// needs them (Escape while armed, Space while the lock is possible, the dictation mouse button,
// the Fn key while it is watched). Events the application posted itself through XTest are never
// reported as the user's: they come from the core XTEST device and are announced in the
// OwnKeystrokeLedger. XTest input of other clients (xdotool, input sharing, remote desktops,
// on-screen keyboards) counts as the user's.
//
// All handlers are called on the observer thread: they must only hand work to the main thread.
// Every setter is thread-safe and takes effect on the observer thread shortly after.
class X11InputObserver {
public:
    // Fails with a clear reason when there is no X display, no XInput 2.2 or no XTest.
    static Result<std::unique_ptr<X11InputObserver>> create(const QString &displayName = {});
    ~X11InputObserver();

    X11InputObserver(const X11InputObserver &) = delete;
    X11InputObserver &operator=(const X11InputObserver &) = delete;

    // Seconds of CLOCK_MONOTONIC, the clock of every reported time (the same as qh::SystemClock).
    static double monotonicSeconds();

    // Escape and the Space lock. Armed, Escape with no modifier cancels and is swallowed; the
    // modifier of the watched key (the dictation key) does not count while that key is held. A key
    // another client holds stays that client's: then Escape does not cancel, nor Space lock.
    void setEscapeHandlers(std::function<void()> onEscape, std::function<void()> onSpaceLock);
    void setEscapeArmed(bool armed);
    void setSpaceLock(std::optional<quint32> allowedModifiers); // ModifierFlag bits
    // Called after each grab of Space a Space lock asked for: false when another client holds
    // Space with those modifiers, and Space will not lock.
    void setSpaceLockStatusHandler(std::function<void(bool held)> handler);

    // The dictation mouse button.
    void setButtonHandler(std::function<void(bool isDown, double time)> handler);
    void setMouseButton(std::optional<MouseButton> button);
    void setMouseSuspended(bool suspended);

    // Whether the keyboard's right Alt key is AltGr (ISO_Level3_Shift) on the current layout; a
    // watched "Alt_R" then watches that key. Any thread.
    bool rightAltIsAltGr() const;

    // One watched key, by keysym name; observed only.
    void setWatchedKey(const QString &keysymName, std::function<void(const QString &, bool isDown, double time)> handler);
    void clearWatchedKey();

    // The Fn key (keysym XF86Fn): classified like a modifier key; reports key down, key up and chords.
    // `onStatus` receives true once the listener is in place, false when no key reports XF86Fn.
    void setFnHandler(std::function<void(double time, FnHotkeyInputEvent::Kind kind)> onEvent,
                      std::function<void(bool installed)> onStatus);
    void clearFnHandler();

    // A global shortcut: the key with exactly these modifiers (ModifierFlag) is taken from the
    // focused application and reported. Replaces an earlier shortcut of the same name.
    void setShortcut(const QString &name, const QString &keysymName, quint32 modifiers,
                     std::function<void(double time)> onDown, std::function<void(double time)> onUp);
    void removeShortcut(const QString &name);
    // The same, but the grab is made before this returns: false when the keysym is unknown or
    // another client already holds the combination (the X server answers BadAccess). The earlier
    // shortcut of that name then stays grabbed and reported. A keysym no key has in the keymap
    // now is held, and grabbed once the keymap changes to one that has it.
    bool grabShortcut(const QString &name, const QString &keysymName, quint32 modifiers,
                      std::function<void(double time)> onDown, std::function<void(double time)> onUp);

    // Every key press (auto-repeat left out) and button press, observed only. `own` marks a key
    // this application posted through XTest.
    struct Press {
        bool isKey = true;
        int detail = 0;         // keycode or X11 button number
        quint32 modifiers = 0;  // ModifierFlag
        bool own = false;
        double time = 0;
        // A button press: the windows the pointer was in as it went down, outermost (a child of
        // the root, a window manager's frame) first. The server picks them as it picks the window
        // a click goes to: by stacking and input shape, so a window covered by another client's,
        // or the part of ours that lets clicks through, is not among them.
        std::vector<quint64> windowsUnder;
    };
    void setPressListener(std::function<void(const Press &)> listener);

    // Waits until every command issued so far ran on the observer thread and every event the X
    // server sent before this call was handled there (tests, benchmarks).
    void sync();

    struct Private;

private:
    explicit X11InputObserver(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace qh
