/*
 * Lets the floating widget be dragged to the left, bottom or right edge of a screen. The geometry
 * measures in desktop space, where y grows upwards, and converts to the overlay's space, where y
 * grows downwards. The session holds the pointer, the nearest edge and the phase, and emits
 * changed() after storing them. The overlay answers that signal in follow(), which starts
 * animators; their ticks repaint it, and paintEvent reads positions and strengths back from the
 * session and the animators.
 */
#include "ui/widget/control/FloatingWidgetDrag.h"

#include "ui/design/controls/QHWindowAccessible.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHSystemSymbols.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qh::widget {

// The point the token settles on after a drop, and the one nearestEdge measures to. For a
// placement frame of 1000 by 800 at the origin: left (18, 400), right (982, 400), bottom (500,
// 23), since the minimum y is the lower side.
QPointF FloatingWidgetDragGeometry::anchor(WidgetEdge edge) const
{
    const QRectF &p = placementFrame;
    switch (edge) {
    case WidgetEdge::Left: return {minX(p) + 18, midY(p)};
    case WidgetEdge::Right: return {maxX(p) - 18, midY(p)};
    case WidgetEdge::Bottom: break;
    }
    return {midX(p), minY(p) + 23};
}

QRectF FloatingWidgetDragGeometry::targetRect(WidgetEdge edge) const
{
    const QRectF &p = placementFrame;
    QRectF r; // desktop space: y() is the minimum y
    switch (edge) {
    case WidgetEdge::Bottom: r = QRectF(midX(p) - 62, minY(p) + 10, 124, 86); break;
    case WidgetEdge::Left: r = QRectF(minX(p) + 10, midY(p) - 62, 86, 124); break;
    case WidgetEdge::Right: r = QRectF(maxX(p) - 10 - 86, midY(p) - 62, 86, 124); break;
    }
    // The flip uses the rectangle's upper side, because overlay rectangles start at their top. On
    // a 1000 by 800 screen at the origin with an equal placement frame, the bottom target spans y
    // 10 to 96 and comes out at (438, 704), 124 by 86.
    return {r.x() - minX(screenFrame), maxY(screenFrame) - maxY(r), r.width(), r.height()};
}

QPointF FloatingWidgetDragGeometry::toOverlay(QPointF desktop) const
{
    return {desktop.x() - minX(screenFrame), maxY(screenFrame) - desktop.y()};
}

// Every comparison is strict, so on a tie the current edge stays. With a 1000 by 800 placement
// frame at the origin, (500, 700) is equally far from left and right: best is left, yet a current
// right is kept.
WidgetEdge FloatingWidgetDragGeometry::nearestEdge(QPointF desktop, WidgetEdge current) const
{
    const auto distance = [&](WidgetEdge e) { return QLineF(desktop, anchor(e)).length(); };
    WidgetEdge best = distance(WidgetEdge::Left) < distance(WidgetEdge::Bottom) ? WidgetEdge::Left : WidgetEdge::Bottom;
    if (distance(WidgetEdge::Right) < distance(best))
        best = WidgetEdge::Right;
    return distance(best) < distance(current) ? best : current;
}

// `cursor` is already in overlay space, unlike the point moveTo takes. Starting with the original
// edge as nearest means a drop without any move returns to that edge.
FloatingWidgetDragSession::FloatingWidgetDragSession(const FloatingWidgetDragGeometry &geometry, WidgetEdge originalEdge,
                                                     QPointF cursor)
    : m_geometry(geometry)
    , m_originalEdge(originalEdge)
    , m_cursor(cursor)
    , m_nearest(originalEdge)
{
}

QPointF FloatingWidgetDragSession::tokenPosition() const
{
    if (m_phase == Phase::dropping && m_dropEdge)
        return m_geometry.toOverlay(m_geometry.anchor(*m_dropEdge));
    return m_cursor;
}

// Emits changed() for each accepted move but returns true only when the nearest edge switched.
// Once dropped or cancelled, moves are ignored, so the cursor and the edge stay frozen.
bool FloatingWidgetDragSession::moveTo(QPointF desktop)
{
    if (m_phase != Phase::dragging)
        return false;
    m_cursor = m_geometry.toOverlay(desktop);
    const WidgetEdge next = m_geometry.nearestEdge(desktop, m_nearest);
    const bool changedEdge = next != m_nearest;
    m_nearest = next;
    Q_EMIT changed();
    return changedEdge;
}

