/*
 * Lays a strip over the right edge of a scroll area and draws a capsule there from the state of
 * the area's hidden vertical bar. That bar holds the only scroll position: its signals repaint or
 * re-place the strip, and drags and clicks go back to it as slider actions, whose signals then
 * move the capsule. Resize, move and show events of the area and viewport, seen through an event
 * filter, keep the strip in place. One helper computes the capsule's span for both the widget and
 * the static drawing functions.
 */
#include "ui/design/controls/QHScrollBar.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QAbstractScrollArea>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// Speaks for the strip with the hidden bar's value, range and step, read at each call, so nothing
// here needs updating when the list scrolls.
class QHScrollBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit QHScrollBarAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::ScrollBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*: the value interface is a second base,
        // at another address than the object's first.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QStringLiteral("Vertical scroll bar");
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar() ? bar()->value() : 0; }
    void setCurrentValue(const QVariant &value) override
    {
        // A reader moving the list is the user scrolling: through the slider's own action.
        if (bar())
            bar()->setSliderPosition(value.toInt());
    }
    QVariant maximumValue() const override { return bar() ? bar()->maximum() : 0; }
    QVariant minimumValue() const override { return bar() ? bar()->minimum() : 0; }
    QVariant minimumStepSize() const override { return bar() ? bar()->singleStep() : 1; }

private:
    // The cast relies on the constructor registering this class for QHScrollBar objects only. The
    // result is null once the hidden bar is gone, hence the checks in the callers.
    QScrollBar *bar() const { return static_cast<QHScrollBar *>(widget())->target(); }
};

} // namespace

// The area becomes the parent and so deletes the strip; the caller does not own the result.
QHScrollBar *QHScrollBar::attach(QAbstractScrollArea *area, const Clock &clock)
{
    return new QHScrollBar(area, clock);
}

QHScrollBar::QHScrollBar(QAbstractScrollArea *area, const Clock &clock)
    : QWidget(area)
    , m_area(area)
    , m_viewport(area->viewport())
    , m_bar(area->verticalScrollBar())
    , m_width(new QHAnimator(this, restWidth, clock))
{
    registerControlAccessible("qh::QHScrollBar", [](QObject *o) -> QAccessibleInterface * {
        return new QHScrollBarAccessible(static_cast<QWidget *>(o));
    });
    setObjectName(QStringLiteral("qhScrollBar"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The content runs under the bar; the area keeps its full width.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A new range can start or end the overflow, so it goes through follow, which also sets
    // visibility; a new value only moves the capsule.
    connect(m_bar, &QScrollBar::rangeChanged, this, &QHScrollBar::follow);
    connect(m_bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_width, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    area->installEventFilter(this);
    m_viewport->installEventFilter(this);
    follow();
}

// Null once the bar has been destroyed, as m_bar is a guarded pointer.
QScrollBar *QHScrollBar::target() const
{
    return m_bar;
}

double QHScrollBar::capsuleWidth() const
{
    return m_width->value();
}

// Only watches: the events go on to their receivers. The null test matters because a cleared
// guarded pointer would equal a null object.
bool QHScrollBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched && (watched == m_area || watched == m_viewport)) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
            follow();
    }
    return QWidget::eventFilter(watched, event);
}

void QHScrollBar::follow()
{
    if (!m_viewport)
        return;
    const QRect viewport = m_viewport->geometry();
    // QRect::right() is the last column inside, hence the + 1: a viewport at x 0 and 300 wide puts
    // the strip at 299 + 1 - 12 = 288.
    setGeometry(QRect(viewport.right() + 1 - int(stripWidth), viewport.top(), int(stripWidth), viewport.height()));
    QScrollBar *bar = target();
    setVisible(bar && bar->maximum() > bar->minimum());
    // The viewport is a sibling under the same parent, so the strip has to be on top to be seen
    // and get the pointer.
    raise();
    update();
}

namespace {

// The capsule's top and length along a track that starts at `top`.
std::pair<double, double> spanAlong(double top, double track, double visible, double content, double offset)
{
    if (track <= 0 || visible <= 0)
        return {top, 0};
    const double range = std::max(0.0, content - visible);
    // The lower bound is capped at the track because std::clamp needs its bounds in order: a track
    // of 10 gives a length of 10, not 24. With a track of 200, 100 of 400 visible and an offset of
    // 150, the length is 50 and the capsule starts (200 - 50) * 0.5 = 75 down the track.
    const double length = std::clamp(track * visible / (range + visible), std::min(QHScrollBar::minimumLength, track), track);
    const double progress = range > 0 ? std::clamp(offset / range, 0.0, 1.0) : 0;
    return {top + (track - length) * progress, length};
}

} // namespace

