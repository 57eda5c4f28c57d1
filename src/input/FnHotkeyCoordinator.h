#pragma once

#include "input/FnHotkeyEventTap.h"
#include "input/FnSystemActionController.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

class Clock;

struct FnSettingVerificationTiming {
    using ms = std::chrono::milliseconds;
    std::vector<ms> leaseVerificationDelays{ms(100), ms(250), ms(500), ms(1000), ms(2000)};
    ms recheckInterval{300'000};
    ms recheckConfirmationDelay{3000};
    ms gestureRecheckAge{60'000};
    ms activationRecheckAge{30'000};
    ms wakeRecheckDelay{3000};
    ms fastRecoveryInterval{30'000};
    ms fastRecoveryPeriod{600'000};
    ms slowRecoveryInterval{300'000};
};

// How the hotkey manager holds the Fn coordinator.
class FnHotkeyServing {
public:
    virtual ~FnHotkeyServing() = default;
    virtual void setEventHandler(std::function<void(FnHotkeyInputEvent)> handler) = 0;
    virtual void setStatusHandler(std::function<void(FnHotkeyMonitoringStatus)> handler) = 0;
    virtual FnHotkeyMonitoringStatus status() const = 0;
    virtual bool isRunning() const = 0;
    virtual bool systemActionIsReady() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void retry() = 0;
    virtual void authorizeSystemAction() = 0;
    virtual void releaseSystemAction() = 0;
    virtual void releaseForTermination() = 0;
};

// Makes Fn usable as the dictation key: takes the lease on the "Fn usage" setting, reads it
// back until the neutral value is confirmed, then runs the Fn listener; re-checks while in use,
// pauses when someone else changes the setting and gives the lease back when Fn is no longer
// wanted. Main thread.
class FnHotkeyCoordinator final : public QObject, public FnHotkeyServing {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FnHotkeyCoordinator)
public:
    // `verifier` may be null: then no read-back, re-check or recovery happens.
    FnHotkeyCoordinator(FnHotkeyEventTapServing &eventTap, FnSystemActionControlling &systemAction,
                        FnSystemSettingVerifying *verifier, FnSettingVerificationTiming timing,
                        InputPermissionProvider permissions, Clock &clock, QObject *parent = nullptr);
    ~FnHotkeyCoordinator() override;

    void setEventHandler(std::function<void(FnHotkeyInputEvent)> handler) override { m_eventHandler = std::move(handler); }
    void setStatusHandler(std::function<void(FnHotkeyMonitoringStatus)> handler) override { m_statusHandler = std::move(handler); }
    FnHotkeyMonitoringStatus status() const override { return m_status; }
    bool isRunning() const override { return m_isRunning; }
    bool systemActionIsReady() const override { return m_systemActionIsReady; }
    void start() override;
    void stop() override;
    void retry() override;
    void authorizeSystemAction() override;
    void releaseSystemAction() override;
    void releaseForTermination() override;

    void handleApplicationActivated();
    void handleWake();

    FnHotkeyMonitoringStatus tapStatus() const { return m_tapStatus; }

private:
    void setStatus(FnHotkeyMonitoringStatus status);
    void halt();
    void prepare();
    void acquire();
    void handleOutcome(const FnSystemActionOutcome &outcome);
    void activate();
    void verifyLease();
    void verificationAttempt(quint64 task, qint64 generation, size_t index, std::chrono::nanoseconds started);
    void pauseAfterFailedCheck();
    void startRecheckLoop();
    void recheck();
    void recheckWhenStale(std::chrono::milliseconds age);
    void startRecovery();
    void recoveryStep(quint64 task, std::chrono::nanoseconds started);
    void cancelAllVerification();
    void handleTapEvent(const FnHotkeyInputEvent &event);
    void handleTapStatus(const FnHotkeyMonitoringStatus &status);
    void handleExternalChange();
    bool permissionsPresent() const;
    bool readShowsProblem(const FnSystemSettingFreshRead &read) const;
    static QString elapsedBucket(std::chrono::nanoseconds elapsed);

    FnHotkeyEventTapServing &m_eventTap;
    FnSystemActionControlling &m_systemAction;
    FnSystemSettingVerifying *m_verifier;
    FnSettingVerificationTiming m_timing;
    InputPermissionProvider m_permissions;
    Clock &m_clock;

    std::function<void(FnHotkeyInputEvent)> m_eventHandler;
    std::function<void(FnHotkeyMonitoringStatus)> m_statusHandler;
    FnHotkeyMonitoringStatus m_status;
    FnHotkeyMonitoringStatus m_tapStatus;
    bool m_isRunning = false;
    bool m_systemActionIsReady = false;
    qint64 m_verificationGeneration = 0;
    quint64 m_nextTaskId = 1;
    quint64 m_verificationTask = 0;
    quint64 m_recheckTask = 0;
    quint64 m_recoveryTask = 0;
    std::shared_ptr<void> m_verificationTimer;
    std::shared_ptr<void> m_recheckTimer;
    std::shared_ptr<void> m_recoveryTimer;
    std::shared_ptr<void> m_confirmTimer;
    std::shared_ptr<void> m_wakeTimer;
    std::shared_ptr<std::function<void()>> m_recheckLoopHolder;
    std::optional<std::chrono::nanoseconds> m_lastFreshCheck;
};

} // namespace qh
