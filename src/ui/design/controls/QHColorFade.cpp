#include "ui/design/controls/QHColorFade.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"

#include <QWidget>

#include <algorithm>

namespace qh {

QHColorFade::QHColorFade(QWidget *owner, const QHColorValue &initial)
    : QObject(owner)
    , m_owner(owner)
    , m_to(&initial)
    , m_fade(new QHAnimator(owner, 1))
{
    connect(m_fade, &QHAnimator::valueChanged, owner, qOverload<>(&QWidget::update));
}

QColor QHColorFade::displayed(QHAppearance appearance) const
{
    const QColor to = m_to->resolve(appearance);
    if (!m_from || m_fade->value() >= 1)
        return to;
    const QColor from = m_from->resolve(appearance);
    return mixColors(from, to, std::clamp(m_fade->value(), 0.0, 1.0));
}

void QHColorFade::retarget(const QHColorValue &next)
{
    if (&next != m_to) {
        m_from = m_to;
        m_to = &next;
        m_fade->setValue(0);
        m_fade->animateTo(1, QHMotion::spring150(), QHReducedMotion::Fade);
    }
    m_owner->update();
}

} // namespace qh

#include "moc_QHColorFade.cpp"
