#include "meetings/detection/CallWindowOwners.h"

#include "meetings/detection/MeetingCatalog.h"

#include <QSet>

namespace qh {

QList<RunningApplication> callWindowOwners(const QList<RunningApplication> &x11Owners,
                                           const QList<AccessibleWindowOwner> &accessible)
{
    QList<RunningApplication> owners = x11Owners;
    QSet<qint32> seen;
    for (const RunningApplication &owner : x11Owners)
        seen.insert(owner.pid);
    for (const AccessibleWindowOwner &app : accessible) {
        if (app.pid <= 0 || seen.contains(app.pid))
            continue;
        QString id;
        for (const QString &name : {app.name, app.executable}) {
            if (!name.isEmpty() && MeetingCatalog::app(name)) {
                id = name;
                break;
            }
        }
        if (id.isEmpty())
            id = !app.name.isEmpty() ? app.name : app.executable;
        if (id.isEmpty())
            continue;
        seen.insert(app.pid);
        owners << RunningApplication{id, app.pid};
    }
    return owners;
}

} // namespace qh
