#pragma once

#include <QRect>

#include <vector>

class QWidget;

namespace qh::x11 {

// The shapes of our own windows that are not rectangles: the floating widget's panel and the
// scratchpad's panels. Rectangles are window-local, in Qt's device-independent pixels; they are
// scaled to the window's pixels here. Each returns false off X11 (Qt's offscreen platform in
// tests).

// The XFixes input shape: only these rectangles take the mouse; an empty list lets every click
// through.
bool setInputShape(QWidget *window, const std::vector<QRect> &rects);

// The bounding shape, for a display without a compositor where the window cannot be
// translucent: the window is drawn only inside these rectangles. An empty list restores the
// whole window.
bool setBoundingShape(QWidget *window, const std::vector<QRect> &rects);

} // namespace qh::x11
