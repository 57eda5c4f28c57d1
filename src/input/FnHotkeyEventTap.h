#pragma once

#include "input/FnHotkeyTypes.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qh {

class Clock;

enum class FnHotkeyEventTapWorkerEvent { Installed, InstallationFailed, Disabled, Reenabled, NeedsRebuild };

// One installation of the Fn listener, living on a thread of its own. Handlers are called on
// that thread.
class FnHotkeyEventTapWorkerServing {
public:
    virtual ~FnHotkeyEventTapWorkerServing() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

using FnEventHandler = std::function<void(double time, FnHotkeyInputEvent::Kind kind)>;
using FnLifecycleHandler = std::function<void(qint64 generation, FnHotkeyEventTapWorkerEvent event)>;
using FnWorkerFactory = std::function<std::unique_ptr<FnHotkeyEventTapWorkerServing>(
    qint64 generation, FnEventHandler eventHandler, FnLifecycleHandler lifecycleHandler)>;

struct FnEventPermissions {
    bool canObserve = false; // events can be observed system-wide
    bool canPost = false;    // events can be posted
};
using InputPermissionProvider = std::function<FnEventPermissions()>;

// How the Fn coordinator holds the Fn listener. Main thread; handlers are called on it.
class FnHotkeyEventTapServing {
public:
    virtual ~FnHotkeyEventTapServing() = default;
    virtual void setEventHandler(std::function<void(FnHotkeyInputEvent)> handler) = 0;
    virtual void setStatusHandler(std::function<void(FnHotkeyMonitoringStatus)> handler) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void retry() = 0;
};

// Keeps the Fn listener alive: installs a worker, retries failed installations (0.25 s, 1 s,
// 3 s), rebuilds after wake or on request, and reports an FnHotkeyMonitoringStatus. Workers
// carry a generation; reports of older generations are dropped. Main thread.
class FnHotkeyEventTap final : public QObject, public FnHotkeyEventTapServing {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FnHotkeyEventTap)
public:
    FnHotkeyEventTap(FnWorkerFactory workerFactory, InputPermissionProvider permissions, Clock &clock,
                     QObject *parent = nullptr);
    ~FnHotkeyEventTap() override;

    void setEventHandler(std::function<void(FnHotkeyInputEvent)> handler) override { m_eventHandler = std::move(handler); }
    void setStatusHandler(std::function<void(FnHotkeyMonitoringStatus)> handler) override { m_statusHandler = std::move(handler); }
    void start() override;
    void stop() override;
    void retry() override;

    // Wiring from the session: the machine or its screens woke, the session became active.
    void handleWake();
    // The application became active.
    void handleApplicationActivated();

    FnHotkeyMonitoringStatus status() const { return m_status; }
    bool isRunning() const { return m_isRunning; }
    qint64 generation() const { return m_generation; }

    std::vector<std::chrono::milliseconds> retryDelays{std::chrono::milliseconds(250), std::chrono::milliseconds(1000), std::chrono::milliseconds(3000)};
    std::chrono::milliseconds wakeRebuildDelay{250};

private:
    void setStatus(FnHotkeyMonitoringStatus status);
    void buildWorker();
    void rebuild(std::chrono::milliseconds delay, FnHotkeyMonitoringStatus status);
    void scheduleRetry();
    void handleLifecycle(qint64 generation, FnHotkeyEventTapWorkerEvent event);
    void stopWorker();

    FnWorkerFactory m_workerFactory;
    InputPermissionProvider m_permissions;
    Clock &m_clock;
    std::function<void(FnHotkeyInputEvent)> m_eventHandler;
    std::function<void(FnHotkeyMonitoringStatus)> m_statusHandler;
    FnHotkeyMonitoringStatus m_status;
    std::unique_ptr<FnHotkeyEventTapWorkerServing> m_worker;
    qint64 m_generation = 0;
    qint64 m_retryIndex = 0;
    bool m_isRunning = false;
    std::shared_ptr<void> m_retryTask;
    std::shared_ptr<void> m_rebuildTask;
    std::shared_ptr<FnHotkeyEventTap *> m_alive;
};

} // namespace qh