std::pair<double, double> QHScrollBar::span() const
{
    QScrollBar *bar = target();
    if (!bar)
        return {edgeInset, 0};
    const double range = bar->maximum() - bar->minimum();
    // A bar's range leaves out the last page, so content is range plus page: 0 to 300 with a page
    // of 100 stands for 400. A page of at least 1 keeps spanAlong from returning no length.
    const double page = std::max(1, bar->pageStep());
    return spanAlong(edgeInset, height() - 2 * edgeInset, page, range + page, bar->value() - bar->minimum());
}

QRectF QHScrollBar::capsuleIn(const QRectF &strip, double visible, double content, double offset, double width)
{
    if (content <= visible)
        return {};
    const auto [top, length] = spanAlong(strip.top() + edgeInset, strip.height() - 2 * edgeInset, visible, content, offset);
    return QRectF(strip.right() - edgeInset - width, top, width, length);
}

void QHScrollBar::paintCapsule(QPainter &painter, const QRectF &capsule, QHAppearance appearance, bool emphasised)
{
    if (capsule.height() <= 0)
        return;
    QColor fill = QHColor::foregroundTertiary.resolve(appearance);
    // Replaces whatever alpha the token's colour carries.
    fill.setAlphaF(emphasised ? 0.7f : 0.45f);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, fill);
    painter.restore();
}

QRectF QHScrollBar::capsuleRect() const
{
    const auto [top, length] = span();
    const double w = capsuleWidth();
    return QRectF(width() - edgeInset - w, top, w, length);
}

// The inverse of span, for dragging. At height 204 with a capsule of 50, 150 is free; a top of 77
// is (77 - 2) / 150 = 0.5, or value 150 in a range of 0 to 300. With no free track the value stays
// as it is.
int QHScrollBar::valueForTop(double top) const
{
    QScrollBar *bar = target();
    const auto [current, length] = span();
    const double free = height() - 2 * edgeInset - length;
    if (!bar || free <= 0)
        return bar ? bar->value() : 0;
    const double progress = std::clamp((top - edgeInset) / free, 0.0, 1.0);
    return bar->minimum() + int(std::lround(progress * (bar->maximum() - bar->minimum())));
}

// Judged from both states together, so the capsule stays wide if the pointer leaves in mid-drag.
// Call it after changing either.
void QHScrollBar::widen()
{
    const bool wide = m_hovered || isDragging();
    m_width->animate(wide ? hoverWidth : restWidth, QHMotion::spring150(), QHReducedMotion::Instant);
}

void QHScrollBar::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    widen();
    QWidget::enterEvent(event);
}

void QHScrollBar::leaveEvent(QEvent *event)
{
    m_hovered = false;
    widen();
    QWidget::leaveEvent(event);
}

void QHScrollBar::mousePressEvent(QMouseEvent *event)
{
    QScrollBar *bar = target();
    if (event->button() != Qt::LeftButton || !bar) {
        QWidget::mousePressEvent(event);
        return;
    }
    const auto [top, length] = span();
    const double y = event->position().y();
    if (y >= top && y <= top + length) {
        // Never negative here, which isDragging depends on. Keeping the grip point stops the
        // capsule from jumping to the pointer: held 10 below its top, a pointer at 107 asks for a
        // top of 97.
        m_dragOffset = y - top;
        widen();
    } else {
        // A click on the strip pages toward it. The strip stands in for the hidden bar, so its
        // moves are the bar's own user actions (lists that follow their end tell them apart
        // from moves made in code).
        bar->triggerAction(y < top ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    }
    event->accept();
}

void QHScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    if (isDragging()) {
        if (QScrollBar *bar = target())
            bar->setSliderPosition(valueForTop(event->position().y() - m_dragOffset));
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void QHScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button leaves the drag running.
    if (isDragging() && event->button() == Qt::LeftButton) {
        // Cleared before widen, which reads it through isDragging.
        m_dragOffset = -1;
        widen();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void QHScrollBar::paintEvent(QPaintEvent *)
{
    const QRectF capsule = capsuleRect();
    // Also the case when the hidden bar is gone, as span then gives no length.
    if (capsule.height() <= 0)
        return;
    QPainter painter(this);
    paintCapsule(painter, capsule, QHDrawContext::of(this).appearance, m_hovered || isDragging());
}

} // namespace qh

#include "moc_QHScrollBar.cpp"