void FloatingWidgetDragSession::drop()
{
    if (m_phase != Phase::dragging)
        return;
    m_phase = Phase::dropping;
    m_dropEdge = m_nearest;
    Q_EMIT changed();
}

// Leaves the drop edge unset, so the token stays at the last cursor position; taking the overlay
// off view is a separate setShown(false).
void FloatingWidgetDragSession::cancel()
{
    if (m_phase != Phase::dragging)
        return;
    m_phase = Phase::cancelling;
    Q_EMIT changed();
}

void FloatingWidgetDragSession::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT changed();
}

namespace {

const QHAnimation &overlayFadeIn()
{
    static const QHAnimation a = QHAnimation::timingCurve(QHTimingCurve{0.42, 0, 1, 1}, 0.12);
    return a;
}

const QHAnimation &dropGlide()
{
    static const QHAnimation a = QHAnimation::timingCurve(QHTimingCurve{0.2, 0.9, 0.3, 1}, 0.3);
    return a;
}

const QHAnimation &nearestChange()
{
    static const QHAnimation a = QHAnimation::timingCurve(QHMotion::easeInOut, 0.15);
    return a;
}

int edgeIndex(WidgetEdge edge)
{
    switch (edge) {
    case WidgetEdge::Bottom: return 0;
    case WidgetEdge::Left: return 1;
    case WidgetEdge::Right: return 2;
    }
    return 0;
}

} // namespace

// The session is held by reference and must outlive the overlay, which reads it when painting.
FloatingWidgetDragOverlay::FloatingWidgetDragOverlay(FloatingWidgetDragSession &session, const QRect &globalGeometry,
                                                     QPixmap background, bool reduceMotion, const Clock &clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::WindowTransparentForInput)
    , m_session(session)
    , m_background(std::move(background))
    , m_reduceMotion(reduceMotion)
    , m_shown(new QHAnimator(this, 0, clock))
    , m_glide(new QHAnimator(this, 0, clock))
    , m_nearest(session.nearest())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_background.isNull())
        setAttribute(Qt::WA_TranslucentBackground);
    // The overlay only draws what the pill's own drag does (the pill says its edges through its
    // actions): a reader finds no window, name or part of it.
    registerPictureWindowAccessible("qh::widget::FloatingWidgetDragOverlay");
    setGeometry(globalGeometry);
    for (WidgetEdge e : allWidgetEdges)
        m_near[size_t(edgeIndex(e))] = new QHAnimator(this, e == m_nearest ? 1 : 0, clock);
    for (QHAnimator *a : {m_shown, m_glide, m_near[0], m_near[1], m_near[2]})
        connect(a, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // A session shown before its overlay existed is drawn as it stands.
    m_wasShown = session.isShown();
    // Set directly and with m_wasShown already matching, so the follow() below starts no fade; it
    // still starts the glide of a session already dropping.
    m_shown->setValue(m_wasShown ? 1 : 0);
    connect(&session, &FloatingWidgetDragSession::changed, this, &FloatingWidgetDragOverlay::follow);
    follow();
}

bool FloatingWidgetDragOverlay::reducesMotion() const
{
    // The system's setting as the manager read it, or the one the overlay's environment gives.
    return m_reduceMotion || env::value(this, qhReduceMotion);
}

QHAnimator *FloatingWidgetDragOverlay::nearAnimator(WidgetEdge edge) const
{
    return m_near[size_t(edgeIndex(edge))];
}

void FloatingWidgetDragOverlay::follow()
{
    const std::optional<QHAnimation> fade = QHMotion::easeOut120();
    if (m_session.isShown() != m_wasShown) {
        m_wasShown = m_session.isShown();
        if (m_wasShown)
            m_shown->run(1, reducesMotion() ? fade : std::optional(overlayFadeIn()));
        else
            m_shown->run(0, reducesMotion() ? fade : std::optional(QHMotion::easeOut200()));
    }
    // The session stays in the dropping phase through later signals, such as the hide; m_gliding
    // keeps those from restarting the glide at 0.
    if (m_session.phase() == FloatingWidgetDragSession::Phase::dropping && !m_gliding) {
        // From where the pointer let go to the edge's anchor.
        m_gliding = true;
        m_glideFrom = m_session.cursor();
        m_glide->setValue(0);
        m_glide->run(1, reducesMotion() ? fade : std::optional(dropGlide()));
    }
    if (m_session.nearest() != m_nearest) {
        m_nearest = m_session.nearest();
        // Runs all three, so the edge left behind fades back while the new one comes up. Reduced
        // motion keeps this change of brightness; paintEvent leaves out only the growth.
        for (WidgetEdge e : allWidgetEdges)
            nearAnimator(e)->run(e == m_nearest ? 1 : 0, nearestChange());
    }
    update();
}

