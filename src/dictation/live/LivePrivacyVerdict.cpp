#include "dictation/live/LivePrivacyVerdict.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qh {

namespace LivePrivacyVerdict {

const QSet<QString> &passwordManagerIdentifiers()
{
    // The desktop ids (and window classes) of the password managers people run on Linux.
    static const QSet<QString> ids{
        QStringLiteral("1password"),
        QStringLiteral("com.1password.1Password"),
        QStringLiteral("bitwarden"),
        QStringLiteral("com.bitwarden.desktop"),
        QStringLiteral("org.keepassxc.KeePassXC"),
        QStringLiteral("keepassxc"),
        QStringLiteral("proton-pass"),
        QStringLiteral("me.proton.Pass"),
        QStringLiteral("org.gnome.seahorse.Application"),
        QStringLiteral("org.gnome.World.Secrets"),
        QStringLiteral("org.kde.kwalletmanager5"),
    };
    return ids;
}

const QSet<QString> &secureInputTolerantIdentifiers()
{
    // Terminals and remote-desktop clients.
    static const QSet<QString> ids{
        QStringLiteral("org.gnome.Terminal"),
        QStringLiteral("org.gnome.Console"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("dev.warp.Warp"),
        QStringLiteral("kitty"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("Alacritty"),
        QStringLiteral("xterm"),
        QStringLiteral("org.remmina.Remmina"),
    };
    return ids;
}

bool isPasswordLikeLabel(const QString &label)
{
    static const QRegularExpression pattern(
        QStringLiteral("pass(?:word|code|phrase)?\\b|contraseña|clave|\\bpin\\b|\\botp\\b|one[- ]?time|"
                       "verification code|c[oó]digo|2fa|\\bcvv\\b|\\bcvc\\b|card number|n[uú]mero de tarjeta|"
                       "\\btarjeta\\b|\\biban\\b|\\bssn\\b|secret|token|api[ _\\-]?key"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(label).hasMatch();
}

namespace {

bool isSecureField(const std::optional<LiveFocusedField> &field)
{
    return field && field->subrole == QLatin1String("AXSecureTextField");
}

} // namespace

bool evaluate(const Facts &facts)
{
    if (!facts.accessibilityTrusted || facts.isQuillhaven || !facts.bundleIdentifier)
        return false;
    const QString &id = *facts.bundleIdentifier;
    if (passwordManagerIdentifiers().contains(id) || facts.excludedBundleIdentifiers.contains(id))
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
