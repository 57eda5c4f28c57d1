/*
 * Draws a task's check box and turns clicks into requests, keeping its own on state apart from the
 * checked state of QAbstractButton. A mouse click passes from the press and release handlers,
 * which note the modifiers held, through the clicked signal to a choice between selecting and
 * toggling. The box looks the same after a request until the owner calls setOn, which starts the
 * mark's animation and tells assistive technology. Painting reads two animators, one for the mark
 * and one for the hovered border, and each step of either repaints the widget.
 */
#include "ui/meetings/summary/TaskCheckbox.h"

#include "ui/design/Animator.h"
#include "ui/design/Hover.h"
#include "ui/design/QHButton.h"
#include "ui/design/QHColor.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHIcon.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qh {

namespace {

// A check box to assistive technology; switching it asks the owner to toggle, whatever value
// was requested.
class CheckboxAccessible final : public QHButtonAccessible {
public:
    explicit CheckboxAccessible(QWidget *widget) : QHButtonAccessible(widget, QAccessible::CheckBox) {}
    QString text(QAccessible::Text t) const override
    {
        // The cast holds because the factory below is registered for the TaskCheckbox class name
        // alone.
        auto *box = static_cast<TaskCheckbox *>(widget());
        if (t == QAccessible::Name)
            return box->label();
        return QHButtonAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        // The button's own state knows nothing of the box's on state, so both flags are added
        // here.
        s.checkable = true;
        s.checked = static_cast<TaskCheckbox *>(widget())->isOn();
        return s;
    }
    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }
    // Emits the toggle directly instead of going through pressed(), so a modifier key held at that
    // moment can't turn the action into a selection.
    void doAction(const QString &) override { Q_EMIT static_cast<TaskCheckbox *>(widget())->toggleRequested(); }
};

void registerAccessible()
{
    // A static's initialiser runs once, so the factory is registered with the first box and later
    // boxes skip it.
    static const bool registered = [] {
        registerControlAccessible("qh::TaskCheckbox",
                                  [](QObject *o) -> QAccessibleInterface * { return new CheckboxAccessible(static_cast<QWidget *>(o)); });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// The mark's animator starts at its end value, so a box created as done shows its mark at once
// instead of drawing it in.
TaskCheckbox::TaskCheckbox(bool isOn, const QString &label, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_on(isOn), m_label(label), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant, clock)),
      m_mark(new QHAnimator(this, isOn ? 1 : 0, clock)), m_border(new QHAnimator(this, 0, clock))
{
    registerAccessible();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    QHPointerModifier::attach(this);
    connect(m_mark, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_border, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
        m_border->animate(hovered ? 1 : 0, QHAnimation::spring(0.07905, 1.0), QHReducedMotion::Fade);
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The modifiers of the click that pressed it; from the keyboard, those held now.
        const Qt::KeyboardModifiers modifiers = m_clickModifiers.value_or(QGuiApplication::keyboardModifiers());
        // Cleared before the request goes out, so that the next click, perhaps from the keyboard,
        // does not inherit these modifiers.
        m_clickModifiers.reset();
        pressed(modifiers);
    });
}

void TaskCheckbox::setOn(bool on)
{
    // An owner may pass the same state back on each refresh: without this return the announcement
    // would be repeated every time.
    if (m_on == on)
        return;
    m_on = on;
    m_mark->animate(on ? 1 : 0,
                    on ? QHAnimation::timingCurve(QHMotion::settle, 0.18) : QHAnimation::timingCurve(QHMotion::easeOut, 0.12),
                    QHReducedMotion::Fade);
    // The event names which flag changed, not its new value; a reader then asks state(), so m_on
    // has to be set before this.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

void TaskCheckbox::setLabel(const QString &label)
{
    m_label = label;
}

bool TaskCheckbox::isHovered() const
{
    return m_hover->isHovered();
}

double TaskCheckbox::markProgress() const
{
    // Under reduce motion the mark only fades: it is never drawn partly.
    return m_mark->reduceMotion() ? 1.0 : std::clamp(m_mark->value(), 0.0, 1.0);
}

double TaskCheckbox::markOpacity() const
{
    return std::clamp(m_mark->value(), 0.0, 1.0);
}

QRectF TaskCheckbox::boxRect() const
{
    // With the outset of 6 the box covers 6 to 22 in both directions of the 28-point widget.
    return {double(hitOutset), double(hitOutset), double(boxSize), double(boxSize)};
}

QColor TaskCheckbox::borderColor() const
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // An on box keeps one border colour, hovered or not; the hover blend shows only on an empty
    // box.
    if (m_on)
        return QHColor::dawn700.resolve(look);
    return mixColors(QHColor::checkboxBorder.resolve(look), QHColor::neutral500.resolve(look), std::clamp(m_border->value(), 0.0, 1.0));
}

std::optional<ListClick> TaskCheckbox::selection(Qt::KeyboardModifiers modifiers) const
{
    if (!m_selectable)
        return std::nullopt;
    // Ctrl is tested first, so a click with both Ctrl and Shift held counts as Command.
    if (modifiers & Qt::ControlModifier)
        return ListClick::Command;
    if (modifiers & Qt::ShiftModifier)
        return ListClick::Shift;
    return std::nullopt;
}

// Sends exactly one of the two requests and leaves m_on alone.
void TaskCheckbox::pressed(Qt::KeyboardModifiers modifiers)
{
    if (const auto click = selection(modifiers)) {
        Q_EMIT selectRequested(*click);
        return;
    }
    Q_EMIT toggleRequested();
}

QSize TaskCheckbox::sizeHint() const
{
    return {boxSize + 2 * hitOutset, boxSize + 2 * hitOutset};
}

void TaskCheckbox::mousePressEvent(QMouseEvent *event)
{
    m_clickModifiers = event->modifiers();
    QAbstractButton::mousePressEvent(event);
}

void TaskCheckbox::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class emits clicked from inside its release handler, so the modifiers held at
    // release replace those of the press before it is called.
    m_clickModifiers = event->modifiers();
    QAbstractButton::mouseReleaseEvent(event);
    // A release outside the box sends no click and would leave the modifiers behind for a later
    // press from the keyboard.
    m_clickModifiers.reset();
}

void TaskCheckbox::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    painter.fillPath(shape, m_on ? QHColor::dawn700.resolve(look) : QHColor::shadeWhite.resolve(look));
    // Stroked inside its edge: the border does not grow the box.
    QPainterPath inner;
    // The inset is half the 1.5 pen, which puts the stroke's outer edge on the box's edge; the
    // radius shrinks with it, from 4 to 3.25.
    inner.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3.25, 3.25);
    painter.strokePath(inner, QPen(borderColor(), 1.5));

    if (markOpacity() <= 0)
        return;
    // The box's centre is at 14, so the mark's 12-point frame runs from 8 to 20.
    const QRectF markFrame(box.center().x() - 6, box.center().y() - 6, 12, 12);
    painter.setOpacity(markOpacity());
    QPen pen(Qt::white, 1.375 * 12.0 / 24.0 * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setWidthF(1.375);
    painter.strokePath(QHIcon::strokeReveal(QHIconName::check, markFrame, markProgress()), pen);
}

} // namespace qh

#include "moc_TaskCheckbox.cpp"
