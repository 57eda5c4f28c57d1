#include "meetings/notes/MeetingConnectivity.h"

#include <QNetworkInformation>

namespace qh {

SystemMeetingConnectivity::SystemMeetingConnectivity(QObject *parent) : QObject(parent)
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    auto *info = QNetworkInformation::instance();
    if (!info)
        return;
    connect(
        info, &QNetworkInformation::reachabilityChanged, this,
        [this](QNetworkInformation::Reachability r) { report(isUsable(r)); }, Qt::QueuedConnection);
    report(isUsable(info->reachability()));
}

bool SystemMeetingConnectivity::isUsable(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

void SystemMeetingConnectivity::report(bool online)
{
    if (online == m_online)
        return;
    m_online = online;
    if (onChange)
        onChange();
}

} // namespace qh

#include "moc_MeetingConnectivity.cpp"
