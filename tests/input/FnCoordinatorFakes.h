/*
 * Lets a test choose what the Fn lease controller and the fresh setting reads answer, and count
 * what was asked. The controller fake answers at once from its public fields, while the verifier
 * answers through the event queue, so a test must let events run before a read's result arrives.
 */
#pragma once

#include "input/FnHotkeyCoordinator.h"

#include <QList>
#include <QMetaObject>

namespace qh::test {

// The Fn lease controller, answering as the test sets it.
class FakeSystemAction final : public FnSystemActionControlling {
public:
    using Outcome = FnSystemActionOutcome;
    Outcome acquireOutcome = Outcome::of(Outcome::Kind::Ready);
    Outcome restoreOutcome = Outcome::of(Outcome::Kind::Ready);
    bool needsVerification = true;
    // Not changed by restore() or abandonUnverifiedLease(); a test that expects the lease to be
    // gone clears it itself.
    bool activeLease = true;
    int verified = 0;
    int abandoned = 0;
    int restores = 0;
    std::function<void()> externalChange;
    Outcome acquire(bool) override { return acquireOutcome; }
    Outcome grantConsentAndAcquire() override { return acquireOutcome; }
    Outcome restore() override { ++restores; return restoreOutcome; }
    bool hasActiveLease() const override { return activeLease; }
    bool leaseNeedsVerification() const override { return needsVerification; }
    void markLeaseVerified() override { ++verified; needsVerification = false; }
    void abandonUnverifiedLease() override { ++abandoned; }
    bool recordedConsent() override { return true; }
    void setExternalChangeHandler(std::function<void()> h) override { externalChange = std::move(h); }
};

// Answers fresh reads from a script; the last answer repeats.
class ScriptedVerifier final : public FnSystemSettingVerifying {
public:
    QList<FnSystemSettingFreshRead> script;
    int reads = 0;
    void freshRead(QObject *context, std::function<void(FnSystemSettingFreshRead)> done) override
    {
        using Read = FnSystemSettingFreshRead;
        // A script of A, B answers A, B, B and so on; an empty one answers integer 0.
        const Read r = script.isEmpty() ? Read::of(FnSystemActionPreferenceValue::integer(0))
                                        : (script.size() > 1 ? script.takeFirst() : script.first());
        ++reads;
        // Queued, so done never runs inside freshRead(), and is dropped if context is destroyed
        // first.
        QMetaObject::invokeMethod(context, [r, done] { done(r); }, Qt::QueuedConnection);
    }
};

} // namespace qh::test
