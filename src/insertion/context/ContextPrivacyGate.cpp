#include "insertion/context/ContextPrivacyGate.h"

#include "insertion/context/Destination.h"

#include <QRegularExpression>

#include <array>

namespace qh::ContextPrivacyGate {

namespace {
struct DecisionCode {
    Decision decision;
    const char *code;
};
constexpr std::array<DecisionCode, 7> kCodes{{
    {Decision::Allowed, "allowed"},
    {Decision::TurnedOff, "turned_off"},
    {Decision::ExcludedApp, "excluded_app"},
    {Decision::SignInPage, "sign_in_page"},
    {Decision::SecureField, "secure_field"},
    {Decision::SecureInput, "secure_input"},
    {Decision::PasswordLike, "password_like"},
}};
} // namespace

QString decisionCode(Decision decision)
{
    for (const auto &c : kCodes)
        if (c.decision == decision)
            return QString::fromLatin1(c.code);
    return QString();
}

std::optional<Decision> decisionFromCode(const QString &code)
{
    for (const auto &c : kCodes)
        if (code == QLatin1String(c.code))
            return c.decision;
    return std::nullopt;
}

bool isSignInHost(const QString &host)
{
    // Google, Apple ID and Apple's identity sign-in, Microsoft work and personal sign-in, the
    // Bitwarden web vault; then any subdomain of the 1Password and Okta domains.
    static const std::array<QLatin1String, 6> hosts{
        QLatin1String("accounts.google.com"), QLatin1String("appleid.apple.com"),
        QLatin1String("idmsa.apple.com"),     QLatin1String("login.microsoftonline.com"),
        QLatin1String("login.live.com"),      QLatin1String("vault.bitwarden.com"),
    };
    static const std::array<QLatin1String, 2> suffixes{QLatin1String(".1password.com"), QLatin1String(".okta.com")};
    for (const auto &h : hosts)
        if (host == h)
            return true;
    for (const auto &s : suffixes)
        if (host.endsWith(s))
            return true;
    return false;
}

const QRegularExpression &fieldLabelPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("pass(?:word|code|phrase)?\\b|contraseña|clave|\\bpin\\b|\\botp\\b|one[- ]?time|"
                       "verification code|c[oó]digo|2fa|\\bcvv\\b|\\bcvc\\b|card number|n[uú]mero de tarjeta|"
                       "\\btarjeta\\b|\\biban\\b|\\bssn\\b|secret|token|api[ _\\-]?key"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isExcludedApplication(const WritingContextPolicy &policy, const std::optional<QString> &applicationId,
                           const std::optional<QString> &program)
{
    for (const QString &excluded : policy.excludedApplicationIds) {
        for (const auto *name : {&applicationId, &program}) {
            if (*name && !(*name)->isEmpty() && excluded.compare(**name, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

Decision evaluate(const WritingContextPolicy &policy, const std::optional<QString> &applicationId,
                  const std::optional<QUrl> &pageURL, const FocusedField *field, bool secureInputEnabled,
                  const std::optional<QString> &program)
{
    if (!policy.readsNearbyText)
        return Decision::TurnedOff;
    if (ApplicationTables::isPasswordManager(applicationId, program)
        || isExcludedApplication(policy, applicationId, program))
        return Decision::ExcludedApp;
    if (pageURL) {
        const QString host = pageURL->host().toLower();
        if (!host.isEmpty() && isSignInHost(host))
            return Decision::SignInPage;
    }
    if (field && field->subrole == AXRole::SecureTextField)
        return Decision::SecureField;
    if (secureInputEnabled)
        return Decision::SecureInput;
    if (field) {
        for (const auto *label : {&field->placeholder, &field->fieldDescription, &field->identifier,
                                  &field->domIdentifier}) {
            if (*label && !(*label)->isEmpty() && fieldLabelPattern().match(**label).hasMatch())
                return Decision::PasswordLike;
        }
    }
    return Decision::Allowed;
}

} // namespace qh::ContextPrivacyGate
