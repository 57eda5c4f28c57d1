#pragma once

#include "app/shared/FrontmostApplicationSource.h"

#include <QTimer>

#include <memory>

namespace qh {

class ActiveWindow;

// The frontmost application on X11, from the window manager's active window. The active window
// has no change notice of its own here, so while observing it is read twice a second and a
// change of window is told as an activation. Without a display it reports none. Main thread.
class X11FrontmostApplication final : public FrontmostApplicationSource {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11FrontmostApplication)
public:
    explicit X11FrontmostApplication(const QString &displayName = {}, QObject *parent = nullptr);
    ~X11FrontmostApplication() override;

    bool hasDisplay() const { return bool(m_active); }
    std::optional<QString> frontmostApplicationId() const override;
    // Starts telling activations.
    void startObserving();

private:
    void poll();

    std::unique_ptr<ActiveWindow> m_active;
    QTimer m_poll;
    quint64 m_lastWindow = 0;
};

} // namespace qh
