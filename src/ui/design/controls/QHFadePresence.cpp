/*
 * Turns a shown flag into a single opacity value and lets the widget's look follow from it.
 * setShown() records the state, adjusts input and focus, then animates the value or sets it
 * outright. Each value the animator reports runs apply(), which puts an opacity effect on the
 * widget, takes it off at 1 and hides the widget at 0 once it is on its way out. The widget is
 * held weakly, so setShown() and apply() do nothing after its deletion.
 */
#include "ui/design/controls/QHFadePresence.h"

#include "ui/design/tokens/QHAnimator.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>

namespace qh {

QHFadePresence::QHFadePresence(QWidget *widget, bool shown, std::optional<QHAnimation> animation, QHReducedMotion policy,
                               const Clock &clock)
    : QObject(widget)
    , m_widget(widget)
    , m_shown(shown)
    , m_animation(std::move(animation))
    , m_policy(policy)
    , m_opacity(new QHAnimator(widget, shown ? 1 : 0, clock))
{
    m_opacity->setParent(this);
    m_opacity->setObjectName(QStringLiteral("presence"));
    connect(m_opacity, &QHAnimator::valueChanged, this, [this] {
        apply();
        Q_EMIT opacityChanged(opacity());
    });
    widget->setVisible(shown);
    apply();
}

double QHFadePresence::opacity() const
{
    // A spring can overshoot its target, so a raw 1.04 reads as 1 here.
    return std::clamp(m_opacity->value(), 0.0, 1.0);
}

void QHFadePresence::setShown(bool shown, bool animated)
{
    if (shown == m_shown || !m_widget)
        return;
    // Set before the animator moves: apply() reads it on each step and would otherwise not hide
    // the widget when a fade-out reaches 0.
    m_shown = shown;
    m_widget->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (!shown) {
        if (QWidget *focus = QApplication::focusWidget(); focus && (focus == m_widget || m_widget->isAncestorOf(focus)))
            focus->clearFocus();
    } else {
        m_widget->show();
    }
    // Nobody sees a change in a window that is not shown: it is made at once.
    const QWidget *host = m_widget->parentWidget() ? m_widget->parentWidget() : m_widget.data();
    if (animated && host->isVisible())
        m_opacity->animateTo(shown ? 1 : 0, m_animation, m_policy);
    else
        m_opacity->setValue(shown ? 1 : 0);
    apply();
}

void QHFadePresence::apply()
{
    if (!m_widget)
        return;
    const double value = opacity();
    // Taking an effect off a widget deletes it, and m_effect then turns null by itself, so the
    // next fade builds a new one.
    if (value >= 1) {
        // Fully there, it paints without the effect's offscreen pass.
        if (m_effect)
            m_widget->setGraphicsEffect(nullptr);
    } else {
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect(m_widget);
            m_widget->setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(value);
    }
    if (!m_shown && value <= 0)
        m_widget->hide();
}

} // namespace qh

#include "moc_QHFadePresence.cpp"
