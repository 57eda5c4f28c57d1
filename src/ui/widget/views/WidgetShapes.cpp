/*
 * Works out the widget's paint, motion curves and in-between outlines, and draws the result.
 * widgetSurfaceStyle turns the widget's state into fill, border and shadow flag;
 * WidgetOutlineMorph blends two frames by a progress that is already eased; paintWidgetOutline
 * draws a frame as shadow, fill and border, in that order. All three layers take their corners
 * from WidgetMorphShape, which keeps them concentric at any size. The shadow mask and the motion
 * values are function statics that outlive the calls.
 */
#include "ui/widget/views/WidgetShapes.h"

#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHShadow.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qh {

// Half the shorter side, capped at 24, less the inset and not below 0. A 200 by 36 pill gets 18,
// or 17 with an inset of 1; a 300 by 120 card gets 24.
double WidgetMorphShape::radius(const QRectF &rect, double inset)
{
    return std::max(0.0, std::min(std::min(rect.width(), rect.height()) / 2, 24.0) - inset);
}

QPainterPath WidgetMorphShape::path(const QRectF &rect) const
{
    const double r = radius(rect, insetAmount);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(insetAmount, insetAmount, -insetAmount, -insetAmount), r, r);
    return path;
}

namespace {

double mixed(double a, double b, double t) { return a + (b - a) * t; }

QColor mixed(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(mixed(a.redF(), b.redF(), t)), float(mixed(a.greenF(), b.greenF(), t)),
                            float(mixed(a.blueF(), b.blueF(), t)), float(mixed(a.alphaF(), b.alphaF(), t)));
}

} // namespace

WidgetOutlineFrame WidgetOutlineMorph::at(double eased) const
{
    // Both ends return the stored frame untouched, so a finished morph lands exactly on its
    // target, and a curve that overshoots past 1 is held there.
    if (eased <= 0)
        return from;
    if (eased >= 1)
        return to;
    const double t = eased;
    WidgetOutlineFrame frame;
    frame.rect = QRectF(QPointF(mixed(from.rect.left(), to.rect.left(), t), mixed(from.rect.top(), to.rect.top(), t)),
                        QPointF(mixed(from.rect.right(), to.rect.right(), t), mixed(from.rect.bottom(), to.rect.bottom(), t)));
    frame.style.fill = mixed(from.style.fill, to.style.fill, t);
    frame.style.border = mixed(from.style.border, to.style.border, t);
    frame.style.borderWidth = mixed(from.style.borderWidth, to.style.borderWidth, t);
    frame.shadow = mixed(from.shadow, to.shadow, t);
    frame.style.showsShadow = frame.shadow > 0;
    return frame;
}

