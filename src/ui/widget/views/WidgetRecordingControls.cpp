/*
 * Shows two round buttons, one to cancel and one to finish a recording, and passes their clicks
 * and hover changes on through callbacks. Each button counts the pointer as inside only over its
 * circle, not its square widget, and clicks and hover share that one test. The container listens
 * to both buttons, forwards what they report to whichever callbacks are set, and places them at
 * its two ends again on a resize or a change of direction.
 */
#include "ui/widget/views/WidgetRecordingControls.h"

#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHIcon.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace qh {

WidgetControlButton::WidgetControlButton(const WidgetRecordingControlPresentation &presentation, QColor circle, QColor glyph,
                                         QWidget *parent)
    : QAbstractButton(parent)
    , m_presentation(presentation)
    , m_circle(circle)
    , m_glyph(glyph)
{
    setFixedSize(18, 18);
    setFocusPolicy(Qt::NoFocus); // the widget never takes the keyboard from the user's application
    setAccessibleName(presentation.accessibilityLabel);
    setAttribute(Qt::WA_Hover);
    // Without tracking, moves arrive only while a mouse button is held, and crossing the circle's
    // edge within the square would go unnoticed.
    setMouseTracking(true);
}

// QAbstractButton asks this for presses and releases too, so the corners don't click. At 18 by 18
// the centre is (9, 9) and the squared radius 81: pixel (0, 0) gives 72.25 + 72.25 = 144.5, a
// miss; pixel (0, 9) gives 72.25 + 0.25 = 72.5, a hit.
bool WidgetControlButton::hitButton(const QPoint &pos) const
{
    // Pixel centres, as the circle is drawn over the pixels.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    const double radius = width() / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void WidgetControlButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_circle);
    painter.drawEllipse(QRectF(rect()));
    if (m_presentation.icon)
        QHIcon::paint(painter, QRectF(rect()), *m_presentation.icon, m_glyph, QHIcon::Options{12.0, 3.0, false});
}

void WidgetControlButton::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractButton::mouseMoveEvent(event);
    setInside(hitButton(event->position().toPoint()));
}

void WidgetControlButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // The pointer can enter through a corner, so entering the widget alone doesn't count as
    // inside.
    setInside(hitButton(event->position().toPoint()));
}

void WidgetControlButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setInside(false);
}

void WidgetControlButton::setInside(bool inside)
{
    // Moves come in a stream; only a change gets through to `onHover`.
    if (inside == m_inside)
        return;
    m_inside = inside;
    if (onHover)
        onHover(inside);
}

WidgetRecordingControls::WidgetRecordingControls(QWidget *parent)
    : QWidget(parent)
    , m_cancel(new WidgetControlButton(WidgetRecordingControlPresentation::cancelRecording(), WidgetPalette::oliveAlt, WidgetPalette::paper, this))
    , m_finish(new WidgetControlButton(WidgetRecordingControlPresentation::finishRecording(), WidgetPalette::paper, WidgetPalette::ink, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // `onCancel` is looked up at the click, so it may be set after construction or left empty.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (onCancel)
            onCancel();
    });
    connect(m_finish, &QAbstractButton::clicked, this, [this] {
        if (onFinish)
            onFinish();
    });
    for (WidgetControlButton *button : {m_cancel, m_finish}) {
        button->onHover = [this, button](bool inside) {
            // Leaving a circle reports nullopt, entering one that button's presentation.
            if (onHover)
                onHover(inside ? std::optional(button->presentation()) : std::nullopt);
        };
    }
    place();
}

void WidgetRecordingControls::setVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    place();
}

void WidgetRecordingControls::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void WidgetRecordingControls::place()
{
    // Whole-pixel positions: 6.25 from each end, centred across.
    constexpr double padding = 6.25;
    if (m_vertical) {
        const int x = (width() - 18) / 2;
        m_cancel->move(x, int(std::lround(padding)));
        // Rounding leaves 6 pixels at both ends: for a height of 76, 51.75 becomes 52, and 76 - 52
        // - 18 = 6.
        m_finish->move(x, int(std::lround(height() - padding - 18)));
    } else {
        const int y = (height() - 18) / 2;
        m_cancel->move(int(std::lround(padding)), y);
        m_finish->move(int(std::lround(width() - padding - 18)), y);
    }
}

} // namespace qh

#include "moc_WidgetRecordingControls.cpp"
