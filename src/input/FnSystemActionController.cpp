#include "input/FnSystemActionController.h"

#include "core/StoredJson.h"
#include "input/InputLogging.h"

namespace qh {

using Value = FnSystemActionPreferenceValue;
using Outcome = FnSystemActionOutcome;

QString FnSystemActionOutcome::toString() const
{
    switch (kind) {
    case Kind::Failed: return QStringLiteral("failed(%1)").arg(fnFailureReasonName(reason));
    case Kind::Ready: return QStringLiteral("ready");
    case Kind::ConsentRequired: return QStringLiteral("consentRequired");
    case Kind::ExternalChangePreserved: return QStringLiteral("externalChangePreserved");
    }
    return {};
}

FnSystemActionController::FnSystemActionController(FnSystemActionPreferenceStoring &preferences,
                                                   FnSystemActionJournalStoring &journalStore,
                                                   FnSystemActionNotificationServing &notifications,
                                                   const FnProcessInspecting &processInspector,
                                                   QString launchToken,
                                                   std::function<QDateTime()> now,
                                                   qint32 ownPid)
    : m_preferences(preferences)
    , m_journalStore(journalStore)
    , m_notifications(notifications)
    , m_processInspector(processInspector)
    , m_launchToken(std::move(launchToken))
    , m_now(std::move(now))
    , m_ownPid(ownPid)
    , m_alive(std::make_shared<bool>(true))
{
    std::weak_ptr<bool> alive = m_alive;
    m_notifications.observe([this, alive](std::optional<QString> token) {
        if (alive.lock())
            handlePreferenceNotification(token);
    });
}

FnSystemActionController::~FnSystemActionController() = default;

bool FnSystemActionController::isNeutralOrTextInputNeutral(const Value &value) const
{
    if (value.isNeutral())
        return true;
    const auto &ti = m_preferences.textInput();
    return value.kind == Value::Kind::Absent && ti && ti->get && ti->get() == 0;
}

bool FnSystemActionController::applyAndConfirm(const Value &value)
{
    if (!m_preferences.write(value))
        return false;
    if (!m_preferences.synchronize())
        return false;
    m_isPerformingMutation = true;
    m_notifications.post(m_launchToken);
    if (!m_preferences.synchronize()) {
        m_isPerformingMutation = false;
        return false;
    }
    bool result = m_preferences.read() == value;
    const auto &ti = m_preferences.textInput();
    if (result && value.kind == Value::Kind::Integer && ti && ti->get)
        result = static_cast<qint64>(ti->get()) == value.value;
    m_isPerformingMutation = false;
    return result;
}

bool FnSystemActionController::restoreOriginal(const FnSystemActionLeaseJournal &journal)
{
    const auto original = journal.originalPreferenceValue();
    if (!original)
        return false;
    if (original->kind == Value::Kind::Integer)
        return applyAndConfirm(*original);
    if (journal.originalEffectiveValue && *journal.originalEffectiveValue >= 0 && *journal.originalEffectiveValue <= 3) {
        if (!applyAndConfirm(Value::integer(*journal.originalEffectiveValue)))
            return false;
    }
    return applyAndConfirm(Value::absent());
}

Outcome FnSystemActionController::checkLeaseOwner(const FnSystemActionLeaseJournal &journal)
{
    auto fail = [](FnHotkeyFailureReason reason) {
        qCWarning(lcInput, "Fn lease ownership unavailable: %s", qPrintable(fnFailureReasonName(reason)));
        return Outcome::failed(reason);
    };
    if (journal.launchToken == m_launchToken)
        return Outcome::of(Outcome::Kind::Ready);
    if (journal.ownerPID == m_ownPid)
        return Outcome::of(Outcome::Kind::Ready);
    const auto observation = m_processInspector.inspect(journal.ownerPID);
    switch (observation.kind) {
    case FnProcessObservation::Kind::NotRunning:
        return Outcome::of(Outcome::Kind::Ready);
    case FnProcessObservation::Kind::Undetermined:
        return fail(FnHotkeyFailureReason::LeaseOwnerUnverifiable);
    case FnProcessObservation::Kind::Running:
        break;
    }
    const auto b = observation.identity.belongsToThisApplication();
    if (!journal.ownerStartTime) {
        if (b == true)
            return fail(FnHotkeyFailureReason::LeaseOwnedByAnotherProcess);
        if (!b)
            return fail(FnHotkeyFailureReason::LeaseOwnerUnverifiable);
        return Outcome::of(Outcome::Kind::Ready);
    }
    if (!observation.identity.startTime) {
        if (b == false)
            return Outcome::of(Outcome::Kind::Ready);
        return fail(FnHotkeyFailureReason::LeaseOwnerUnverifiable);
    }
    if (*observation.identity.startTime == *journal.ownerStartTime) {
        if (b == false)
            return Outcome::of(Outcome::Kind::Ready);
        return fail(FnHotkeyFailureReason::LeaseOwnedByAnotherProcess);
    }
    return Outcome::of(Outcome::Kind::Ready);
}

Outcome FnSystemActionController::acquire(bool consent)
{
    m_systemActionIsReady = false;
    m_leaseNeedsVerification = false;
    if (!m_preferences.synchronize()) {
        qCWarning(lcInput, "Could not synchronize the Fn usage setting before reading the Fn system action");
        return Outcome::failed(FnHotkeyFailureReason::SystemActionReadFailed);
    }
    const Value current = m_preferences.read();
    if (current.kind == Value::Kind::Malformed) {
        qCWarning(lcInput, "The Fn usage type is not an integer; refusing to modify it");
        return Outcome::failed(FnHotkeyFailureReason::InvalidSystemPreference);
    }
    if (current.kind == Value::Kind::Unreadable) {
        qCWarning(lcInput, "The Fn usage setting is unreadable; not touching the Fn system action");
        return Outcome::failed(FnHotkeyFailureReason::SystemSettingsUnavailable);
    }
    const auto loaded = m_journalStore.load();
    if (loaded.kind == FnJournalLoadKind::Malformed) {
        qCWarning(lcInput, "Fn system-action journal is malformed; refusing acquisition");
        return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
    }
    if (loaded.kind == FnJournalLoadKind::Missing)
        return acquireWithoutLease(current, consent);

    const FnSystemActionLeaseJournal &journal = loaded.journal;
    const auto original = journal.originalPreferenceValue();
    if (!original) {
        qCWarning(lcInput, "Fn system-action journal has an invalid original value");
        return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
    }
    const Outcome owner = checkLeaseOwner(journal);
    if (owner.kind == Outcome::Kind::Failed)
        return owner;
    if (current.isNeutral()) {
        if (consent)
            return adoptStaleLease(journal);
        if (!restoreOriginal(journal))
            return Outcome::failed(FnHotkeyFailureReason::SystemActionRestoreFailed);
        if (!m_journalStore.storeJournal(std::nullopt))
            return Outcome::failed(FnHotkeyFailureReason::SystemActionRestoreFailed);
        m_activeJournal.reset();
        return Outcome::of(Outcome::Kind::ConsentRequired);
    }
    if (!journal.verifiedAt && current == *original) {
        m_activeJournal.reset();
        if (!m_journalStore.storeJournal(std::nullopt))
            return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
        qCInfo(lcInput, "An unverified Fn lease never took effect; taking it again");
        return acquireWithoutLease(current, consent);
    }
    m_activeJournal.reset();
    if (!m_journalStore.storeJournal(std::nullopt))
        return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
    qCInfo(lcInput, "Detected and preserved an external Fn system-action change");
    return Outcome::of(Outcome::Kind::ExternalChangePreserved);
}

Outcome FnSystemActionController::acquireWithoutLease(const Value &current, bool consent)
{
    if (isNeutralOrTextInputNeutral(current)) {
        m_activeJournal.reset();
        m_systemActionIsReady = true;
        qCInfo(lcInput, "Fn system action is already neutral; no lease is required");
        return Outcome::of(Outcome::Kind::Ready);
    }
    if (!consent)
        return Outcome::of(Outcome::Kind::ConsentRequired);
    return neutralize(current);
}

Outcome FnSystemActionController::neutralize(const Value &current)
{
    const auto startTime = m_processInspector.startTime(m_ownPid);
    if (!startTime)
        return Outcome::failed(FnHotkeyFailureReason::LeaseOwnerUnverifiable);
    FnSystemActionLeaseJournal journal;
    journal.version = 1;
    journal.ownerPID = m_ownPid;
    journal.ownerStartTime = startTime;
    journal.launchToken = m_launchToken;
    journal.originalWasPresent = current.kind == Value::Kind::Integer;
    if (current.kind == Value::Kind::Integer)
        journal.originalValue = current.value;
    const auto &ti = m_preferences.textInput();
    if (ti && ti->get)
        journal.originalEffectiveValue = static_cast<qint64>(ti->get());
    journal.acquiredAt = json::toReferenceSeconds(m_now());
    if (!m_journalStore.storeJournal(journal)) {
        qCWarning(lcInput, "Could not durably journal the original Fn system action");
        return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
    }
    if (applyAndConfirm(Value::integer(0))) {
        m_activeJournal = journal;
        m_systemActionIsReady = true;
        m_leaseNeedsVerification = true;
        qCInfo(lcInput, "Neutralized the Fn system action with a durable lease");
        return Outcome::of(Outcome::Kind::Ready);
    }
    const bool restored = restoreOriginal(journal);
    if (restored)
        (void)m_journalStore.storeJournal(std::nullopt);
    qCWarning(lcInput, "Could not neutralize the Fn system action");
    return Outcome::failed(restored ? FnHotkeyFailureReason::SystemActionWriteFailed
                                    : FnHotkeyFailureReason::SystemActionRestoreFailed);
}

Outcome FnSystemActionController::adoptStaleLease(const FnSystemActionLeaseJournal &journal)
{
    const auto startTime = m_processInspector.startTime(m_ownPid);
    if (!startTime)
        return Outcome::failed(FnHotkeyFailureReason::LeaseOwnerUnverifiable);
    FnSystemActionLeaseJournal adopted = journal;
    adopted.version = 1;
    adopted.ownerPID = m_ownPid;
    adopted.ownerStartTime = startTime;
    adopted.launchToken = m_launchToken;
    adopted.verifiedAt.reset();
    if (!m_journalStore.storeJournal(adopted))
        return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
    m_activeJournal = adopted;
    m_systemActionIsReady = true;
    m_leaseNeedsVerification = true;
    qCInfo(lcInput, "Adopted a stale Fn system-action lease after restart");
    return Outcome::of(Outcome::Kind::Ready);
}

Outcome FnSystemActionController::grantConsentAndAcquire()
{
    if (!m_journalStore.recordConsent()) {
        m_systemActionIsReady = false;
        qCWarning(lcInput, "Could not persist Fn system-action consent");
        return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
    }
    return acquire(true);
}

Outcome FnSystemActionController::restore()
{
    m_systemActionIsReady = false;
    m_leaseNeedsVerification = false;
    const auto loaded = m_journalStore.load();
    if (loaded.kind == FnJournalLoadKind::Malformed) {
        qCWarning(lcInput, "Fn system-action journal is malformed; refusing restoration");
        return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
    }
    if (loaded.kind == FnJournalLoadKind::Missing) {
        m_activeJournal.reset();
        return Outcome::of(Outcome::Kind::ConsentRequired);
    }
    const auto &journal = loaded.journal;
    if (!journal.originalPreferenceValue()) {
        qCWarning(lcInput, "Fn system-action journal has an invalid original value");
        return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
    }
    const Outcome owner = checkLeaseOwner(journal);
    if (owner.kind == Outcome::Kind::Failed)
        return owner;
    if (!m_preferences.synchronize()) {
        qCWarning(lcInput, "Could not synchronize the Fn usage setting before Fn restoration");
        return Outcome::failed(FnHotkeyFailureReason::SystemActionRestoreFailed);
    }
    const Value current = m_preferences.read();
    if (current.kind == Value::Kind::Unreadable) {
        qCWarning(lcInput, "The Fn usage setting is unreadable; keeping the Fn lease journal for the next launch");
        return Outcome::failed(FnHotkeyFailureReason::SystemSettingsUnavailable);
    }
    if (current.isNeutral()) {
        if (!restoreOriginal(journal)) {
            qCWarning(lcInput, "Could not restore the original Fn system action");
            return Outcome::failed(FnHotkeyFailureReason::SystemActionRestoreFailed);
        }
        m_activeJournal.reset();
        if (m_journalStore.storeJournal(std::nullopt)) {
            qCInfo(lcInput, "Restored the original Fn system action");
            return Outcome::of(Outcome::Kind::Ready);
        }
        qCWarning(lcInput, "Fn action was restored but its journal could not be removed");
        return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
    }
    m_activeJournal.reset();
    if (m_journalStore.storeJournal(std::nullopt)) {
        qCInfo(lcInput, "Preserved an external Fn system-action change");
        return Outcome::of(Outcome::Kind::ExternalChangePreserved);
    }
    return Outcome::failed(FnHotkeyFailureReason::JournalUnavailable);
}

void FnSystemActionController::markLeaseVerified()
{
    m_leaseNeedsVerification = false;
    if (!m_activeJournal || m_activeJournal->verifiedAt)
        return;
    FnSystemActionLeaseJournal updated = *m_activeJournal;
    updated.verifiedAt = json::toReferenceSeconds(m_now());
    if (m_journalStore.storeJournal(updated))
        m_activeJournal = updated;
    else
        qCWarning(lcInput, "Fn lease verified, but the journal could not record it");
}

void FnSystemActionController::abandonUnverifiedLease()
{
    m_leaseNeedsVerification = false;
    m_systemActionIsReady = false;
    if (!m_activeJournal)
        return;
    const FnSystemActionLeaseJournal former = *m_activeJournal;
    m_activeJournal.reset();
    if (!restoreOriginal(former))
        qCWarning(lcInput, "Could not restore the original Fn action in this process after an unverified lease");
}

void FnSystemActionController::sendExternalChange()
{
    if (m_eventHandler)
        m_eventHandler();
}

void FnSystemActionController::handlePreferenceNotification(const std::optional<QString> &token)
{
    if (m_isPerformingMutation || (token && *token == m_launchToken) || !m_systemActionIsReady)
        return;
    if (!m_preferences.synchronize()) {
        qCWarning(lcInput, "Could not synchronize after an external Fn preference notification");
        m_systemActionIsReady = false;
        sendExternalChange();
        return;
    }
    const Value current = m_preferences.read();
    if (isNeutralOrTextInputNeutral(current))
        return;
    if (current.kind == Value::Kind::Unreadable) {
        qCWarning(lcInput, "Fn preference notification arrived while the Fn usage setting is unreadable; ignored");
        return;
    }
    m_systemActionIsReady = false;
    m_activeJournal.reset();
    if (!m_journalStore.storeJournal(std::nullopt))
        qCWarning(lcInput, "External Fn change was preserved but the stale lease journal remains");
    qCInfo(lcInput, "External Fn system-action change revoked Quillhaven ownership");
    sendExternalChange();
}

} // namespace qh
