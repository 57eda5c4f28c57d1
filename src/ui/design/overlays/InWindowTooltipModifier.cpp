/*
 * Turns a control's pointer events into a bubble that fades in and out inside the same window. The
 * event filter passes entry and exit to hoverChanged, which waits on the clock and then calls
 * setShown; a press or a hide of the control calls setShown directly, with no fade. The bubble
 * exists only around a showing: setShown builds it when there is none and has it deleted after
 * hiding.
 */
#include "ui/design/overlays/InWindowTooltipModifier.h"

#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace qh {

InWindowTooltipModifier *InWindowTooltipModifier::attach(QWidget *control, const QString &text, TooltipDelay delay, Clock &clock)
{
    return new InWindowTooltipModifier(control, text, delay, clock);
}

InWindowTooltipModifier::InWindowTooltipModifier(QWidget *control, const QString &text, TooltipDelay delay, Clock &clock)
    : QObject(control), m_control(control), m_text(text), m_delay(delay), m_clock(clock)
{
    control->setAttribute(Qt::WA_Hover);
    qhDescribeByTooltip(control, text);
    control->installEventFilter(this);
}

InWindowTooltipModifier *InWindowTooltipModifier::of(QWidget *control)
{
    return control ? control->findChild<InWindowTooltipModifier *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void InWindowTooltipModifier::setText(const QString &text)
{
    m_text = text;
    if (m_control)
        qhDescribeByTooltip(m_control, text);
}

InWindowTooltipModifier::~InWindowTooltipModifier()
{
    // The bubble is a child of the window, not of this object, so it has to be deleted here; the
    // QPointer is null if the window destroyed it first.
    delete m_bubble;
}

double InWindowTooltipModifier::opacity() const
{
    return m_fade ? m_fade->value() : 0;
}

bool InWindowTooltipModifier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            // One arrival of the pointer can bring both events. HoverEnter counts only while the
            // control is not under the mouse, so it does not start the wait again after Enter.
            if (event->type() == QEvent::Enter || !m_control->underMouse())
                hoverChanged(true);
            break;
        case QEvent::Leave:
            hoverChanged(false);
            break;
        case QEvent::MouseButtonPress:
            // Hidden at once, and kept hidden until the pointer leaves and comes back.
            m_pending.reset();
            setShown(false, false);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            place();
            break;
        case QEvent::Hide:
            m_pending.reset();
            setShown(false, false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void InWindowTooltipModifier::hoverChanged(bool entered)
{
    m_pending.reset();
    // Zero unless the delay is standard, so an immediate tooltip both shows and hides without a
    // wait; a standard one waits 500 ms on entry and 200 ms on exit.
    Duration wait{};
    if (m_delay == TooltipDelay::standard)
        wait = entered ? showWait : hideWait;
    m_pending = m_clock.callAfter(wait, this, [this, entered] {
        m_pending.reset();
        setShown(entered, true);
    });
}

void InWindowTooltipModifier::setShown(bool shown, bool animated)
{
    if (!m_control)
        return;
    if (shown && !m_bubble) {
        QWidget *window = m_control->window();
        m_bubble = new TooltipBubble(TooltipContent{m_text, std::nullopt}, TooltipStyle::standard, window);
        m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_bubble->setFocusPolicy(Qt::NoFocus);
        m_effect = new QGraphicsOpacityEffect(m_bubble);
        m_effect->setOpacity(0);
        m_bubble->setGraphicsEffect(m_effect);
        m_fade = new QHAnimator(m_bubble, 0, m_clock);
        connect(m_fade, &QHAnimator::valueChanged, m_effect, &QGraphicsOpacityEffect::setOpacity);
        connect(m_fade, &QHAnimator::finished, this, [this] {
            if (!m_shown && m_bubble)
                m_bubble->deleteLater();
        });
        m_bubble->resize(m_bubble->sizeHint());
        place();
        m_bubble->show();
        m_bubble->raise();
    }
    // Set before the fade runs, because the finished handler reads it: a pointer that comes back
    // during a fade-out makes it true, and the handler then keeps the bubble.
    m_shown = shown;
    if (!m_bubble)
        return;
    if (!animated) {
        // Called from the control's events, possibly while its window hides its children:
        // the bubble goes later.
        m_bubble->hide();
        m_bubble->deleteLater();
        // Forgotten at once, though the deletion comes later, so that the next showing builds a
        // new bubble. The effect and the animator are the bubble's children and go with it.
        m_bubble = nullptr;
        m_effect = nullptr;
        m_fade = nullptr;
        return;
    }
    // The hover motion, or under reduce motion a 0.12 s ease-out.
    const std::optional<QHAnimation> animation =
        m_fade->reduceMotion() ? std::optional(QHMotion::easeOut120()) : std::optional(QHMotion::spring150());
    m_fade->run(shown ? 1 : 0, animation);
    if (!m_fade->isRunning() && !shown)
        m_bubble->deleteLater();
}

void InWindowTooltipModifier::place()
{
    if (!m_bubble || !m_control)
        return;
    QWidget *window = m_bubble->parentWidget();
    const QPoint bottomRight = m_control->mapTo(window, QPoint(m_control->width(), m_control->height()));
    // Right edges line up: a control ending at (300, 40) puts a bubble 120 wide at x = 180, y =
    // 45.
    m_bubble->move(bottomRight.x() - m_bubble->width(), bottomRight.y() + gap);
}

} // namespace qh

#include "moc_InWindowTooltipModifier.cpp"
