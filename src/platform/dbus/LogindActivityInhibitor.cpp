#include "platform/dbus/LogindActivityInhibitor.h"

#include "platform/dbus/LogindClient.h"

namespace qh::platform {

std::shared_ptr<void> LogindActivityInhibitor::begin(const QString &reason)
{
    if (!m_logind.isAvailable())
        return {};
    // Asked without waiting: the stop that begins this goes on while logind answers, however slow.
    // The lock is held from its answer until the handle goes; one that comes after is let go.
    auto holder = std::make_shared<InhibitorLock>();
    // Idle only, as user-initiated work: a sleep the user asks for (the menu, the lid) still goes, and
    // the recording's own sleep delay keeps what was said.
    m_logind.inhibitAsync(QStringLiteral("idle"), reason, QStringLiteral("block"), &m_logind,
                          [weak = std::weak_ptr<InhibitorLock>(holder)](InhibitorLock lock) {
                              if (const std::shared_ptr<InhibitorLock> held = weak.lock())
                                  *held = std::move(lock);
                          });
    return holder;
}

} // namespace qh::platform
