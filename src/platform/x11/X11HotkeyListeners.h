#pragma once

#include "input/FnHotkeyEventTap.h"
#include "input/HotkeyInterfaces.h"

#include <memory>

namespace qh {

class ActiveWindow;
class X11InputObserver;
namespace x11 { class X11Connection; }

// The hotkey listeners over one X11InputObserver. Each hands the observer thread's reports to
// the main thread; handlers run there. Main thread; the observer must outlive them.
class X11EscapeInterceptor final : public EscapeKeyIntercepting {
public:
    // `waylandSession`: the observer runs on XWayland, whose grabs see keys only while an X11
    // window has the focus; `connection` (the main thread's, to the observer's display) reads
    // which window that is. Without it a Wayland session never tells that keys are seen.
    explicit X11EscapeInterceptor(X11InputObserver &observer, bool waylandSession = false,
                                  std::shared_ptr<x11::X11Connection> connection = {});
    ~X11EscapeInterceptor() override;
    void setOnEscape(std::function<void()> handler) override;
    void setOnSpaceLock(std::function<void()> handler) override;
    void setArmed(bool armed) override;
    void setSpaceLock(std::optional<quint32> modifiers) override;
    void setOnSpaceLockAvailable(std::function<void(bool)> handler) override;
    bool seesKeysNow() const override;

private:
    struct Handlers;
    X11InputObserver &m_observer;
    std::shared_ptr<Handlers> m_handlers;
    const bool m_waylandSession;
    std::unique_ptr<ActiveWindow> m_activeWindow;
};

class X11MouseButtonMonitor final : public MouseButtonMonitoring {
public:
    // `waylandSession`: the observer runs on XWayland, which sees the button only over X11 windows.
    explicit X11MouseButtonMonitor(X11InputObserver &observer, bool waylandSession = false);
    ~X11MouseButtonMonitor() override;
    void setOnButton(std::function<void(bool isDown, double time)> handler) override;
    void setButton(std::optional<MouseButton> button) override;
    void setSuspended(bool suspended) override;
    bool seesEveryWindow() const override { return !m_waylandSession; }

private:
    X11InputObserver &m_observer;
    const bool m_waylandSession;
    std::shared_ptr<std::function<void(bool, double)>> m_handler;
};

// One handler for the monitor's whole life: a key event already on its way to the main thread
// reaches whichever handler is installed when it arrives, so installing again (the same key or
// another) loses no press or release. Installing the key already watched leaves the observer be.
class X11ModifierKeyMonitor final : public ModifierKeyMonitoring {
public:
    explicit X11ModifierKeyMonitor(X11InputObserver &observer);
    ~X11ModifierKeyMonitor() override;
    bool install(const QString &keysymName, std::function<void(const QString &, bool, double)> handler) override;
    void remove() override;

private:
    X11InputObserver &m_observer;
    std::shared_ptr<std::function<void(const QString &, bool, double)>> m_handler;
    QString m_watched; // empty: nothing watched
};

// Builds Fn listener installations over the observer: "installed" when a key reports XF86Fn.
FnWorkerFactory x11FnWorkerFactory(X11InputObserver &observer);

} // namespace qh
