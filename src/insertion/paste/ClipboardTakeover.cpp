/*
 * Tells takeovers apart by change count, then timing, then text, so the clipboard is read only
 * when the cheaper tests pass.
 */
#include "insertion/paste/ClipboardTakeover.h"

namespace qh {

void ClipboardTakeover::ownWrite(qint64 count, std::optional<QString> text)
{
    m_text = std::move(text);
    m_count = count;
    m_wroteAt = m_clock.now();
    m_nextChangeAt.reset();
}

void ClipboardTakeover::foreignChange(qint64 count)
{
    // After our write at count 7, only 8 is timed; a later 9 leaves that time standing.
    if (count == m_count + 1)
        m_nextChangeAt = m_clock.now();
}

qint64 ClipboardTakeover::keptCount(qint64 count, const std::function<std::optional<QString>()> &currentText) const
{
    if (!m_text || count != m_count + 1 || !m_nextChangeAt || *m_nextChangeAt - m_wroteAt > window)
        return count;
    return currentText() == m_text ? m_count : count;
}

} // namespace qh
