/*
 * Mouse events on the view pass through the press/drag/release state machine and come out as calls
 * on the stored handlers, while menu presses and accessible actions call the handlers directly.
 * The accessible object keeps no state of its own: it asks the view for its label and action
 * names, and hands each action back to it. The edge and the scratchpad overlap decide which part
 * of the view takes the mouse; a change to either, or to the size, has to rebuild the widget mask.
 * A drag ends in a drop or in a cancellation, depending on whether its release arrives.
 */
#include "ui/widget/control/WidgetInteraction.h"

#include "ui/design/controls/QHAnnouncer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QRegion>

#include <cmath>

namespace qh::widget {

void WidgetPointerGesture::press(QPointF location)
{
    m_phase = Phase::Pressed;
    m_press = location;
}

void WidgetPointerGesture::drag(QPointF location, const WidgetInteractionHandlers &handlers)
{
    // Without a press there is nothing to follow, so plain hover moves end here. The move that
    // crosses the threshold reports only the beginning of the drag; onDragMoved starts with the
    // next one.
    switch (m_phase) {
    case Phase::Idle:
        return;
    case Phase::Dragging:
        handlers.onDragMoved(location);
        return;
    case Phase::Pressed:
        // Straight-line distance from the press: from (100, 100) to (103, 104) is exactly 5 and
        // already begins a drag, while (103, 103), about 4.2 away, is still a click.
        if (std::hypot(location.x() - m_press.x(), location.y() - m_press.y()) >= dragThreshold) {
            m_phase = Phase::Dragging;
            handlers.onDragBegan(location);
        }
        return;
    }
}

void WidgetPointerGesture::release(QPointF location, const WidgetInteractionHandlers &handlers)
{
    // The phase is cleared first because a handler may hide the view: hideEvent then calls
    // abandon, which finds Idle and reports no cancellation after the drop. A release while Idle,
    // such as the one after a Control-click, calls no handler.
    const Phase was = m_phase;
    m_phase = Phase::Idle;
    if (was == Phase::Dragging)
        handlers.onDrop(location);
    else if (was == Phase::Pressed)
        handlers.onClick();
}

void WidgetPointerGesture::abandon(const WidgetInteractionHandlers &handlers)
{
    // A mere press is dropped silently, since no handler has heard of it yet. Calling this while
    // Idle is harmless, so hideEvent needs no check.
    const Phase was = m_phase;
    m_phase = Phase::Idle;
    if (was == Phase::Dragging)
        handlers.onDragCancelled();
}

QString moveActionName(WidgetEdge edge)
{
    // There is no default case, so a compiler can warn when an edge is added without a name.
    switch (edge) {
    case WidgetEdge::Bottom: return WidgetInteractionView::tr("Move to Bottom");
    case WidgetEdge::Left: return WidgetInteractionView::tr("Move to Left Edge");
    case WidgetEdge::Right: return WidgetInteractionView::tr("Move to Right Edge");
    }
    return {};
}

QString showMenuActionName()
{
    return WidgetInteractionView::tr("Show Menu");
}

namespace {

// QAccessibleWidget is already an action interface; AT-SPI lists its actions.
class AccessibleInteractionView final : public QAccessibleWidget {
public:
    explicit AccessibleInteractionView(WidgetInteractionView *view) : QAccessibleWidget(view, QAccessible::Button) {}

