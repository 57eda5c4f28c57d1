#include "input/FnHotkeyEventTap.h"

#include "core/Clock.h"
#include "input/InputLogging.h"

#include <QCoreApplication>

namespace qh {

using Status = FnHotkeyMonitoringStatus;

FnHotkeyEventTap::FnHotkeyEventTap(FnWorkerFactory workerFactory, InputPermissionProvider permissions, Clock &clock,
                                   QObject *parent)
    : QObject(parent)
    , m_workerFactory(std::move(workerFactory))
    , m_permissions(std::move(permissions))
    , m_clock(clock)
    , m_alive(std::make_shared<FnHotkeyEventTap *>(this))
{
}

FnHotkeyEventTap::~FnHotkeyEventTap()
{
    m_alive.reset();
    stopWorker();
}

void FnHotkeyEventTap::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    if (m_statusHandler)
        m_statusHandler(status);
}

void FnHotkeyEventTap::start()
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    m_retryIndex = 0;
    setStatus(Status::of(Status::Kind::Installing));
    buildWorker();
}

void FnHotkeyEventTap::stop()
{
    if (!m_isRunning && m_status.is(Status::Kind::Inactive))
        return;
    m_isRunning = false;
    m_retryTask.reset();
    m_rebuildTask.reset();
    ++m_generation;
    stopWorker();
    setStatus(Status::of(Status::Kind::Inactive));
}

void FnHotkeyEventTap::retry()
{
    if (!m_isRunning) {
        start();
        return;
    }
    qCInfo(lcInput, "Retrying Fn event tap installation");
    m_retryIndex = 0;
    rebuild(std::chrono::milliseconds(0), Status::of(Status::Kind::Installing));
}

void FnHotkeyEventTap::handleWake()
{
    if (!m_isRunning)
        return;
    qCInfo(lcInput, "Rebuilding Fn event tap after wake or session activation");
    m_retryIndex = 0;
    rebuild(wakeRebuildDelay, Status::of(Status::Kind::Recovering));
}

void FnHotkeyEventTap::handleApplicationActivated()
{
    if (m_isRunning && (m_status.is(Status::Kind::PermissionRequired) || m_status.isFailed(FnHotkeyFailureReason::EventTapUnavailable)))
        retry();
}

void FnHotkeyEventTap::stopWorker()
{
    if (m_worker) {
        m_worker->stop();
        m_worker.reset();
    }
}

void FnHotkeyEventTap::buildWorker()
{
    if (!m_isRunning)
        return;
    ++m_generation;
    // Both handlers run on the worker's thread and only hop to the main thread; the token
    // (checked there) tells whether this tap still exists.
    std::weak_ptr<FnHotkeyEventTap *> alive = m_alive;
    FnEventHandler onEvent = [alive](double time, FnHotkeyInputEvent::Kind kind) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [alive, time, kind] {
            if (auto self = alive.lock(); self && (*self)->m_eventHandler)
                (*self)->m_eventHandler(FnHotkeyInputEvent{kind, time});
        }, Qt::QueuedConnection);
    };
    FnLifecycleHandler onLifecycle = [alive](qint64 generation, FnHotkeyEventTapWorkerEvent event) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [alive, generation, event] {
            if (auto self = alive.lock())
                (*self)->handleLifecycle(generation, event);
        }, Qt::QueuedConnection);
    };
    m_worker = m_workerFactory(m_generation, std::move(onEvent), std::move(onLifecycle));
    if (m_worker)
        m_worker->start();
}

void FnHotkeyEventTap::rebuild(std::chrono::milliseconds delay, Status status)
{
    if (!m_isRunning)
        return;
    m_retryTask.reset();
    m_rebuildTask.reset();
    ++m_generation;
    stopWorker();
    setStatus(status);
    m_rebuildTask = m_clock.callAfter(delay, this, [this] {
        if (m_isRunning)
            buildWorker();
    });
}

void FnHotkeyEventTap::scheduleRetry()
{
    if (m_retryIndex >= static_cast<qint64>(retryDelays.size())) {
        qCCritical(lcInput, "Fn event tap installation retries exhausted");
        setStatus(Status::failed(FnHotkeyFailureReason::EventTapUnavailable));
        return;
    }
    const auto delay = retryDelays[static_cast<size_t>(m_retryIndex)];
    ++m_retryIndex;
    setStatus(Status::of(Status::Kind::Recovering));
    m_retryTask = m_clock.callAfter(delay, this, [this] {
        if (m_isRunning)
            buildWorker();
    });
}

void FnHotkeyEventTap::handleLifecycle(qint64 generation, FnHotkeyEventTapWorkerEvent event)
{
    if (!m_isRunning || generation != m_generation)
        return;
    switch (event) {
    case FnHotkeyEventTapWorkerEvent::Installed:
        m_retryIndex = 0;
        qCInfo(lcInput, "Fn event tap installed and enabled");
        setStatus(Status::of(Status::Kind::Active));
        break;
    case FnHotkeyEventTapWorkerEvent::InstallationFailed: {
        stopWorker();
        const auto p = m_permissions ? m_permissions() : FnEventPermissions{true, true};
        if (!p.canObserve || !p.canPost) {
            qCCritical(lcInput, "Fn event tap unavailable because input permissions are missing");
            setStatus(Status::of(Status::Kind::PermissionRequired));
        } else {
            scheduleRetry();
        }
        break;
    }
    case FnHotkeyEventTapWorkerEvent::Disabled:
        qCCritical(lcInput, "Fn event tap was disabled by the system");
        setStatus(Status::of(Status::Kind::Recovering));
        break;
    case FnHotkeyEventTapWorkerEvent::Reenabled:
        qCInfo(lcInput, "Fn event tap re-enabled after system disablement");
        setStatus(Status::of(Status::Kind::Active));
        break;
    case FnHotkeyEventTapWorkerEvent::NeedsRebuild:
        qCCritical(lcInput, "Fn event tap health check requires full reconstruction");
        rebuild(std::chrono::milliseconds(0), Status::of(Status::Kind::Recovering));
        break;
    }
}

} // namespace qh

#include "moc_FnHotkeyEventTap.cpp"
