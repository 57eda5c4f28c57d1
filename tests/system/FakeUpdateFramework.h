/*
 * Answers the update framework's questions from public fields and counts the calls to start and
 * checkForUpdates. The setters and setSession store the value and then emit the matching signal,
 * so a slot that reads the getter sees the new value. Writing a field directly emits nothing.
 */
#pragma once

#include "system/updates/UpdateFramework.h"

// An update framework whose state the test sets and whose calls it counts.
class FakeUpdateFramework final : public qh::updates::UpdateFramework {
    Q_OBJECT
public:
    using UpdateFramework::UpdateFramework;

    bool canCheck = true;
    bool checks = true;
    bool downloads = true;
    bool allows = true;
    std::optional<QDateTime> lastCheck;
    bool session = false;
    int started = 0;
    int checkRequests = 0;
    // As the real framework does, a check asked for starts its session at once.
    bool sessionStartsOnCheck = false;

    void start() override { ++started; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return checks; }
    // Emits even when the value stays the same, so a test counting signals sees one for each call.
    void setAutomaticallyChecksForUpdates(bool on) override
    {
        checks = on;
        Q_EMIT automaticallyChecksForUpdatesChanged(on);
    }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override
    {
        downloads = on;
        Q_EMIT automaticallyDownloadsUpdatesChanged(on);
    }
    bool allowsAutomaticUpdates() const override { return allows; }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return lastCheck; }
    bool sessionInProgress() const override { return session; }
    void checkForUpdates() override
    {
        ++checkRequests;
        if (sessionStartsOnCheck)
            setSession(true);
    }

    // Shared by checkForUpdates and the test, which ends a session with setSession(false);
    // checkForUpdates itself only ever starts one.
    void setSession(bool on)
    {
        session = on;
        Q_EMIT sessionInProgressChanged(on);
    }
};
