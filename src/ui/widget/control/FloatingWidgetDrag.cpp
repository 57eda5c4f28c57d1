#include "ui/widget/control/FloatingWidgetDrag.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qh::widget {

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
    return {r.x() - minX(screenFrame), maxY(screenFrame) - maxY(r), r.width(), r.height()};
}

QPointF FloatingWidgetDragGeometry::toOverlay(QPointF desktop) const
{
    return {desktop.x() - minX(screenFrame), maxY(screenFrame) - desktop.y()};
}

WidgetEdge FloatingWidgetDragGeometry::nearestEdge(QPointF desktop, WidgetEdge current) const
{
    const auto distance = [&](WidgetEdge e) { return QLineF(desktop, anchor(e)).length(); };
    WidgetEdge best = distance(WidgetEdge::Left) < distance(WidgetEdge::Bottom) ? WidgetEdge::Left : WidgetEdge::Bottom;
    if (distance(WidgetEdge::Right) < distance(best))
        best = WidgetEdge::Right;
    return distance(best) < distance(current) ? best : current;
}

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

FloatingWidgetDragOverlay::FloatingWidgetDragOverlay(FloatingWidgetDragSession &session, const QRect &globalGeometry,
                                                     QPixmap background, bool reduceMotion)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::WindowTransparentForInput)
    , m_session(session)
    , m_background(std::move(background))
    , m_reduceMotion(reduceMotion)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_background.isNull())
        setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QString()); // decoration only
    setGeometry(globalGeometry);
    connect(&session, &FloatingWidgetDragSession::changed, this, qOverload<>(&QWidget::update));
}

void FloatingWidgetDragOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_session.isShown()) {
        if (!m_background.isNull())
            p.drawPixmap(rect(), m_background);
        return;
    }
    if (!m_background.isNull())
        p.drawPixmap(rect(), m_background);
    p.fillRect(rect(), QColor(26, 26, 26, 153));
    for (WidgetEdge e : allWidgetEdges) {
        QRectF r = m_session.geometry().targetRect(e);
        const bool nearest = e == m_session.nearest();
        if (nearest && !m_reduceMotion) {
            const QPointF c = r.center();
            r = QRectF(0, 0, r.width() * 1.08, r.height() * 1.08);
            r.moveCenter(c);
        }
        const double radius = std::min(r.width(), r.height()) / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, nearest ? 204 : 102));
        p.drawRoundedRect(r, radius, radius);
    }
    const QPointF token = m_session.tokenPosition();
    QRectF disc(0, 0, 30, 30);
    disc.moveCenter(token);
    p.setBrush(QColor(0, 0, 0, 102));
    p.drawEllipse(disc.translated(0, 2).adjusted(-2, -2, 2, 2));
    p.setBrush(Qt::black);
    p.setPen(QPen(QColor(48, 48, 47), 1));
    p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    // Three bars for the waveform glyph.
    p.setPen(QPen(QColor(252, 252, 251), 2, Qt::SolidLine, Qt::RoundCap));
    const double heights[] = {6, 11, 6};
    for (int i = 0; i < 3; ++i) {
        const double x = token.x() + (i - 1) * 4.5;
        p.drawLine(QPointF(x, token.y() - heights[i] / 2), QPointF(x, token.y() + heights[i] / 2));
    }
}

} // namespace qh::widget

#include "moc_FloatingWidgetDrag.cpp"
