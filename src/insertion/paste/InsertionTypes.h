#pragma once

#include "insertion/paste/InsertionResult.h"
#include "insertion/paste/KeystrokePosting.h"

#include "core/Clock.h"

#include <qcoro/qcorotask.h>

namespace qh {

// The paste engine's timing and its access to the window system; the values it gives back are in
// InsertionResult.h.
struct InsertionTiming {
    double revalidationTimeout = 0.15; // seconds, accessibility time-out
    Duration activationTimeout = std::chrono::milliseconds(300);
    Duration verificationWindow = std::chrono::milliseconds(400);
    Duration verificationPollInterval = std::chrono::milliseconds(30);
    double verificationReadTimeout = 0.05; // seconds
    Duration receiptSettle = std::chrono::milliseconds(150);
    double menuPressTimeout = 0.1; // seconds
    Duration chunkGap = std::chrono::milliseconds(40);
    Duration chunkReadTimeout = std::chrono::seconds(1);
    bool operator==(const InsertionTiming &) const = default;
};

// The paste engine's access to the window system.
class InsertionWorkspace {
public:
    virtual ~InsertionWorkspace() = default;
    // The application in front with its process; may wait on other programs to learn it.
    virtual std::optional<TargetApplication> frontmostApplication() = 0;
    // What the window system tells at once, without a lookup that may wait on other programs.
    virtual std::optional<TargetApplication> frontmostApplicationAtOnce() { return frontmostApplication(); }
    // The whole answer without holding the caller's thread while other programs answer.
    virtual QCoro::Task<std::optional<TargetApplication>> lookUpFrontmostApplication()
    {
        co_return frontmostApplication();
    }
    // The frontmost application for a paste that goes to `expected`: without holding the
    // caller's thread, and where only the accessibility bus can tell, asking `expected` first, so
    // that another application that does not answer holds up nothing while it is in front.
    virtual QCoro::Task<std::optional<TargetApplication>> frontmostApplicationFor(TargetApplication expected)
    {
        (void)expected;
        co_return co_await lookUpFrontmostApplication();
    }
    // Asks the application to come to the front; true when it is frontmost within the time-out.
    virtual QCoro::Task<bool> activate(qint32 processIdentifier, Duration timeout) = 0;
};

// What the session lets us do: read other applications (AT-SPI enabled) and post keys (XTest).
class InputPermissionProviding {
public:
    virtual ~InputPermissionProviding() = default;
    virtual bool accessibilityTrusted() = 0;
    virtual bool postEventTrusted() = 0;
    virtual void requestPostEventAccess() = 0;
};

} // namespace qh
