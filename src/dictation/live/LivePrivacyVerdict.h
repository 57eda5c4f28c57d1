#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace qh {

// The focused field as the verdict reads it. The accessibility back end reports a password
// field (AT-SPI role PASSWORD_TEXT) with the subrole "AXSecureTextField".
struct LiveFocusedField {
    std::optional<QString> subrole;
    std::optional<QString> identifier;
    std::optional<QString> domIdentifier;
    std::optional<QString> placeholder;
    std::optional<QString> fieldDescription;
    bool operator==(const LiveFocusedField &) const = default;
};

// Whether instant dictation may let the AI service hear the target. Pure rules; any thread.
// Linux has no system-wide secure keyboard entry, so `secureEventInput` is false there and the
// password role and the lists carry the verdict.
namespace LivePrivacyVerdict {

struct Facts {
    bool accessibilityTrusted = false;
    std::optional<QString> bundleIdentifier; // the Linux application id
    bool isQuillhaven = false;
    std::optional<LiveFocusedField> field;
    QSet<QString> excludedBundleIdentifiers;
    bool secureEventInput = false;
    std::optional<QString> program; // the application's executable, where known
    bool operator==(const Facts &) const = default;
};

// The writing-context gate's decision for the target captured at release, as far as it matters.
enum class GateDecision { Allowed, Refused, SecureField, PasswordLike };

struct ReleaseTarget {
    std::optional<LiveFocusedField> field;
    GateDecision gate = GateDecision::Allowed;
};

const QSet<QString> &secureInputTolerantIdentifiers();
bool isPasswordLikeLabel(const QString &label);

bool evaluate(const Facts &facts);
bool isPrivateReleaseTarget(const std::optional<ReleaseTarget> &target);
std::chrono::milliseconds hardDeadline(double audioSeconds);

} // namespace LivePrivacyVerdict

// After repeated failures of the instant path, rest it for a while that grows while failures
// continue. A plain value; the service keeps the one breaker of the process.
struct LiveCircuitBreaker {
    qint64 consecutiveFailures = 0;
    std::optional<QDateTime> openUntil;
    double restSeconds = 120;
    bool operator==(const LiveCircuitBreaker &) const = default;

    bool isOpen(const QDateTime &at) const { return openUntil && at < *openUntil; }
    void recordSuccess();
    void recordFailure(const QDateTime &now);
    void recordOpeningFailure(const QDateTime &now);

private:
    void open(const QDateTime &now);
};

} // namespace qh
