/*
 * Turns pointer movement, pins and closes into a preview or pinned panel, announced by one signal
 * only when the pair really changes.
 */
#include "ui/meetings/people/MeetingMentionInteraction.h"

namespace qh {

MeetingMentionInteraction::MeetingMentionInteraction(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

void MeetingMentionInteraction::cancelTransition()
{
    m_transition.reset();
}

void MeetingMentionInteraction::setState(std::optional<Panel> preview, std::optional<Panel> pinned)
{
    if (preview == m_preview && pinned == m_pinned)
        return;
    m_preview = preview;
    m_pinned = pinned;
    Q_EMIT changed();
}

void MeetingMentionInteraction::setOverLabel(bool over, bool linked)
{
    m_overLabel = over;
    update(linked);
}

void MeetingMentionInteraction::setOverPanel(bool over, bool linked)
{
    m_overPanel = over;
    update(linked);
}

void MeetingMentionInteraction::update(bool linked)
{
    cancelTransition();
    if (m_pinned)
        return;
    Clock &clock = m_clock;
    if (m_overLabel || m_overPanel) {
        // Reached when the pointer crosses from the mention to the popover: the pending close is
        // already cancelled, and the open panel stays.
        if (m_preview)
            return;
        const Panel panel = linked ? Panel::card : Panel::picker;
        m_transition = clock.callAfter(openDelay, this, [this, panel] {
            // The handle goes first, so listeners of changed() no longer see a pending transition.
            m_transition.reset();
            setState(panel, m_pinned);
        });
        return;
    }
    // With nothing previewed this still runs, but setState() then finds no change and stays
    // silent.
    m_transition = clock.callAfter(closeDelay, this, [this] {
        m_transition.reset();
        setState(std::nullopt, m_pinned);
    });
}

void MeetingMentionInteraction::close(bool restoringFocus)
{
    cancelTransition();
    // Must come before setState(), which clears the m_pinned tested here.
    if (restoringFocus && m_pinned && m_anchor && m_anchor->window() && m_anchor->window()->isVisible())
        m_anchor->setFocus(Qt::PopupFocusReason);
    // Left true, the next update() would treat the pointer as still over a closed popover.
    m_overPanel = false;
    setState(std::nullopt, std::nullopt);
}

void MeetingMentionInteraction::pin(Panel panel)
{
    cancelTransition();
    setState(std::nullopt, panel);
}

} // namespace qh

#include "moc_MeetingMentionInteraction.cpp"
