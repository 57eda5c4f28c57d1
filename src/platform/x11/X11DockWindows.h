#pragma once

#include "ui/widget/control/WidgetGeometry.h"

#include <QString>

#include <memory>
#include <mutex>

namespace qh {

// The floating widget's window list on X11: the dock-type windows (_NET_WM_WINDOW_TYPE_DOCK:
// panels, docks, task bars), each named "Dock", with its bounds in root pixels, whether it is
// mapped and not hidden, and its reserved strut (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT).
// Windows come from _NET_CLIENT_LIST_STACKING front to back, or from the root's children
// without a window manager. Owns one X connection behind a lock, so any thread may ask: the
// widget's placement checks ask on a worker thread, where the shared connection may not be used.
class X11DockWindows final : public widget::FloatingWidgetWindowServerProvider {
public:
    // Absent when no X display can be opened.
    static std::unique_ptr<X11DockWindows> open(const QString &displayName = {});
    ~X11DockWindows() override;

    std::optional<std::vector<widget::FloatingWidgetWindowServerWindowSnapshot>> onScreenWindows() const override;

private:
    struct Private;
    explicit X11DockWindows(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
    mutable std::mutex m_lock;
};

} // namespace qh
