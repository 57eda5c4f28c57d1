/*
 * Turns pointer, enabled-state and environment events of a widget into a hover flag, a fading fill
 * and a hand cursor. The tracker, the fill and the pointer modifier each install an event filter
 * on the widget and let every event through. The fill owns a tracker and animates its own strength
 * from it; the pointer modifier works apart from both and takes its cue from the environment value
 * that the preference object writes. An optional area narrows hover or hand to part of the widget,
 * which then needs Qt's hover events to follow moves inside it.
 */
#include "ui/design/controls/QHHoverTracker.h"

#include "core/AppDefaults.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWindow>
#include <QEvent>
#include <QHoverEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace qh {

std::optional<QHAnimation> hoverAnimation(QHHoverMotion motion)
{
    switch (motion) {
    case QHHoverMotion::Spring150:
        return QHMotion::spring150();
    case QHHoverMotion::Ease150:
        return QHMotion::ease150();
    case QHHoverMotion::Ease120:
        return QHMotion::ease120();
    case QHHoverMotion::Ease100:
        return QHMotion::ease100();
    case QHHoverMotion::Instant:
        return std::nullopt;
    }
    return std::nullopt;
}

QHHoverTracker::QHHoverTracker(QWidget *widget, QHHoverMotion motion, const Clock &clock)
    : QObject(widget)
    , m_widget(widget)
    , m_widgetType(widget ? widget->metaObject() : nullptr)
    , m_motion(motion)
    , m_animator(new QHAnimator(widget, 0.0, clock))
{
    m_animator->setParent(this);
    connect(m_animator, &QHAnimator::valueChanged, this, &QHHoverTracker::progressChanged);
    if (widget)
        widget->installEventFilter(this);
}

double QHHoverTracker::progress() const
{
    return m_animator->value();
}

void QHHoverTracker::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    // The flag changes first, so a handler that calls back with the same value stops at the check
    // above. The callback runs before the signal, and both see isHovered() already updated.
    m_hovered = hovered;
    m_animator->animate(hovered ? 1.0 : 0.0, hoverAnimation(m_motion), QHReducedMotion::Keep);
    if (m_perform)
        m_perform(hovered);
    Q_EMIT hoveredChanged(hovered);
}

void QHHoverTracker::setArea(Area area)
{
    // Storing an area does not judge the hover again; the next pointer event does.
    m_area = std::move(area);
    // Moves inside the widget come as hover events only with the attribute.
    if (m_widget && m_area)
        m_widget->setAttribute(Qt::WA_Hover);
}

bool QHHoverTracker::eventFilter(QObject *watched, QEvent *event)
{
    // A widget being destroyed has lost its subclass: its last Leave is not reported.
    if (watched == m_widget && m_widget->metaObject()->inherits(m_widgetType)) {
        switch (event->type()) {
        // Without an area, Enter alone means hovered. With one, the position decides, and an Enter
        // that is a plain QEvent carries none, so the cursor's current place is used instead.
        case QEvent::Enter:
            if (!m_area)
                setHovered(true);
            else if (const auto *enter = dynamic_cast<const QEnterEvent *>(event))
                setHovered(m_area(enter->position().toPoint()));
            else
                setHovered(m_area(m_widget->mapFromGlobal(QCursor::pos())));
            break;
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            if (m_area)
                setHovered(m_area(static_cast<const QHoverEvent *>(event)->position().toPoint()));
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::Hide:
            setHovered(false);
            break;
        default:
            break;
        }
    }
    // False lets the event go on to the widget.
    return false;
}

QHHoverFill::QHHoverFill(QWidget *widget, QHHoverMotion motion, const Clock &clock)
    : QObject(widget)
    , m_widget(widget)
    , m_tracker(new QHHoverTracker(widget, motion, clock))
    , m_strength(new QHAnimator(widget, 0.0, clock))
{
    m_tracker->setParent(this);
    m_strength->setParent(this);
    // The fill has an animator of its own because its target is shows(), not the hover alone:
    // while active, the pointer leaving keeps the target at 1.
    connect(m_tracker, &QHHoverTracker::hoveredChanged, this, [this] {
        m_strength->animate(shows() ? 1.0 : 0.0, hoverAnimation(m_tracker->motion()), QHReducedMotion::Keep);
    });
    connect(m_strength, &QHAnimator::valueChanged, this, [this] {
        if (m_widget)
            m_widget->update();
    });
    if (widget)
        widget->installEventFilter(this);
}

bool QHHoverFill::shows() const
{
    return m_widget && m_widget->isEnabled() && (m_active || m_tracker->isHovered());
}

void QHHoverFill::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // Asks shows() again rather than taking the flag: a widget that stops being active under the
    // pointer stays at 1.
    m_strength->setValue(shows() ? 1.0 : 0.0);
}

bool QHHoverFill::isHovered() const
{
    return m_tracker->isHovered();
}

double QHHoverFill::strength() const
{
    // A disabled widget shows no fill even while its last animation winds down.
    return m_widget && m_widget->isEnabled() ? m_strength->value() : 0.0;
}

QColor QHHoverFill::fillColor(const QColor &color) const
{
    const double s = strength();
    if (s <= 0)
        return Qt::transparent;
    QColor c = color;
    // Scales the colour's own alpha: 0.5 at strength 0.4 gives 0.2. The bound catches a spring
    // that overshoots 1, which could push an opaque colour past the range setAlphaF() accepts.
    c.setAlphaF(float(qBound(0.0, color.alphaF() * s, 1.0)));
    return c;
}

