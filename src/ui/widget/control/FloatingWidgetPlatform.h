#pragma once

#include "ui/widget/control/WidgetGeometry.h"

#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QScreen;
class QWidget;

namespace qh::widget {

// What the floating widget needs of the window system, so the manager stays free of it. The
// defaults stand for a display without a window manager's extras (Qt's offscreen platform in
// tests); the X11 layer (src/platform/x11, X11WidgetPlatform) does the real work.
class FloatingWidgetPlatform {
public:
    virtual ~FloatingWidgetPlatform() = default;

    // Window type, state and focus hints of a panel, before its first show.
    virtual void configurePanel(QWidget *) {}
    // Only these window-local rectangles take the mouse; empty lets every click through.
    virtual void setInputShape(QWidget *, const std::vector<QRect> &) {}
    // The window is drawn only inside these rectangles; empty restores the whole window.
    virtual void setBoundingShape(QWidget *, const std::vector<QRect> &) {}
    // Whether windows can be translucent (a compositing manager runs).
    virtual bool hasCompositor() const { return true; }
    // The dock windows with their struts; the chrome check may call it off the main thread.
    virtual const FloatingWidgetWindowServerProvider &windowServer() const { return m_none; }
    // The pointer, Qt's global coordinates (where the window system tells only the display the
    // pointer is on, a point on that display), and whether any mouse button is held anywhere.
    virtual QPointF pointerPosition() const;
    virtual bool isMouseButtonHeld() const;
    // The system asks to reduce motion.
    virtual bool reduceMotion() const { return false; }
    // A picture of a whole display, for the drag overlay where nothing can be translucent.
    virtual QPixmap grabDisplay(QScreen *screen) const;
    // Calls `changed` on the main thread with "app activation", "active space changed" or
    // "presentation options changed" when the active window, the desktop or the active window's
    // full-screen state changes (native Wayland windows too, where the compositor tells it).
    virtual void watchDesktop(std::function<void(const QString &reason)> changed) { (void)changed; }
    // Calls `changed` on the main thread when a compositing manager starts or stops
    // (hasCompositor() then gives the new answer).
    virtual void watchCompositor(std::function<void()> changed) { (void)changed; }

private:
    NoWindowServerProvider m_none;
};

} // namespace qh::widget
