#pragma once

#include "core/Clock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace qh::updates {

// How long to wait before the next silent-install retry, by the number of the attempt just fired:
// the stepped delays in order, then the capped delay for every later attempt.
struct UpdaterRetryPolicy {
    QList<double> steppedDelays; // seconds
    double cappedDelay = 60;     // seconds

    static UpdaterRetryPolicy standard() { return {{5, 15, 30}, 60}; }
    double delay(qint64 afterAttempt) const;

    friend bool operator==(const UpdaterRetryPolicy &, const UpdaterRetryPolicy &) = default;
};

// Runs an action on the main thread after a delay. Resetting or dropping the handle before the
// action ran stops it.
class UpdaterRetryScheduling {
public:
    virtual ~UpdaterRetryScheduling() = default;
    virtual std::shared_ptr<void> schedule(double seconds, std::function<void()> action) = 0;
};

// The scheduler on an injectable clock: a delay of 0 runs on a later turn of the event loop, never
// inside schedule().
class ClockRetryScheduler final : public UpdaterRetryScheduling {
public:
    ClockRetryScheduler(Clock &clock, QObject *context) : m_clock(clock), m_context(context) {}
    std::shared_ptr<void> schedule(double seconds, std::function<void()> action) override;

private:
    Clock &m_clock;
    QObject *m_context;
};

// Why a silent-install attempt was made, or why a retry was cancelled or the pending install
// cleared. The log lines print the case's own name.
enum class UpdaterPendingInstallTrigger {
    installOnQuitScheduled,
    phaseChanged,
    insertionWorkChanged,
    meetingActivityChanged,
    appDidResignActive,
    appDidBecomeActive,
    updaterPreferenceChanged,
    settingsToggleChanged,
    scheduledRetry,
    noPendingInstall,
    automaticDownloadsDisabled,
    installBegan,
    updateCycleAborted,
};

QString triggerDescription(UpdaterPendingInstallTrigger trigger);

} // namespace qh::updates
