#include "meetings/detection/CallWindowOwners.h"

#include "core/SerialExecutor.h"
#include "meetings/detection/MeetingCatalog.h"

#include <QSet>

#include <mutex>

namespace qh {

QList<RunningApplication> windowApplications(const QList<WindowOwner> &windows)
{
    QList<RunningApplication> owners, webApps;
    for (const WindowOwner &w : windows) {
        if (w.pid <= 0 || w.applicationId.isEmpty())
            continue;
        const RunningApplication owner{w.applicationId, w.pid};
        if (!owners.contains(owner))
            owners << owner;
        if (w.webAppId.isEmpty())
            continue;
        const RunningApplication webApp{w.applicationId + QLatin1String(".app.") + w.webAppId, w.pid};
        if (!webApps.contains(webApp))
            webApps << webApp;
    }
    return owners + webApps;
}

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

struct AccessibleWindowOwnersFeed::Shared {
    Read read;
    const Clock *clock = nullptr;
    Limits limits;
    std::mutex mutex;
    QList<AccessibleWindowOwner> last;
    std::optional<Duration> lastStart;
    bool reading = false;
    std::unique_ptr<SerialExecutor> worker;
};

AccessibleWindowOwnersFeed::AccessibleWindowOwnersFeed(Read read, const Clock &clock)
    : AccessibleWindowOwnersFeed(std::move(read), clock, Limits{})
{}

AccessibleWindowOwnersFeed::AccessibleWindowOwnersFeed(Read read, const Clock &clock, Limits limits)
    : d(std::make_shared<Shared>())
{
    d->read = std::move(read);
    d->clock = &clock;
    d->limits = limits;
    d->worker = std::make_unique<SerialExecutor>(QStringLiteral(".ax.windowOwners"));
}

AccessibleWindowOwnersFeed::~AccessibleWindowOwnersFeed()
{
    // A reading in flight ends within its budget; it finishes before the feed goes.
    d->worker.reset();
}

QList<AccessibleWindowOwner> AccessibleWindowOwnersFeed::owners()
{
    std::lock_guard lock(d->mutex);
    const Duration now = d->clock->now();
    if (!d->reading && (!d->lastStart || now - *d->lastStart >= d->limits.maxAge)) {
        d->reading = true;
        d->lastStart = now;
        std::weak_ptr<Shared> weak = d;
        d->worker->post([weak] {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared)
                return;
            const AXReadBudget budget =
                AXReadBudget::within(*shared->clock, shared->limits.budget, shared->limits.perCall);
            QList<AccessibleWindowOwner> read = shared->read ? shared->read(budget) : QList<AccessibleWindowOwner>{};
            std::lock_guard lock(shared->mutex);
            shared->last = std::move(read);
            shared->reading = false;
        });
    }
    return d->last;
}

} // namespace qh
