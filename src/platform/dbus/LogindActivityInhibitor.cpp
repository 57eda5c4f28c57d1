#include "platform/dbus/LogindActivityInhibitor.h"

#include "platform/dbus/LogindClient.h"

namespace qh::platform {

std::shared_ptr<void> LogindActivityInhibitor::begin(const QString &reason)
{
    return m_logind.inhibit(QStringLiteral("idle:sleep"), reason, QStringLiteral("block"));
}

} // namespace qh::platform
