/*
 * Holds a keyboard claim and ends it when a click or an activation shows that the user went to
 * another application. claim() starts two desktop watches that call back into mouseDown and
 * activated, and release() drops them. claimedChanged is emitted only when the state really
 * changes.
 */
#include "scratchpad/session/ScratchpadInputFocus.h"

namespace qh {

ScratchpadInputFocus::ScratchpadInputFocus(ScratchpadDesktopEvents &events, QObject *parent) : QObject(parent), m_events(events) {}

ScratchpadInputFocus::~ScratchpadInputFocus()
{
    release();
}

void ScratchpadInputFocus::claim()
{
    // A click made before the latest claim must not end it.
    m_claimedAt = m_events.now();
    // A repeated claim renews only the time; the original front process and the watches stay.
    if (m_claimed)
        return;
    m_claimed = true;
    QPointer<ScratchpadInputFocus> self(this);
    if (!m_mouseMonitor) {
        m_mouseMonitor = m_events.watchMouseDowns([self](double time) {
            if (self)
                self->mouseDown(time);
        });
    }
    m_originalFront = m_events.frontmostProcess();
    if (!m_activationObserver) {
        m_activationObserver = m_events.watchActivations([self](std::optional<qint32> process) {
            if (self)
                self->activated(process);
        });
    }
    Q_EMIT claimedChanged(true);
}

void ScratchpadInputFocus::release()
{
    const bool was = m_claimed;
    m_claimed = false;
    m_mouseMonitor.reset();
    m_activationObserver.reset();
    if (was)
        Q_EMIT claimedChanged(false);
}

void ScratchpadInputFocus::mouseDown(double time)
{
    // Claimed at 10.0, a click at 9.9 is ignored and one at 10.0 ends the claim.
    if (!m_claimed || time < m_claimedAt)
        return;
    endedByOutsideInput();
}

void ScratchpadInputFocus::activated(std::optional<qint32> process)
{
    if (!process)
        return;
    // A notice that arrives after yet another change is stale.
    if (m_events.frontmostProcess() != process)
        return;
    if (!m_claimed || *process == m_events.ownProcess())
        return;
    // With no known original front, any other process ends the claim.
    if (!m_originalFront || *m_originalFront != *process)
        endedByOutsideInput();
}

void ScratchpadInputFocus::endedByOutsideInput()
{
    // Counted before the release, so slots of claimedChanged already see the new number.
    ++m_observedExternalInputs;
    release();
}

} // namespace qh

#include "moc_ScratchpadInputFocus.cpp"
