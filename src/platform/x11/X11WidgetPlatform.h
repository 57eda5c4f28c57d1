#pragma once

#include "platform/wayland/CompositorDesktop.h"
#include "platform/wayland/SwayWindows.h"
#include "ui/widget/control/FloatingWidgetPlatform.h"

#include <QObject>

#include <memory>

struct _XDisplay;
union _XEvent;

namespace qh::x11 {

class X11Connection;

// The floating widget's window system on X11: the panel hints and shapes (X11PanelWindow), the
// dock windows (X11DockWindows), the pointer's buttons across every client (XQueryPointer), and
// the root window's property changes on the shared connection: _NET_ACTIVE_WINDOW gives
// "app activation", _NET_CURRENT_DESKTOP "active space changed", and a change of the active
// window's _NET_WM_STATE (full screen) "presentation options changed". X11 knows no wish for
// less motion: the desktop's setting (the portal's) comes from `reduceMotion`.
// Under a Wayland compositor (XWayland) X11 sees the pointer only over X11 windows and nothing of
// the native windows: where the compositor tells it (`compositor`), the output the user is on
// gives the pointer's display, and its activations and full screens run passes as X11's do.
class X11WidgetPlatform final : public QObject, public widget::FloatingWidgetPlatform {
    Q_OBJECT
public:
    // Falls back to the platform-free behaviour where there is no X display; without
    // `connection` (none could be opened) the desktop and the compositor are not watched.
    X11WidgetPlatform(std::shared_ptr<X11Connection> connection, std::function<bool()> reduceMotion,
                      std::shared_ptr<wayland::CompositorDesktopWatch> compositor = nullptr, QObject *parent = nullptr);
    ~X11WidgetPlatform() override;

    void configurePanel(QWidget *panel) override;
    void setInputShape(QWidget *panel, const std::vector<QRect> &rects) override;
    void setBoundingShape(QWidget *panel, const std::vector<QRect> &rects) override;
    bool hasCompositor() const override;
    const widget::FloatingWidgetWindowServerProvider &windowServer() const override;
    // The compositor's point on the user's output where it tells one, else X11's pointer.
    QPointF pointerPosition() const override;
    bool isMouseButtonHeld() const override;
    bool reduceMotion() const override;
    void watchDesktop(std::function<void(const QString &reason)> changed) override;
    // Follows the owner of _NET_WM_CM_S<screen> (XFixes selection events) on the shared
    // connection.
    void watchCompositor(std::function<void()> changed) override;

    // A point of the compositor's layout (XWayland's root pixels) in Qt's global coordinates, on
    // the screen of the output's name, else the screen whose root area holds it; none on none.
    static std::optional<QPointF> toGlobal(const wayland::UserOutput &output);
    // The zones sway keeps on its outputs for its bars, as the window list names panels: one
    // "Dock" per reserved side of an output, its bounds that side's band and its strut measured
    // from the edges of the whole layout (XWayland's root pixels, where XWayland is not scaled).
    // No X11 window stands for a bar there, and XWayland publishes no work area.
    static std::vector<widget::FloatingWidgetWindowServerWindowSnapshot> compositorBars(const QList<wayland::SwayOutputArea> &outputs);

private:
    void desktopEvent(const _XEvent &event);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh::x11
