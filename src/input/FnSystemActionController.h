/*
 * Lets a caller borrow the Fn usage setting under a lease and learn the result of an attempt as a
 * value. The coordinator works through the abstract interface, and the concrete class reaches the
 * setting, the journal, the notifications and the process check through references handed to its
 * constructor. The current lease is an optional journal kept beside a few flags, which the inline
 * accessors report. Change notifications come in through handlePreferenceNotification(), and one
 * stored handler is kept for passing an external change on.
 */
#pragma once

#include "input/FnHotkeyTypes.h"
#include "input/FnSystemActionStores.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace qh {

struct FnSystemActionOutcome {
    enum class Kind { Failed, Ready, ConsentRequired, ExternalChangePreserved };
    Kind kind = Kind::Ready;
    FnHotkeyFailureReason reason = FnHotkeyFailureReason::EventTapUnavailable; // Failed only

    static FnSystemActionOutcome failed(FnHotkeyFailureReason r) { return {Kind::Failed, r}; }
    // The reason is a filler that has no meaning for these kinds. A failure belongs in failed(r),
    // because of(Kind::Failed) would report EventTapUnavailable whatever had gone wrong.
    static FnSystemActionOutcome of(Kind k) { return {k, FnHotkeyFailureReason::EventTapUnavailable}; }
    // The reason counts only between two failures: two Ready outcomes are equal even if their
    // reason fields differ, while two Failed ones must agree on it.
    bool operator==(const FnSystemActionOutcome &o) const { return kind == o.kind && (kind != Kind::Failed || reason == o.reason); }
    QString toString() const;
};

// The controller as the Fn coordinator sees it.
class FnSystemActionControlling {
public:
    virtual ~FnSystemActionControlling() = default;
    virtual FnSystemActionOutcome acquire(bool consent) = 0;
    virtual FnSystemActionOutcome grantConsentAndAcquire() = 0;
    virtual FnSystemActionOutcome restore() = 0;
    virtual bool hasActiveLease() const = 0;
    virtual bool leaseNeedsVerification() const = 0;
    virtual void markLeaseVerified() = 0;
    virtual void abandonUnverifiedLease() = 0;
    virtual bool recordedConsent() = 0;
    // Called with no arguments when someone else took the setting over (external change).
    virtual void setExternalChangeHandler(std::function<void()> handler) = 0;
};

// Takes a durable lease on the "Fn usage" setting: records the user's value first, then holds
// the setting at 0 (Fn does nothing else), gives the value back, adopts a lease left by a
// crashed run, and keeps a value someone else chose. Main thread; failures are outcomes.
class FnSystemActionController final : public FnSystemActionControlling {
public:
    // The first four arguments are kept as references and not owned, so the caller must keep those
    // objects alive for as long as the controller.
    FnSystemActionController(FnSystemActionPreferenceStoring &preferences,
                             FnSystemActionJournalStoring &journalStore,
                             FnSystemActionNotificationServing &notifications,
                             const FnProcessInspecting &processInspector,
                             QString launchToken,
                             std::function<QDateTime()> now,
                             qint32 ownPid);
    ~FnSystemActionController() override;

    FnSystemActionOutcome acquire(bool consent) override;
    FnSystemActionOutcome grantConsentAndAcquire() override;
    FnSystemActionOutcome restore() override;
    // Holding a lease and having an active journal are the same fact, so there is no second flag
    // to keep in step.
    bool hasActiveLease() const override { return m_activeJournal.has_value(); }
    bool leaseNeedsVerification() const override { return m_leaseNeedsVerification; }
    void markLeaseVerified() override;
    void abandonUnverifiedLease() override;
    // Asks the store at each call and keeps no copy here; with the file store this reads the file
    // again, and an unreadable state counts as no consent.
    bool recordedConsent() override { return m_journalStore.recordedConsent(); }
    void setExternalChangeHandler(std::function<void()> handler) override { m_eventHandler = std::move(handler); }

    bool systemActionIsReady() const { return m_systemActionIsReady; }
    // Refers to the member itself, so what the caller sees changes with the lease; copy it to keep
    // a snapshot.
    const std::optional<FnSystemActionLeaseJournal> &activeJournal() const { return m_activeJournal; }
    QString launchToken() const { return m_launchToken; }

    // The token is the one given to post(). LocalFnUsageNotifications passes none for a store
    // write or for a change noticed in the file.
    void handlePreferenceNotification(const std::optional<QString> &token);

private:
    bool applyAndConfirm(const FnSystemActionPreferenceValue &value);
    bool restoreOriginal(const FnSystemActionLeaseJournal &journal);
    FnSystemActionOutcome checkLeaseOwner(const FnSystemActionLeaseJournal &journal);
    FnSystemActionOutcome neutralize(const FnSystemActionPreferenceValue &current);
    FnSystemActionOutcome adoptStaleLease(const FnSystemActionLeaseJournal &journal);
    FnSystemActionOutcome acquireWithoutLease(const FnSystemActionPreferenceValue &current, bool consent);
    bool isNeutralOrTextInputNeutral(const FnSystemActionPreferenceValue &value) const;
    void sendExternalChange();

    FnSystemActionPreferenceStoring &m_preferences;
    FnSystemActionJournalStoring &m_journalStore;
    FnSystemActionNotificationServing &m_notifications;
    const FnProcessInspecting &m_processInspector;
    QString m_launchToken;
    std::function<QDateTime()> m_now;
    qint32 m_ownPid;
    std::function<void()> m_eventHandler;
    std::shared_ptr<bool> m_alive;

    std::optional<FnSystemActionLeaseJournal> m_activeJournal;
    bool m_isPerformingMutation = false;
    bool m_systemActionIsReady = false;
    bool m_leaseNeedsVerification = false;
};

} // namespace qh
