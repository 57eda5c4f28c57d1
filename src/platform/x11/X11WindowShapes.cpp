/*
 * Cuts a widget's X11 window to a list of rectangles, for input or for drawing; both public calls
 * share one helper and differ in shape kind and in what an empty list means.
 */
#include "platform/x11/X11WindowShapes.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

namespace qh::x11 {

namespace {

bool setShape(QWidget *window, int kind, const std::vector<QRect> &rects, bool emptyMeansWhole)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *dpy = x11 ? x11->display() : nullptr;
    if (!dpy || !window)
        return false;
    const Window w = Window(window->winId());
    // A mask of None removes the shape; the empty region built further down would instead leave no
    // area at all.
    if (rects.empty() && emptyMeansWhole) {
        XShapeCombineMask(dpy, w, kind, 0, 0, None, ShapeSet);
        XFlush(dpy);
        return true;
    }
    // The window's pixels: Qt's rectangles are device-independent.
    const double dpr = window->devicePixelRatioF();
    std::vector<XRectangle> xrects;
    xrects.reserve(rects.size());
    for (const QRect &r : rects) {
        // Rounded outward, so partly covered pixels stay in: at a ratio of 1.5, x 1 and width 3
        // span 1.5 to 6, giving x 1 and width 5.
        const QRect p = QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toAlignedRect();
        xrects.push_back(XRectangle{short(p.x()), short(p.y()), static_cast<unsigned short>(p.width()),
                                    static_cast<unsigned short>(p.height())});
    }
    const XserverRegion region = XFixesCreateRegion(dpy, xrects.data(), int(xrects.size()));
    XFixesSetWindowShapeRegion(dpy, w, kind, 0, 0, region);
    // The window keeps its shape without the region, which is ours to free.
    XFixesDestroyRegion(dpy, region);
    XFlush(dpy);
    return true;
}

} // namespace

bool setInputShape(QWidget *window, const std::vector<QRect> &rects)
{
    return setShape(window, ShapeInput, rects, false);
}

bool setBoundingShape(QWidget *window, const std::vector<QRect> &rects)
{
    return setShape(window, ShapeBounding, rects, true);
}

} // namespace qh::x11
