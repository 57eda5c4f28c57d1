#pragma once

#include "shell/FrontmostApplicationSource.h"

#include <memory>
#include <optional>

namespace qh {

class ActiveWindow;
namespace x11 { class X11Connection; }

// The frontmost application on X11, from the window manager's active window. While observing,
// a change of the root's _NET_ACTIVE_WINDOW to another window is told as an activation; nothing
// is polled, so an idle desktop never wakes the process; the notices come through the shared
// connection's dispatch. Without a connection it reports none. Main thread.
class X11FrontmostApplication final : public FrontmostApplicationSource {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11FrontmostApplication)
public:
    explicit X11FrontmostApplication(std::shared_ptr<x11::X11Connection> connection, QObject *parent = nullptr);
    ~X11FrontmostApplication() override;

    bool hasDisplay() const { return bool(m_active); }
    std::optional<QString> frontmostApplicationId() const override;
    // Starts telling activations.
    void startObserving();

private:
    void readChanges();

    std::unique_ptr<ActiveWindow> m_active;
    bool m_observing = false;
    mutable bool m_readQueued = false;
    // The last answer while observing, until a change notice.
    mutable std::optional<std::optional<QString>> m_known;
    quint64 m_lastWindow = 0;
};

} // namespace qh
