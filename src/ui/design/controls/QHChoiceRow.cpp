#include "ui/design/controls/QHChoiceRow.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHColorFade.h"

namespace qh {

QHChoiceButton::QHChoiceButton(QHChoiceRow *row, const QVariant &value, const QString &title)
    : QAbstractButton(row)
    , m_row(row)
    , m_value(value)
{
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    QHPointerModifier::attach(this);
    m_color = new QHColorFade(this, &labelColor(), QHMotion::spring150(), QHReducedMotion::Fade, row->clock());
    m_hover = new QHHoverTracker(this, QHHoverMotion::Spring150, row->clock());
    m_hover->setPerform([this](bool entered) { m_row->setHovered(m_value, entered); });
    connect(this, &QAbstractButton::clicked, m_row, [this] { m_row->setSelection(m_value); });
}

bool QHChoiceButton::isSelected() const
{
    return m_row->selection() == m_value;
}

bool QHChoiceButton::isHovered() const
{
    return m_row->hovered() == m_value;
}

const QHColorValue &QHChoiceButton::labelColor() const
{
    if (isSelected())
        return QHColor::foreground;
    // A disabled control keeps its rest colours: no hover feedback.
    return isHovered() && isEnabled() ? QHColor::neutral600 : QHColor::neutral500;
}

QColor QHChoiceButton::displayedColor(QHAppearance appearance) const
{
    return m_color->displayed(appearance);
}

void QHChoiceButton::refreshColor()
{
    m_color->retarget(labelColor());
}

QHChoiceRow::QHChoiceRow(const QVariant &selection, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_clock(clock)
    , m_selection(selection)
    , m_markX(new QHAnimator(this, 0, clock))
    , m_markWidth(new QHAnimator(this, 0, clock))
{
    for (QHAnimator *a : {m_markX, m_markWidth})
        connect(a, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

bool QHChoiceRow::select(const QVariant &value)
{
    const bool changed = value != m_selection;
    m_selection = value;
    if (changed) {
        moveMark(true);
        for (QHChoiceButton *button : m_choices)
            button->refreshColor();
    }
    return changed;
}

void QHChoiceRow::setHovered(const QVariant &value, bool entered)
{
    if (entered)
        m_hovered = value;
    else if (m_hovered == value)
        m_hovered.reset();
    for (QHChoiceButton *button : m_choices)
        button->refreshColor();
}

std::optional<QRectF> QHChoiceRow::markRect() const
{
    const std::optional<QRectF> target = markTarget();
    if (!target)
        return std::nullopt;
    return QRectF(m_markX->value(), target->top(), m_markWidth->value(), target->height());
}

void QHChoiceRow::moveMark(bool animated)
{
    const std::optional<QRectF> target = markTarget();
    if (!target) {
        m_markShown = false;
        update();
        return;
    }
    if (!animated || !m_markShown) {
        m_markX->setValue(target->left());
        m_markWidth->setValue(target->width());
    } else {
        m_markX->animateTo(target->left(), QHMotion::spring150(), QHReducedMotion::Fade);
        m_markWidth->animateTo(target->width(), QHMotion::spring150(), QHReducedMotion::Fade);
    }
    m_markShown = true;
    update();
}

} // namespace qh

#include "moc_QHChoiceRow.cpp"
