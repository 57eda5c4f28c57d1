#pragma once

#include "core/Cancellation.h"

#include <QDateTime>
#include <QObject>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace qh {

using Duration = std::chrono::nanoseconds;
using namespace std::chrono_literals;

// An injectable clock. Services take a Clock& from AppServices; tests pass a ManualClock and
// drive time by hand. now() is monotonic with an arbitrary origin; wallNow() is for stored dates.
class Clock {
public:
    enum class Kind {
        Monotonic, // CLOCK_MONOTONIC: stops while the machine sleeps
        Boot,      // CLOCK_BOOTTIME: keeps counting across sleep, for deadlines that must
    };

    virtual ~Clock() = default;

    virtual Duration now() const = 0;
    virtual QDateTime wallNow() const = 0;

    // Resumes the awaiting coroutine on its own thread after `duration` of this clock's time.
    // Returns false when `token` was cancelled first (resuming promptly), true otherwise.
    virtual QCoro::Task<bool> sleep(Duration duration, CancellationToken token = {}) = 0;

    // Calls `callback` on `context`'s thread after `duration`, unless `context` is destroyed
    // first. The returned handle cancels the call when reset or destroyed.
    virtual std::shared_ptr<void> callAfter(Duration duration, QObject *context, std::function<void()> callback) = 0;
};

// The real clocks, process-wide and thread-safe.
class SystemClock final : public Clock {
public:
    explicit SystemClock(Kind kind = Kind::Monotonic);

    static SystemClock &monotonic();
    static SystemClock &boot();

    Duration now() const override;
    QDateTime wallNow() const override;
    QCoro::Task<bool> sleep(Duration duration, CancellationToken token = {}) override;
    std::shared_ptr<void> callAfter(Duration duration, QObject *context, std::function<void()> callback) override;

private:
    Kind m_kind;
};

// A clock for tests: time moves only through advance(). Sleepers and delayed calls whose
// deadline is reached run in deadline order during advance(), on the thread that calls it
// (tests use the main thread).
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime wallStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    ~ManualClock() override;

    Duration now() const override;
    QDateTime wallNow() const override;
    QCoro::Task<bool> sleep(Duration duration, CancellationToken token = {}) override;
    std::shared_ptr<void> callAfter(Duration duration, QObject *context, std::function<void()> callback) override;

    void advance(Duration by);
    int pendingCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
