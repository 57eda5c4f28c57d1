#include "input/FnHotkeyCoordinator.h"

#include "core/Clock.h"
#include "input/InputLogging.h"

#include <QPointer>

namespace qh {

using Status = FnHotkeyMonitoringStatus;
using Kind = FnHotkeyMonitoringStatus::Kind;
using namespace std::chrono;

FnHotkeyCoordinator::FnHotkeyCoordinator(FnHotkeyEventTapServing &eventTap, FnSystemActionControlling &systemAction,
                                         FnSystemSettingVerifying *verifier, FnSettingVerificationTiming timing,
                                         InputPermissionProvider permissions, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_eventTap(eventTap)
    , m_systemAction(systemAction)
    , m_verifier(verifier)
    , m_timing(std::move(timing))
    , m_permissions(std::move(permissions))
    , m_clock(clock)
{
    QPointer<FnHotkeyCoordinator> self(this);
    m_eventTap.setEventHandler([self](FnHotkeyInputEvent e) {
        if (self)
            self->handleTapEvent(e);
    });
    m_eventTap.setStatusHandler([self](Status s) {
        if (self)
            self->handleTapStatus(s);
    });
    m_systemAction.setExternalChangeHandler([self] {
        if (self)
            self->handleExternalChange();
    });
}

FnHotkeyCoordinator::~FnHotkeyCoordinator()
{
    m_eventTap.setEventHandler({});
    m_eventTap.setStatusHandler({});
    m_systemAction.setExternalChangeHandler({});
}

void FnHotkeyCoordinator::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    if (m_statusHandler)
        m_statusHandler(status);
}

bool FnHotkeyCoordinator::permissionsPresent() const
{
    if (!m_permissions)
        return true;
    const auto p = m_permissions();
    return p.canObserve && p.canPost;
}

void FnHotkeyCoordinator::halt()
{
    // Not ready first, so the tap's own "inactive" while it stops is not passed on as "recovering".
    m_systemActionIsReady = false;
    m_eventTap.stop();
    m_tapStatus = Status::of(Kind::Inactive);
}

void FnHotkeyCoordinator::start()
{
    m_isRunning = true;
    prepare();
}

void FnHotkeyCoordinator::stop()
{
    m_isRunning = false;
    cancelAllVerification();
    m_tapStatus = Status::of(Kind::Inactive);
    m_systemActionIsReady = false;
    m_eventTap.stop();
    releaseSystemAction();
}

void FnHotkeyCoordinator::retry()
{
    if (m_status.is(Kind::Conflict))
        return;
    if (m_isRunning && m_systemActionIsReady) {
        m_eventTap.retry();
        return;
    }
    start();
}

void FnHotkeyCoordinator::authorizeSystemAction()
{
    if (!m_isRunning)
        return;
    if (!permissionsPresent()) {
        setStatus(Status::of(Kind::PermissionRequired));
        return;
    }
    setStatus(Status::of(Kind::Preparing));
    handleOutcome(m_systemAction.grantConsentAndAcquire());
}

void FnHotkeyCoordinator::releaseSystemAction()
{
    const auto outcome = m_systemAction.restore();
    if (outcome.kind == FnSystemActionOutcome::Kind::Failed)
        setStatus(Status::failed(outcome.reason));
    else
        setStatus(Status::of(Kind::Inactive));
}

void FnHotkeyCoordinator::releaseForTermination()
{
    qCInfo(lcInput, "Synchronously releasing Fn ownership for application termination");
    stop();
}

void FnHotkeyCoordinator::prepare()
{
    if (!m_isRunning)
        return;
    if (!permissionsPresent()) {
        m_systemActionIsReady = false;
        m_eventTap.stop();
        setStatus(Status::of(Kind::PermissionRequired));
        return;
    }
    if (m_verifier && m_status.isFailed(FnHotkeyFailureReason::SystemSettingsUnavailable)) {
        ++m_verificationGeneration;
        m_verificationTimer.reset();
        const quint64 task = m_verificationTask = m_nextTaskId++;
        const qint64 generation = m_verificationGeneration;
        m_verifier->freshRead(this, [this, task, generation](FnSystemSettingFreshRead read) {
            if (!m_isRunning || generation != m_verificationGeneration || task != m_verificationTask)
                return;
            if (read.readable) {
                qCInfo(lcInput, "Fn setting readable again; retrying");
                setStatus(Status::of(Kind::Preparing));
                acquire();
            } else {
                qCInfo(lcInput, "Fn setting verification result=unreadable attempts=1; still waiting");
                startRecovery();
            }
        });
        return;
    }
    setStatus(Status::of(Kind::Preparing));
    acquire();
}

void FnHotkeyCoordinator::acquire()
{
    handleOutcome(m_systemAction.acquire(m_systemAction.recordedConsent()));
}

void FnHotkeyCoordinator::handleOutcome(const FnSystemActionOutcome &outcome)
{
    if (!m_isRunning)
        return;
    switch (outcome.kind) {
    case FnSystemActionOutcome::Kind::Ready:
        if (m_verifier && m_systemAction.leaseNeedsVerification()) {
            m_systemActionIsReady = false;
            setStatus(Status::of(Kind::Preparing));
            verifyLease();
        } else {
            activate();
        }
        break;
    case FnSystemActionOutcome::Kind::ConsentRequired:
        halt();
        setStatus(Status::of(Kind::SystemActionRequired));
        break;
    case FnSystemActionOutcome::Kind::ExternalChangePreserved:
        halt();
        setStatus(Status::of(Kind::Conflict));
        break;
    case FnSystemActionOutcome::Kind::Failed:
        halt();
        setStatus(Status::failed(outcome.reason));
        if (outcome.reason == FnHotkeyFailureReason::SystemSettingsUnavailable)
            startRecovery();
        break;
    }
}

void FnHotkeyCoordinator::activate()
{
    m_systemActionIsReady = true;
    m_tapStatus = Status::of(Kind::Installing);
    setStatus(Status::of(Kind::Installing));
    m_eventTap.start();
    startRecheckLoop();
}

QString FnHotkeyCoordinator::elapsedBucket(nanoseconds elapsed)
{
    const auto ms = duration_cast<milliseconds>(elapsed).count();
    if (ms < 250)
        return QStringLiteral("<250");
    if (ms < 1000)
        return QStringLiteral("250-1000");
    if (ms < 3000)
        return QStringLiteral("1000-3000");
    return QStringLiteral(">=3000");
}

void FnHotkeyCoordinator::verifyLease()
{
    ++m_verificationGeneration;
    m_verificationTimer.reset();
    const quint64 task = m_verificationTask = m_nextTaskId++;
    const auto started = m_clock.now();
    if (m_timing.leaseVerificationDelays.empty()) {
        qCCritical(lcInput, "Fn setting verification result=%s attempts=%ld ms=%s", "unreadable", 0L,
                  qPrintable(elapsedBucket(nanoseconds(0))));
        m_systemAction.abandonUnverifiedLease();
        pauseAfterFailedCheck();
        return;
    }
    verificationAttempt(task, m_verificationGeneration, 0, started);
}

void FnHotkeyCoordinator::verificationAttempt(quint64 task, qint64 generation, size_t index, nanoseconds started)
{
    auto stillWanted = [this, task, generation] {
        return m_isRunning && generation == m_verificationGeneration && task == m_verificationTask;
    };
    m_verificationTimer = m_clock.callAfter(m_timing.leaseVerificationDelays[index], this, [=, this] {
        if (!stillWanted())
            return;
        m_verifier->freshRead(this, [=, this](FnSystemSettingFreshRead read) {
            if (!stillWanted())
                return;
            m_lastFreshCheck = m_clock.now();
            const long attempts = static_cast<long>(index + 1);
            const QString bucket = elapsedBucket(m_clock.now() - started);
            if (read.readable && read.value.isNeutral()) {
                qCInfo(lcInput, "Fn setting verification result=persisted attempts=%ld ms=%s", attempts, qPrintable(bucket));
                m_verificationTask = 0;
                m_systemAction.markLeaseVerified();
                activate();
                return;
            }
            if (index + 1 < m_timing.leaseVerificationDelays.size()) {
                verificationAttempt(task, generation, index + 1, started);
                return;
            }
            qCCritical(lcInput, "Fn setting verification result=%s attempts=%ld ms=%s",
                      read.readable ? "not_saved" : "unreadable", attempts, qPrintable(bucket));
            m_verificationTask = 0;
            m_systemAction.abandonUnverifiedLease();
            pauseAfterFailedCheck();
        });
    });
}

void FnHotkeyCoordinator::pauseAfterFailedCheck()
{
    ++m_verificationGeneration;
    m_recheckTask = 0;
    m_recheckTimer.reset();
    m_systemActionIsReady = false;
    m_tapStatus = Status::of(Kind::Inactive);
    m_eventTap.stop();
    setStatus(Status::failed(FnHotkeyFailureReason::SystemSettingsUnavailable));
    startRecovery();
}

void FnHotkeyCoordinator::startRecheckLoop()
{
    if (!m_verifier)
        return;
    m_recheckTimer.reset();
    const quint64 task = m_recheckTask = m_nextTaskId++;
    auto loop = std::make_shared<std::function<void()>>();
    *loop = [this, task, weakLoop = std::weak_ptr<std::function<void()>>(loop)] {
        m_recheckTimer = m_clock.callAfter(m_timing.recheckInterval, this, [this, task, weakLoop] {
            if (task != m_recheckTask)
                return;
            recheck();
            if (auto next = weakLoop.lock(); next && task == m_recheckTask)
                (*next)();
        });
    };
    // The loop function lives as long as the task: it is owned by this lambda chain's holder.
    m_recheckLoopHolder = loop;
    (*loop)();
}

bool FnHotkeyCoordinator::readShowsProblem(const FnSystemSettingFreshRead &read) const
{
    if (!read.readable)
        return true;
    switch (read.value.kind) {
    case FnSystemActionPreferenceValue::Kind::Integer: return read.value.value != 0;
    case FnSystemActionPreferenceValue::Kind::Malformed:
    case FnSystemActionPreferenceValue::Kind::Unreadable: return true;
    case FnSystemActionPreferenceValue::Kind::Absent: return m_systemAction.hasActiveLease();
    }
    return true;
}

void FnHotkeyCoordinator::recheck()
{
    if (!m_verifier || !m_isRunning || !m_systemActionIsReady)
        return;
    const qint64 generation = m_verificationGeneration;
    m_lastFreshCheck = m_clock.now();
    m_verifier->freshRead(this, [this, generation](FnSystemSettingFreshRead first) {
        if (!readShowsProblem(first) || generation != m_verificationGeneration)
            return;
        // A single bad read is never enough: confirm after a pause.
        m_clock.callAfter(m_timing.recheckConfirmationDelay, this, [this, generation] {
            if (!m_isRunning || !m_systemActionIsReady || generation != m_verificationGeneration)
                return;
            m_verifier->freshRead(this, [this, generation](FnSystemSettingFreshRead second) {
                if (!readShowsProblem(second) || generation != m_verificationGeneration || !m_isRunning)
                    return;
                qCCritical(lcInput, "Fn setting check failed (%s); pausing Fn", second.readable ? "changed" : "unreadable");
                pauseAfterFailedCheck();
            });
        }).swap(m_confirmTimer);
    });
}

void FnHotkeyCoordinator::recheckWhenStale(milliseconds age)
{
    if (!m_verifier || !m_isRunning || !m_systemActionIsReady)
        return;
    const auto now = m_clock.now();
    if (m_lastFreshCheck && now - *m_lastFreshCheck < age)
        return;
    m_lastFreshCheck = now;
    QMetaObject::invokeMethod(this, [this] { recheck(); }, Qt::QueuedConnection);
}

void FnHotkeyCoordinator::startRecovery()
{
    if (!m_verifier)
        return;
    m_recoveryTimer.reset();
    const quint64 task = m_recoveryTask = m_nextTaskId++;
    recoveryStep(task, m_clock.now());
}

void FnHotkeyCoordinator::recoveryStep(quint64 task, nanoseconds started)
{
    const auto interval = (m_clock.now() - started) < m_timing.fastRecoveryPeriod ? m_timing.fastRecoveryInterval
                                                                                  : m_timing.slowRecoveryInterval;
    m_recoveryTimer = m_clock.callAfter(interval, this, [this, task, started] {
        auto stillWanted = [this, task] {
            return task == m_recoveryTask && m_isRunning && m_status.isFailed(FnHotkeyFailureReason::SystemSettingsUnavailable);
        };
        if (!stillWanted())
            return;
        m_verifier->freshRead(this, [this, task, started, stillWanted](FnSystemSettingFreshRead read) {
            if (!stillWanted())
                return;
            if (read.readable) {
                qCInfo(lcInput, "Fn setting readable again; retrying");
                m_recoveryTask = 0;
                m_recoveryTimer.reset();
                setStatus(Status::of(Kind::Preparing));
                acquire();
                return;
            }
            recoveryStep(task, started);
        });
    });
}

void FnHotkeyCoordinator::cancelAllVerification()
{
    ++m_verificationGeneration;
    m_verificationTask = m_recheckTask = m_recoveryTask = 0;
    m_verificationTimer.reset();
    m_recheckTimer.reset();
    m_recoveryTimer.reset();
    m_recheckLoopHolder.reset();
}

void FnHotkeyCoordinator::handleTapEvent(const FnHotkeyInputEvent &event)
{
    if (!m_isRunning || !m_systemActionIsReady || !m_tapStatus.is(Kind::Active))
        return;
    if (m_eventHandler)
        m_eventHandler(event);
    if (event.kind == FnHotkeyInputEvent::Kind::KeyUp)
        recheckWhenStale(m_timing.gestureRecheckAge);
}

void FnHotkeyCoordinator::handleTapStatus(const Status &status)
{
    m_tapStatus = status;
    if (!m_isRunning || !m_systemActionIsReady)
        return;
    if (status.is(Kind::Inactive)) {
        setStatus(Status::of(Kind::Recovering));
    } else if (status.isCoordinatorOnly()) {
        qCCritical(lcInput, "Event-tap layer emitted an invalid coordinator-only status");
        setStatus(Status::failed(FnHotkeyFailureReason::EventTapUnavailable));
    } else {
        setStatus(status);
    }
}

void FnHotkeyCoordinator::handleExternalChange()
{
    if (!m_isRunning)
        return;
    qCInfo(lcInput, "Stopping Fn because the user changed its action");
    cancelAllVerification();
    m_systemActionIsReady = false;
    m_tapStatus = Status::of(Kind::Inactive);
    m_eventTap.stop();
    setStatus(Status::of(Kind::Conflict));
}

void FnHotkeyCoordinator::handleApplicationActivated()
{
    if (!m_isRunning)
        return;
    if (m_status.is(Kind::Active)) {
        recheckWhenStale(m_timing.activationRecheckAge);
    } else if (m_status.is(Kind::Failed) || m_status.is(Kind::PermissionRequired)) {
        if (m_systemActionIsReady)
            m_eventTap.retry();
        else
            prepare();
    }
}

void FnHotkeyCoordinator::handleWake()
{
    if (!m_isRunning || !m_verifier)
        return;
    m_clock.callAfter(m_timing.wakeRecheckDelay, this, [this] {
        // Fn may have been left meanwhile: retry() would take it up again.
        if (!m_isRunning)
            return;
        if (m_status.isFailed(FnHotkeyFailureReason::SystemSettingsUnavailable))
            retry();
        else
            recheck();
    }).swap(m_wakeTimer);
}

} // namespace qh

#include "moc_FnHotkeyCoordinator.cpp"
