#pragma once

#include "shell/FrontmostApplicationSource.h"

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace qh {

class ActiveWindow;
namespace x11 { class X11Connection; }

// The frontmost application on X11, from the window manager's active window. While observing,
// a change of the root's _NET_ACTIVE_WINDOW to another window is told as an activation; nothing
// is polled, so an idle desktop never wakes the process; the notices come through the shared
// connection's dispatch. Without a connection it reports none. Where X11 names no application (in
// a Wayland session a Wayland client has the focus, which XWayland's active window cannot show),
// the fallback names it. Main thread.
class X11FrontmostApplication final : public FrontmostApplicationSource {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11FrontmostApplication)
public:
    explicit X11FrontmostApplication(std::shared_ptr<x11::X11Connection> connection, QObject *parent = nullptr);
    ~X11FrontmostApplication() override;

    bool hasDisplay() const { return bool(m_active); }
    std::optional<QString> frontmostApplicationId() const override;
    // The window's application id, its desktop file id, its WM_CLASS class and instance and its
    // process's program; else the fallback's names.
    QStringList frontmostApplicationNames() const override;
    // The same with the fallback's `fresh` where it is asked.
    QStringList frontmostApplicationNamesNow() const override;
    // Starts telling activations.
    void startObserving();
    // The names `now` gives (the compositor's answer, or what the accessibility bus last said:
    // it must answer at once) where X11 names none, while `wanted` says so. No notice comes from
    // there: while observing, X11 names none and it is wanted, `now` is asked again every second
    // and when `fallbackChanged()` is called, and a change is told as an activation. `fresh`, where
    // given, is what a look begun now says, waiting for it a short bound at most (a key press's).
    void setFallback(std::function<QStringList()> now, std::function<bool()> wanted,
                     std::function<QStringList()> fresh = {});
    // The fallback has a new answer (a walk of the accessibility bus ended).
    void fallbackChanged();
    // The compositor tells that it activated a window (sway's or KWin's watch). X11 tells no
    // switch between two Wayland-native windows: while it names no window this is told as an
    // activation (a moment later), and the fallback's next look starts from the answer then. A
    // switch to or from an X11 window is X11's to tell, once.
    void compositorActivated();

private:
    void readChanges();
    void tellCompositorActivation();
    QStringList x11Names() const;
    QStringList fallbackNames() const;
    QStringList frontmostNames(bool fresh) const;
    void lookAgain();

    std::unique_ptr<ActiveWindow> m_active;
    bool m_observing = false;
    mutable bool m_readQueued = false;
    // The last answer while observing, until a change notice.
    mutable std::optional<QStringList> m_known;
    quint64 m_lastWindow = 0;
    std::function<QStringList()> m_fallback;
    std::function<QStringList()> m_freshFallback;
    std::function<bool()> m_fallbackWanted;
    QTimer *m_fallbackTimer = nullptr;
    QStringList m_lookedAt;
    // X11's notice and the compositor's word of one switch arrive this close together.
    static constexpr std::chrono::milliseconds kSameSwitch{250};
    QTimer *m_compositorWait = nullptr;
    QElapsedTimer m_x11Told; // since X11 last told a change of the active window
};

} // namespace qh