    WidgetInteractionView *view() const { return static_cast<WidgetInteractionView *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? view()->label() : QAccessibleWidget::text(t);
    }
    // These strings are also the keys that doAction gets back, so the list and the matching in
    // performCustomAction must use the same name functions.
    QStringList actionNames() const override { return QStringList{pressAction()} + view()->customActionNames(); }
    QString localizedActionDescription(const QString &name) const override { return name; }
    void doAction(const QString &name) override
    {
        // The press action is matched here; other names go to the view, where an unknown one
        // matches nothing and has no effect.
        if (name == pressAction())
            view()->performPress();
        else
            view()->performCustomAction(name);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *interactionViewFactory(const QString &className, QObject *object)
{
    // Qt asks with the class names of an object's hierarchy, so the string must stay equal to the
    // namespaced class name. Null tells Qt to try elsewhere.
    if (className == QLatin1String("qh::widget::WidgetInteractionView") && object && object->isWidgetType())
        return new AccessibleInteractionView(static_cast<WidgetInteractionView *>(object));
    return nullptr;
}

} // namespace

WidgetInteractionView::WidgetInteractionView(QWidget *parent) : QWidget(parent)
{
    // The static initializer runs once per process, so further views do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(interactionViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves must arrive with no button down too: mouseMoveEvent learns from them that a release
    // was missed.
    setMouseTracking(true);
}

void WidgetInteractionView::setLabel(const QString &label)
{
    // Set again at each state the pill is shown; a reader is told only of new words.
    if (label == m_label)
        return;
    // Stored before the notification, so a reader that asks for the name in response gets the new
    // one.
    m_label = label;
    qhAccessibleNameChanged(this);
}

void WidgetInteractionView::setEdge(WidgetEdge edge)
{
    m_edge = edge;
    updateMask();
}

void WidgetInteractionView::setScratchpadOverlap(double overlap)
{
    m_overlap = overlap;
    updateMask();
}

bool WidgetInteractionView::isHit(QPointF local) const
{
    if (!QRectF(rect()).contains(local))
        return false;
    if (m_overlap <= 0)
        return true;
    // Bottom edge: the button sits on the pill's right end; side edges: on its lower end (Qt's
    // views are flipped, y down).
    if (m_edge == WidgetEdge::Bottom)
        return local.x() < width() - m_overlap;
    // With a height of 100 and an overlap of 30, y = 69.9 hits and y = 70 belongs to the button.
    return local.y() < height() - m_overlap;
}

void WidgetInteractionView::updateMask()
{
    if (m_overlap <= 0) {
        clearMask();
        return;
    }
    // Rounded down so that a partly covered pixel goes to the button: a width of 100 with an
    // overlap of 30.5 keeps 69 columns, 0 to 68. An overlap larger than the view gives a negative
    // number, which is clamped to 0 below.
    const int keep = int(std::floor((m_edge == WidgetEdge::Bottom ? width() : height()) - m_overlap));
    const QRect area = m_edge == WidgetEdge::Bottom ? QRect(0, 0, std::max(0, keep), height()) : QRect(0, 0, width(), std::max(0, keep));
    // An empty mask would mean "no mask": keep one pixel outside the view instead.
    setMask(area.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(area));
}

QStringList WidgetInteractionView::customActionNames() const
{
    QStringList names;
    for (WidgetEdge edge : allWidgetEdges) {
        if (edge != m_edge)
            names << moveActionName(edge);
    }
    names << showMenuActionName();
    return names;
}

bool WidgetInteractionView::performCustomAction(const QString &name)
{
    for (WidgetEdge edge : allWidgetEdges) {
        // The current edge is refused as well as left out of the list, so a name read before the
        // widget moved cannot ask for a move to where it already is.
        if (edge != m_edge && name == moveActionName(edge)) {
            m_handlers.onMove(edge);
            return true;
        }
    }
    if (name == showMenuActionName()) {
        // The menu needs a place on the screen. A view that is its own window, or whose window has
        // no native handle yet, cannot give one.
        if (!window() || window() == this || !window()->windowHandle())
            return false;
        m_handlers.showMenu(QPointF(mapToGlobal(QRectF(rect()).center())));
        return true;
    }
    return false;
}

void WidgetInteractionView::performPress()
{
    // Bypasses the gesture, so an accessible press leaves a mouse press in progress as it was.
    m_handlers.onClick();
}

void WidgetInteractionView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF global = event->globalPosition();
    // Returns before the gesture sees the press, so the left release after a Control-click does
    // not also count as a click.
    if (event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier))) {
        m_handlers.showMenu(global);
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_gesture.press(global);
}

void WidgetInteractionView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_gesture.phase() != WidgetPointerGesture::Phase::Idle && !event->buttons().testFlag(Qt::LeftButton)) {
        // The release went elsewhere: a broken grab.
        m_gesture.abandon(m_handlers);
        return;
    }
    m_gesture.drag(event->globalPosition(), m_handlers);
}

void WidgetInteractionView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_gesture.release(event->globalPosition(), m_handlers);
}

void WidgetInteractionView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_handlers.onHover(true);
}

void WidgetInteractionView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_handlers.onHover(false);
}

void WidgetInteractionView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden view may never get the release, so a drag in progress is cancelled here.
    m_gesture.abandon(m_handlers);
}

void WidgetInteractionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

} // namespace qh::widget

#include "moc_WidgetInteraction.cpp"
