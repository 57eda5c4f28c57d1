/*
 * Turns a meeting's needs into logind inhibitor locks and hands each to the caller, who ends it by
 * dropping the last copy; no lock is kept here, and null means logind gave none.
 */
#include "platform/dbus/LogindMeetingActivity.h"

#include "platform/dbus/LogindClient.h"

namespace qh::platform {

LogindMeetingActivity::LogindMeetingActivity(LogindClient &logind, QObject *parent)
    : MeetingSystemActivity(parent), m_logind(logind)
{
    connect(&logind, &LogindClient::prepareForSleep, this, &MeetingSystemActivity::sleepChanged);
}

std::shared_ptr<void> LogindMeetingActivity::holdAwake(const QString &why)
{
    return m_logind.inhibit(QStringLiteral("idle"), why, QStringLiteral("block"));
}

std::shared_ptr<void> LogindMeetingActivity::delaySleep(const QString &why)
{
    return m_logind.inhibit(QStringLiteral("sleep"), why, QStringLiteral("delay"));
}

} // namespace qh::platform