void QHHoverFill::paint(QPainter &painter, const QPainterPath &shape, const QColor &color) const
{
    const QColor fill = fillColor(color);
    if (fill.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, fill);
    painter.restore();
}

bool QHHoverFill::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends this event after the enabled flag has changed, so shows() reads the new state. The
    // explicit update is needed because strength() also depends on that flag, even when the
    // animator's value stays as it was.
    if (watched == m_widget && event->type() == QEvent::EnabledChange) {
        m_strength->setValue(shows() ? 1.0 : 0.0);
        m_widget->update();
    }
    return false;
}

QHPointerModifier *QHPointerModifier::attach(QWidget *widget)
{
    return new QHPointerModifier(widget, {});
}

QHPointerModifier *QHPointerModifier::attach(QWidget *widget, Area area)
{
    return new QHPointerModifier(widget, std::move(area));
}

QHPointerModifier::QHPointerModifier(QWidget *widget, Area area)
    : QObject(widget)
    , m_widget(widget)
    , m_area(std::move(area))
{
    // Hover moves come to the widget alone, so following the pointer over an area sends nothing
    // on to the widgets around it.
    if (m_area)
        widget->setAttribute(Qt::WA_Hover);
    // The filter is in place before the first refresh, and that refresh gives the widget the right
    // cursor without waiting for an event.
    widget->installEventFilter(this);
    refresh();
}

void qhPointerRestsOverMovedContent(QWidget *within)
{
    if (!within || !within->isVisible() || QGuiApplication::mouseButtons() != Qt::NoButton || QApplication::activePopupWidget())
        return;
    QWidget *window = within->window();
    QWindow *handle = window->windowHandle();
    const QPoint global = QCursor::pos();
    const QWidget *under = QApplication::widgetAt(global);
    // A window without a native handle has nowhere to send the move, and widgetAt() gives null
    // when no widget of this application lies under the cursor.
    if (!handle || !under || under->window() != window)
        return;
    const QPointF local = window->mapFromGlobal(QPointF(global));
    // Sent to the QWindow and not to a widget, so Qt's own dispatch finds the widget under the
    // pointer and produces the enter and leave events. The local point serves as scene position
    // too, as the receiver is the window itself.
    QMouseEvent move(QEvent::MouseMove, local, local, QPointF(global), Qt::NoButton, Qt::NoButton,
                     QGuiApplication::keyboardModifiers(), QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(handle, &move);
}

bool QHPointerModifier::showsHand(const QWidget *widget)
{
    return widget && widget->isEnabled() && env::value(widget, qhPointerCursor);
}

void QHPointerModifier::refresh()
{
    if (!m_widget)
        return;
    // For changes that bring no pointer position with them; the cursor's present place stands in.
    refreshAt(m_widget->mapFromGlobal(QCursor::pos()));
}

void QHPointerModifier::refreshAt(const QPoint &position)
{
    if (!m_widget)
        return;
    const bool hand = showsHand(m_widget) && (!m_area || m_area(position));
    // WA_SetCursor tells the widget's own cursor from an inherited one: cursor() alone would also
    // report a hand set on a parent. Setting only on a difference avoids a cursor change on every
    // hover move.
    if (hand && (!m_widget->testAttribute(Qt::WA_SetCursor) || m_widget->cursor().shape() != Qt::PointingHandCursor))
        m_widget->setCursor(Qt::PointingHandCursor);
    else if (!hand && m_widget->testAttribute(Qt::WA_SetCursor))
        m_widget->unsetCursor();
}

bool QHPointerModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        const QEvent::Type type = event->type();
        // A new parent can bring a different environment value, so it counts like a change of that
        // value or of the enabled state.
        if (type == QEvent::EnabledChange || type == QEvent::ParentChange
            || (type == EnvironmentChangeEvent::eventType()
                && static_cast<EnvironmentChangeEvent *>(event)->key() == qhPointerCursor.name))
            refresh();
        else if (m_area && (type == QEvent::HoverEnter || type == QEvent::HoverMove))
            refreshAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        else if (m_area && type == QEvent::Resize && m_widget->testAttribute(Qt::WA_SetCursor))
            refresh(); // the area moved under a resting pointer
    }
    return false;
}

const QString QHPointerPreference::settingsKey = QStringLiteral("Quillhaven.PointerCursor");

QHPointerPreference::QHPointerPreference(AppDefaults &defaults, QWidget *root, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_root(root)
    , m_applicationWide(root == nullptr)
{
    connect(&defaults, &AppDefaults::changed, this, [this](const QString &key) {
        if (key == settingsKey)
            apply();
    });
    // Hands the stored setting down at once, without waiting for its first change.
    apply();
}

bool QHPointerPreference::showsHand(const AppDefaults &defaults)
{
    // Read as the General pane's switch reads it, so the switch and the pointer never disagree
    // (a stored 0 or 1 is off or on).
    return !defaults.contains(settingsKey) || defaults.boolValue(settingsKey);
}

void QHPointerPreference::apply()
{
    const bool hand = showsHand(m_defaults);
    // The choice is fixed at construction because m_root also turns null when its window is
    // destroyed. Testing m_root alone would then write one window's setting to the whole
    // application.
    if (m_applicationWide)
        env::setApplicationValue(qhPointerCursor, hand);
    else if (m_root)
        env::set(m_root.data(), qhPointerCursor, hand);
}

} // namespace qh

#include "moc_QHHoverTracker.cpp"
