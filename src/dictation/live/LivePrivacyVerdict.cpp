#include "dictation/live/LivePrivacyVerdict.h"

#include "insertion/context/ContextPrivacyGate.h"
#include "insertion/context/Destination.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qh {

namespace LivePrivacyVerdict {

// The tables are the writing-context gate's own, so that a password manager or a password-like
// label refused there is refused here too.
const QSet<QString> &secureInputTolerantIdentifiers()
{
    return ApplicationTables::secureInputTolerant();
}

bool isPasswordLikeLabel(const QString &label)
{
    return ContextPrivacyGate::fieldLabelPattern().match(label).hasMatch();
}

namespace {

bool isSecureField(const std::optional<LiveFocusedField> &field)
{
    return field && field->subrole == AXRole::SecureTextField;
}

} // namespace

bool evaluate(const Facts &facts)
{
    if (!facts.accessibilityTrusted || facts.isQuillhaven || !facts.bundleIdentifier)
        return false;
    const QString &id = *facts.bundleIdentifier;
    // As the writing-context gate compares them: whatever the case a desktop gives the name in.
    // The program names the application too, as it does there.
    if (ApplicationTables::isPasswordManager(id, facts.program))
        return false;
    for (const QString &excluded : facts.excludedBundleIdentifiers)
        for (const QString *name : {&id, facts.program ? &*facts.program : nullptr})
            if (name && !name->isEmpty() && excluded.compare(*name, Qt::CaseInsensitive) == 0)
                return false;
    if (facts.field) {
        if (isSecureField(facts.field))
            return false;
        for (const auto *label : {&facts.field->identifier, &facts.field->domIdentifier, &facts.field->placeholder,
                                  &facts.field->fieldDescription}) {
            if (*label && isPasswordLikeLabel(**label))
                return false;
        }
    }
    if (facts.secureEventInput && !secureInputTolerantIdentifiers().contains(id))
        return false;
    return true;
}

bool isPrivateReleaseTarget(const std::optional<ReleaseTarget> &target)
{
    if (!target)
        return false;
    if (isSecureField(target->field))
        return true;
    return target->gate == GateDecision::SecureField || target->gate == GateDecision::PasswordLike;
}

std::chrono::milliseconds hardDeadline(double audioSeconds)
{
    const double d = std::max(0.0, audioSeconds);
    const double ms = std::min(2500.0 + std::trunc(15.0 * d), 4000.0);
    return std::chrono::milliseconds(qint64(ms));
}

} // namespace LivePrivacyVerdict

void LiveCircuitBreaker::recordSuccess()
{
    consecutiveFailures = 0;
    openUntil.reset();
    restSeconds = 120;
}

void LiveCircuitBreaker::recordFailure(const QDateTime &now)
{
    ++consecutiveFailures;
    if (consecutiveFailures >= 3)
        open(now);
}

void LiveCircuitBreaker::recordOpeningFailure(const QDateTime &now)
{
    ++consecutiveFailures;
    open(now);
}

void LiveCircuitBreaker::open(const QDateTime &now)
{
    openUntil = now.addMSecs(qint64(restSeconds * 1000));
    restSeconds = std::min(restSeconds * 2, 900.0);
    consecutiveFailures = 0;
}

} // namespace qh