namespace {

// The card's drop shadow: black at 0.28, blurred with a radius of 8 and 3 down. The blurred mask
// is kept for the last outline size, so a card at rest blurs once; a morph blurs each frame at
// 1x, which is enough for something this soft.
void paintShadow(QPainter &painter, const QRectF &r, double amount)
{
    constexpr double sigma = 8;
    constexpr double reach = 3 * sigma;
    // One mask is shared by all calls without a lock, so they have to come from one thread. It
    // depends on the size alone, so moving the outline reuses it.
    static QImage mask;
    static QSizeF maskFor;
    if (mask.isNull() || maskFor != r.size()) {
        // Three sigma of room on each side lets the blur fade out before the image ends. A 100 by
        // 40 outline needs 148 by 88, plus one pixel for sizes that rounded down.
        mask = QImage(QSizeF(r.width() + 2 * reach, r.height() + 2 * reach).toSize() + QSize(1, 1),
                      QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(WidgetMorphShape{}.path(QRectF(QPointF(reach, reach), r.size())), Qt::black);
        p.end();
        QHShadows::blurAlpha(mask, sigma);
        maskFor = r.size();
    }
    painter.save();
    painter.setOpacity(painter.opacity() * 0.28 * std::min(amount, 1.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(r.left() - reach, r.top() + 3 - reach), mask);
    painter.restore();
}

} // namespace

void paintWidgetOutline(QPainter &painter, const WidgetOutlineFrame &frame)
{
    const QRectF &r = frame.rect;
    if (frame.shadow > 0)
        paintShadow(painter, r, frame.shadow);
    painter.fillPath(WidgetMorphShape{}.path(r), frame.style.fill);
    if (frame.style.borderWidth > 0) {
        painter.save();
        painter.setPen(QPen(frame.style.border, frame.style.borderWidth));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the path is pulled in by half the width: a 2-px
        // border runs on an inset of 1 and covers the 2 px inside the edge.
        painter.drawPath(WidgetMorphShape{frame.style.borderWidth / 2}.path(r));
        painter.restore();
    }
}

namespace WidgetMotion {

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    return easingCurve(QHTimingCurve{x1, y1, x2, y2});
}

namespace {
using std::chrono::milliseconds;
WidgetMotionValue make(QEasingCurve curve, int ms) { return {std::move(curve), milliseconds(ms)}; }
QEasingCurve bezier(const QHTimingCurve &c) { return WidgetMotion::bezier(c.x1, c.y1, c.x2, c.y2); }
// The platform's ease-out and ease-in, as the design system's tokens draw them.
QEasingCurve easeOut() { return bezier(QHMotion::easeOut); }
QEasingCurve easeIn() { return WidgetMotion::bezier(0.42, 0, 1, 1); }

// The critically damped spring of response 0.22 s, exactly: it starts from rest and runs until it
// has settled, as the design system's springs do.
const QHSpring &snapSpringModel() { static const QHSpring s = QHSpring::fromResponse(0.22, 1.0); return s; }
qreal snapSpringProgress(qreal progress)
{
    if (progress >= 1)
        return 1;
    // Progress becomes seconds of the spring's own time, and the displacement still left is taken
    // from 1. The check above makes the end exactly 1, which the spring itself only approaches.
    return 1 - snapSpringModel().displacement(progress * snapSpringModel().settlingTime());
}
} // namespace

const WidgetMotionValue &quickEase() { static const auto v = make(bezier(0.05, 0.6, 0.4, 0.95), 100); return v; }
const WidgetMotionValue &snapSpring()
{
    static const auto v = [] {
        QEasingCurve curve;
        curve.setCustomType(&snapSpringProgress);
        // The duration has to come from the same settling time that snapSpringProgress multiplies
        // by, or the spring would run too fast or too slow.
        return make(curve, int(std::lround(snapSpringModel().settlingTime() * 1000)));
    }();
    return v;
}
const WidgetMotionValue &fadeOut() { static const auto v = make(easeOut(), 220); return v; }
const WidgetMotionValue &quickFadeOut() { static const auto v = make(easeOut(), 120); return v; }
const WidgetMotionValue &shortFadeOut() { static const auto v = make(easeOut(), 150); return v; }
const WidgetMotionValue &ease() { static const auto v = make(bezier(0.25, 0.1, 0.25, 1.0), 120); return v; }
const WidgetMotionValue &slowEase() { static const auto v = make(bezier(0.25, 0.1, 0.25, 1.0), 180); return v; }
const WidgetMotionValue &surfaceChange() { static const auto v = make(easeOut(), 220); return v; }
const WidgetMotionValue &settle() { static const auto v = make(easeOut(), 200); return v; }
const WidgetMotionValue &snapBack() { static const auto v = make(bezier(0.2, 0.9, 0.3, 1.0), 300); return v; }
const WidgetMotionValue &quickFadeIn() { static const auto v = make(easeIn(), 120); return v; }

} // namespace WidgetMotion

} // namespace qh

namespace qh {

namespace {
const QColor &black = WidgetPalette::black;
const QColor &cardFill = WidgetPalette::ink;
const QColor &border = WidgetPalette::charcoal;
const QColor &idleFill = WidgetPalette::blackHalf;
const QColor &idleBorder = WidgetPalette::whiteHalf;
const QColor &hoverFill = WidgetPalette::charcoalAlt;
const QColor &hoverBorder = WidgetPalette::graphite;
const QColor &errorBorder = WidgetPalette::coral;
const QColor &dimmedBorder = WidgetPalette::grey;
const QColor &live = WidgetPalette::green;
} // namespace

WidgetSurfaceStyle widgetSurfaceStyle(const WidgetSurfaceInputs &in)
{
    using Kind = WidgetPresentationState::Kind;
    const auto &s = in.state;
    // A meeting has the first say and returns before the card and contrast rules. Within it the
    // order counts: a paused meeting under the pointer gets the hover paint, and the notepad in
    // front outranks both. A meeting kind without meeting details falls through to the general
    // rules.
    if (s.kind == Kind::meeting && s.meeting) {
        if (s.meeting->isNotepadInFront)
            return {black, dimmedBorder, 2, false};
        if (s.isHovering)
            return {hoverFill, hoverBorder, 2, false};
        if (s.meeting->phase == WidgetMeetingPillState::Phase::paused)
            return {black, hoverBorder, 2, false};
        return {black, live, 2, false};
    }
    WidgetSurfaceStyle style;
    if (in.cardShown)
        style = {cardFill, border, 1, true};
    else if (s.kind == Kind::idle)
        style = {in.reduceTransparency ? black : idleFill, idleBorder, 1, false};
    else if (s.kind == Kind::idleHover)
        style = {hoverFill, hoverBorder, 1, false};
    else if (s.kind == Kind::error)
        style = {black, errorBorder, 1.5, false};
    else
        style = {black, border, 1, false};
    if (in.increasedContrast) {
        // Only the border gives way: 0.85 of 255 rounds to an alpha of 217, and the 1.5-px error
        // border becomes 1 px of white. Fill and shadow flag stay as chosen.
        style.border = QColor(255, 255, 255, int(std::lround(0.85 * 255)));
        style.borderWidth = 1;
    }
    return style;
}

} // namespace qh
