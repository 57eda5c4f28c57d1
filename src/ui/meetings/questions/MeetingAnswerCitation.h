#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/meetings/questions/MeetingAnswerDocument.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace qh {

// The capsule chip at each citation of an answer: the meeting's title (with a disc icon) or the
// line's clock text, and an arrow that shows while the pointer is over it. Painted by the answer
// text, which hosts the chips inside its text; these are the chip's rules and its drawing.
namespace MeetingAnswerCitation {
inline constexpr double kHeight = 24;
inline constexpr double kMaxLabelWidth = 220;

// The chip's width: the label (at most 220 wide) plus its paddings and icons.
double width(const MeetingAnswerDocument::Citation &citation);
QString label(const MeetingAnswerDocument::Citation &citation);
// "clock · preview" with a title, the preview alone without; empty means no tooltip.
QString tooltip(const MeetingAnswerDocument::Citation &citation);
QString accessibleName(const MeetingAnswerDocument::Citation &citation);
QString accessibleHint();

// How far a chip shows its hovered look: its colours (ease, 0.12 s) and its arrow (ease, 0.16 s),
// each from 0 at rest to 1 hovered. The arrow fades in sliding 3 points from the left, or in place
// under reduce motion.
struct Hover {
    double colors = 0;
    double arrow = 0;
    bool slides = true;
    static Hover at(bool hovered) { return {hovered ? 1.0 : 0.0, hovered ? 1.0 : 0.0, true}; }
};
QHAnimation colorAnimation();
QHAnimation arrowAnimation();
inline constexpr double kArrowSlide = 3;

void paint(QPainter &painter, const QRectF &rect, const MeetingAnswerDocument::Citation &citation, const Hover &hover,
           QHAppearance appearance);
} // namespace MeetingAnswerCitation

// The block that blinks after the last character while an answer is still being written: on for
// 0.45 s, off for 0.45 s, on a grid fixed to the wall clock (so every caret blinks together).
namespace MeetingAnswerCaret {
inline constexpr double kWidth = 7;
inline constexpr double kHeight = 14;
inline constexpr Duration kPeriod = std::chrono::milliseconds(450);

// Solid under reduced motion or static rendering; otherwise by the half-period it falls in.
bool isOn(const QDateTime &now, bool reduceMotion, bool isStatic);
// How long from `now` until the caret next changes.
Duration untilNextTick(const QDateTime &now);
void paint(QPainter &painter, const QRectF &rect, bool on, QHAppearance appearance);
} // namespace MeetingAnswerCaret

} // namespace qh
