#include "insertion/paste/FallbackWorkspace.h"

namespace qh {

FallbackWorkspace::FallbackWorkspace(InsertionWorkspace &primary, Reader secondary)
    : m_primary(primary), m_secondary(std::move(secondary))
{
}

std::optional<TargetApplication> FallbackWorkspace::frontmostApplication()
{
    if (auto front = m_primary.frontmostApplication())
        return front;
    return m_secondary ? m_secondary() : std::nullopt;
}

QCoro::Task<bool> FallbackWorkspace::activate(qint32 processIdentifier, Duration timeout)
{
    co_return co_await m_primary.activate(processIdentifier, timeout);
}

} // namespace qh
