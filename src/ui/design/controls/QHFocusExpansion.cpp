/*
 * Runs focus and pointer changes through one rule and reports the expanded flag when it flips.
 * setFocused() and the hover tracker's signal store their input and call sync(), which feeds the
 * current flag back into the rule, so the outcome depends on the state before it.
 */
#include "ui/design/controls/QHFocusExpansion.h"

#include "ui/design/controls/QHHoverTracker.h"

#include <QWidget>

namespace qh {

QHFocusExpansion::QHFocusExpansion(QWidget *control, bool focused, bool expanded)
    : QObject(control)
    , m_hover(new QHHoverTracker(control, QHHoverMotion::Instant))
    , m_focused(focused)
    , m_expanded(expanded)
{
    m_hover->setParent(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, &QHFocusExpansion::setPointerInside);
}

void QHFocusExpansion::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    sync();
}

void QHFocusExpansion::setExpanded(bool expanded)
{
    m_expanded = expanded;
}

void QHFocusExpansion::setPointerInside(bool inside)
{
    m_pointerInside = inside;
    sync();
}

void QHFocusExpansion::sync()
{
    const bool want = wanted(m_focused, m_expanded, m_pointerInside);
    if (want == m_expanded)
        return;
    // Stored before the signal goes out, so a slot that reads isExpanded() sees the new state.
    m_expanded = want;
    Q_EMIT expandedChanged(want);
}

} // namespace qh

#include "moc_QHFocusExpansion.cpp"
