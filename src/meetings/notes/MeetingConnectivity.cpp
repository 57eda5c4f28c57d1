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
    auto reachable = [](QNetworkInformation::Reachability r) {
        // "Unknown" means the backend cannot tell; only a known lack of a path is offline.
        return r == QNetworkInformation::Reachability::Online || r == QNetworkInformation::Reachability::Unknown;
    };
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this, reachable](QNetworkInformation::Reachability r) { report(reachable(r)); }, Qt::QueuedConnection);
    report(reachable(info->reachability()));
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
