#pragma once

#include <QRect>

namespace qh {

// Where the notepad goes on a screen, in Qt's global coordinates (origin at the top left).
// Pure.
namespace notepad_dock {

inline constexpr int kWidth = 500;
inline constexpr int kHeight = 640;
inline constexpr int kMinimumWidth = 420;
inline constexpr int kMinimumHeight = 520;
inline constexpr int kInset = 16;
// A docked window moved or resized by this much or less still counts as docked.
inline constexpr int kTolerance = 2;

// The right-hand strip of the available area: 30 % of its width (halves rounded up), at least
// 500 and never wider than the area, over its full height.
QRect dockFrame(const QRect &available);
// 500 × 640 with its top-right corner 16 in from the area's top-right corner; in an area too
// short for that, as tall as fits 16 in from its foot too (never below the minimum height).
QRect defaultFrame(const QRect &available);
// The area left to the notepad beside the floating widget's panel (its frame, cards included):
// a panel at the area's foot ends the area above it, since the widget's cards rise over whatever
// stands there (the notepad's ended notice among them); one at its right edge ends it before it.
// Elsewhere, or when too little would be left, the whole area.
QRect clearOf(const QRect &available, const QRect &widget);
// Whether `frame` stands where `dock` puts it, within the tolerance on x, y, width and height.
bool isDocked(const QRect &frame, const QRect &dock);
// The call's window left of a docked notepad: from the area's left edge to one pixel short of
// the notepad, over the full height.
QRect besideNotepad(const QRect &notepad, const QRect &available);
// `frame` (Qt's global coordinates) in the root window's pixels, on the screen whose Qt geometry
// is `screen` and whose pixel ratio is `ratio`. Qt keeps each screen's top-left corner where the
// X server has it and scales only from there, so a frame on a screen beside or below another is
// not scaled from the root's origin.
QRect rootPixels(const QRect &frame, const QRect &screen, double ratio);

} // namespace notepad_dock
} // namespace qh