double FloatingWidgetDragOverlay::opacity() const
{
    return m_shown->value();
}

QPointF FloatingWidgetDragOverlay::tokenPosition() const
{
    if (!m_gliding)
        return m_session.cursor();
    const QPointF to = m_session.tokenPosition();
    const double p = m_glide->value();
    return m_glideFrom + (to - m_glideFrom) * p;
}

double FloatingWidgetDragOverlay::nearness(WidgetEdge edge) const
{
    return nearAnimator(edge)->value();
}

void FloatingWidgetDragOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_background.isNull())
        p.drawPixmap(rect(), m_background);
    const double shown = opacity();
    if (shown <= 0)
        return;
    // Applies to the veil, targets and token alike; the background was drawn before it and does
    // not fade.
    p.setOpacity(shown);
    QColor veil = WidgetPalette::ink;
    veil.setAlpha(153);
    p.fillRect(rect(), veil);
    for (WidgetEdge e : allWidgetEdges) {
        QRectF r = m_session.geometry().targetRect(e);
        const double n = nearness(e);
        if (!reducesMotion() && n > 0) {
            const QPointF c = r.center();
            // At full nearness a 124 by 86 target grows to 133.92 by 92.88 around its own centre.
            const double scale = 1 + 0.08 * n;
            r = QRectF(0, 0, r.width() * scale, r.height() * scale);
            r.moveCenter(c);
        }
        const double radius = std::min(r.width(), r.height()) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(std::round(255 * (0.4 + 0.4 * n)))));
        p.drawRoundedRect(r, radius, radius);
    }
    const QPointF token = tokenPosition();
    QRectF disc(0, 0, tokenDiameter, tokenDiameter);
    disc.moveCenter(token);
    const QImage &shadow = tokenShadow(p.device() ? p.device()->devicePixelRatioF() : 1.0);
    p.drawImage(QPointF(token.x() - shadow.deviceIndependentSize().width() / 2,
                        token.y() + tokenShadowOffset - shadow.deviceIndependentSize().height() / 2),
                shadow);
    p.setBrush(WidgetPalette::black);
    p.setPen(QPen(WidgetPalette::charcoal, 1));
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    // The app's own waveform glyph, as every other "waveform" symbol draws.
    if (const std::optional<QHIconName> glyph = QHSystemSymbols::icon(QStringLiteral("waveform"))) {
        QRectF mark(0, 0, tokenGlyphSize, tokenGlyphSize);
        mark.moveCenter(token);
        QHIcon::paint(p, mark, *glyph, WidgetPalette::paper, {tokenGlyphSize, tokenGlyphStroke, false});
    }
}

const QImage &FloatingWidgetDragOverlay::tokenShadow(double ratio) const
{
    // The token's soft shadow: black at 40 %, blurred over 6 points. Its shape never changes, so
    // it is made once for the screen's scale and drawn wherever the token is.
    if (m_tokenShadow.isNull() || m_tokenShadow.devicePixelRatio() != ratio) {
        // Room for the blur to fade out: three radii on each side plus one, so the image's border
        // does not cut it.
        const double margin = 3 * tokenShadowRadius + 1;
        const double side = tokenDiameter + 2 * margin;
        QImage mask(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(ratio, ratio);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 102));
            painter.drawEllipse(QRectF(margin, margin, tokenDiameter, tokenDiameter));
        }
        // The mask is in device pixels, so the radius is scaled too. The ratio is set on the image
        // only afterwards: painting with it set would scale twice.
        QHShadows::blurAlpha(mask, tokenShadowRadius * ratio);
        mask.setDevicePixelRatio(ratio);
        m_tokenShadow = mask;
    }
    return m_tokenShadow;
}

} // namespace qh::widget

#include "moc_FloatingWidgetDrag.cpp"
