#include "ui/design/controls/QHColorFade.h"

#include "ui/design/tokens/QHAnimator.h"

#include <QWidget>

#include <algorithm>

namespace qh {

namespace {

QColor resolved(const QHColorValue *token, QHAppearance appearance)
{
    return token ? token->resolve(appearance) : QColor(Qt::transparent);
}

} // namespace

QHColorFade::QHColorFade(QWidget *owner, const QHColorValue &initial)
    : QHColorFade(owner, &initial, QHMotion::spring150(), QHReducedMotion::Fade)
{
}

QHColorFade::QHColorFade(QWidget *owner, const QHColorValue *initial, std::optional<QHAnimation> animation,
                         QHReducedMotion policy, const Clock &clock)
    : QObject(owner)
    , m_owner(owner)
    , m_to(initial)
    , m_animation(std::move(animation))
    , m_policy(policy)
    , m_fade(new QHAnimator(owner, 1, clock))
{
    m_fade->setParent(this);
    connect(m_fade, &QHAnimator::valueChanged, owner, qOverload<>(&QWidget::update));
}

QColor QHColorFade::displayed(QHAppearance appearance) const
{
    const QColor to = resolved(m_to, appearance);
    if (m_fade->value() >= 1)
        return to;
    return mixColors(m_from[size_t(appearance)], to, std::clamp(m_fade->value(), 0.0, 1.0));
}

void QHColorFade::retarget(const QHColorValue &next)
{
    retarget(&next);
}

void QHColorFade::retarget(const QHColorValue *next)
{
    if (next != m_to) {
        for (int look = 0; look < looks; ++look)
            m_from[size_t(look)] = displayed(QHAppearance(look));
        m_to = next;
        m_fade->setValue(0);
        m_fade->animateTo(1, m_animation, m_policy);
    }
    m_owner->update();
}

void QHColorFade::jump(const QHColorValue *next)
{
    m_to = next;
    m_fade->setValue(1);
    m_owner->update();
}

} // namespace qh

#include "moc_QHColorFade.cpp"
