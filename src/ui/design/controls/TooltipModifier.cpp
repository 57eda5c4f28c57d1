#include "ui/design/controls/TooltipModifier.h"

#include <QAbstractButton>
#include <QEvent>

namespace qh {

TooltipModifier *TooltipModifier::attach(QWidget *control, TooltipContent content, TooltipDelay delay,
                                         TooltipStyle style, TooltipPort *presenter)
{
    if (!control || content.text.isEmpty())
        return nullptr;
    return new TooltipModifier(control, std::move(content), delay, style,
                               presenter ? presenter : &TooltipPort::shared());
}

TooltipModifier::TooltipModifier(QWidget *control, TooltipContent content, TooltipDelay delay, TooltipStyle style,
                                 TooltipPort *presenter)
    : QObject(control)
    , m_control(control)
    , m_content(std::move(content))
    , m_delay(delay)
    , m_style(style)
    , m_presenter(presenter)
{
    describe();
    control->installEventFilter(this);
    // The control going away takes its tooltip with it.
    connect(control, &QObject::destroyed, presenter, [presenter = m_presenter, control] {
        if (presenter)
            presenter->anchorViewDetached(control);
    });
}

TooltipModifier *TooltipModifier::of(QWidget *control)
{
    return control ? control->findChild<TooltipModifier *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TooltipModifier *TooltipModifier::set(QWidget *control, TooltipContent content, TooltipDelay delay, TooltipStyle style)
{
    if (TooltipModifier *attached = of(control)) {
        attached->setContent(std::move(content));
        return attached;
    }
    return attach(control, std::move(content), delay, style);
}

void TooltipModifier::setContent(TooltipContent content)
{
    m_content = std::move(content);
    if (!m_control)
        return;
    describe();
    // Emptied while shown: nothing is left to show.
    if (m_content.text.isEmpty() && m_presenter)
        m_presenter->hideImmediately(m_control);
}

void qhDescribeByTooltip(QWidget *control, const QString &tooltip)
{
    QString name = control->accessibleName();
    if (name.isEmpty())
        if (const auto *button = qobject_cast<const QAbstractButton *>(control))
            name = button->text();
    // Told only on a change: every description set is told to a reader, and owners give their
    // help again at each refresh.
    const QString description = tooltip == name ? QString() : tooltip;
    if (control->accessibleDescription() != description)
        control->setAccessibleDescription(description);
}

void TooltipModifier::describe()
{
    qhDescribeByTooltip(m_control, m_content.text);
}

bool TooltipModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control && m_presenter) {
        switch (event->type()) {
        case QEvent::Enter:
            if (!m_content.text.isEmpty())
                m_presenter->show(m_control, m_content, m_delay, m_style);
            break;
        case QEvent::Leave:
            m_presenter->hide(m_control, m_delay);
            break;
        case QEvent::Hide:
            m_presenter->hideImmediately(m_control);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_TooltipModifier.cpp"
