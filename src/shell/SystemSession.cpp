/*
 * Sets the ending flag and announces it, ignoring calls while it is set.
 */
#include "shell/SystemSession.h"

namespace qh {

void SystemSession::markEnding()
{
    if (m_ending)
        return;
    m_ending = true;
    Q_EMIT endingAnnounced();
}

} // namespace qh

#include "moc_SystemSession.cpp"
