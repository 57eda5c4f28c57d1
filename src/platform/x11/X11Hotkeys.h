#pragma once

#include "input/HotkeyManager.h"

#include <QString>

#include <memory>

namespace qh {

class AppDefaults;
class Clock;
class FnHotkeyCoordinator;
class FnHotkeyEventTap;
class X11GlobalShortcuts;
class X11InputObserver;
namespace x11 { class X11Connection; }

// Builds every X11 listener the hotkey manager needs, once, for the composition root: the raw
// event observer, the Escape/Space interceptor, the mouse-button and modifier-key monitors, and
// the Fn stack (listener, lease controller over the application's own "Fn usage" store with its
// journal "FnKeyLease.json", /proc process inspector, coordinator) and the named global
// shortcuts. The hotkey manager must go before this object. Where the X server cannot
// give system-wide hotkeys, listeners() carries the reason and no listener. Main thread.
class X11Hotkeys {
public:
    struct Paths {
        QString fnUsageFile;   // default: FileFnUsageStore::defaultFilePath()
        QString fnLeaseFile;   // default: FileFnSystemActionJournalStore::defaultFilePath()
        QString displayName;   // default: $DISPLAY
    };

    // `connection`: the main thread's, to the same display; in a Wayland session it tells the
    // Escape/Space interceptor whether an X11 window has the focus.
    X11Hotkeys(Clock &clock, AppDefaults &defaults, Paths paths = {}, std::shared_ptr<x11::X11Connection> connection = {});
    ~X11Hotkeys();

    X11Hotkeys(const X11Hotkeys &) = delete;
    X11Hotkeys &operator=(const X11Hotkeys &) = delete;

    HotkeyManager::Listeners listeners() const;
    bool isAvailable() const;
    QString unavailableReason() const;

    X11InputObserver *observer() const;
    FnHotkeyCoordinator *fnCoordinator() const;
    FnHotkeyEventTap *fnTap() const;
    X11GlobalShortcuts *shortcuts() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
