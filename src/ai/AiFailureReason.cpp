/*
 * Turns a failure code into one translated sentence through a chain of tests in which the first
 * match wins, so their order matters. Codes for an AI that cannot be reached give way to the
 * caller's aiUnavailable text when there is one. An "http_" code is mapped to a named code and
 * sent through the same function again. A code that matches nothing gives an empty string, for
 * which the caller needs words of its own.
 */
#include "ai/AiFailureReason.h"

#include "ai/AiAvailability.h"

#include <QCoreApplication>

namespace qh {

namespace {

// The lookup happens at run time under one fixed context; without a translation the English text
// itself comes back.
QString failureText(const char *text)
{
    return QCoreApplication::translate("AiFailureReason", text);
}

bool isOneOf(const QString &code, std::initializer_list<const char *> codes)
{
    for (const char *one : codes) {
        if (code == QLatin1String(one))
            return true;
    }
    return false;
}

} // namespace

QString aiFailureReason(const QString &code, const QString &aiUnavailable)
{
    // The AI could not be reached or used at all: why it cannot says more than the code.
    const bool unreached = isOneOf(code, {"unavailable", "ask_unavailable", "scratchpad_unavailable", "ask_disabled",
                                          "network", "provider_unavailable", "service_unavailable", "meetings_unavailable"});
    // Comes before the tests of single codes: "network" gives the caller's reason when there is
    // one, and its own sentence further down when there is none.
    if ((unreached || code == QLatin1String("untrusted_certificate")) && !aiUnavailable.isEmpty())
        return aiUnavailable;
    if (code == QLatin1String("untrusted_certificate"))
        return AiAvailability::reasonFor(AiAvailability::State::untrustedCertificate);
    if (code == QLatin1String("provider_unauthorized"))
        return failureText("The AI server refused its key. Set the key again in Settings › AI Enhancement.");
    if (isOneOf(code, {"token_expired", "invalid_token", "request_unauthorized"}))
        return failureText("The AI service refused the sign-in. Sign in again in Settings › AI Enhancement.");
    if (isOneOf(code, {"invalid_provider_output", "invalid_response", "provider_incomplete"}))
        return failureText("The AI’s answer couldn’t be used.");
    if (code == QLatin1String("deadline_exceeded"))
        return failureText("The AI took too long to answer.");
    if (isOneOf(code, {"provider_rate_limited", "rate_limited", "quota_exceeded", "provider_overloaded"}))
        return failureText("The AI service is busy.");
    // Has to stay above the test of `unreached`, which is true for "network" too and would give
    // the general sentence instead.
    if (code == QLatin1String("network"))
        return failureText("The AI service couldn’t be reached.");
    // The service this application runs ended while it answered: no connection was at fault.
    if (code == QLatin1String("ai_service_stopped"))
        return failureText("The AI service stopped while it was answering.");
    if (code == QLatin1String("ai_service_stopped_again"))
        return failureText("The AI service stopped twice while answering this, so it isn’t tried again.");
    if (unreached)
        return failureText("The AI service isn’t available right now.");
    if (code == QLatin1String("context_too_small"))
        return failureText("The AI model’s context window is too small for this. A model with a larger window can do it.");
    if (code == QLatin1String("request_too_large"))
        return failureText("This is too much to send to the AI at once.");
    if (code == QLatin1String("provider_refused"))
        return failureText("The AI declined this.");
    // A refusal without a code of its own: its status says what kind.
    if (code.startsWith(QLatin1String("http_"))) {
        bool isNumber = false;
        // "http_503" gives 503; "http_" or "http_abc" is no number and ends without a sentence.
        const int status = code.mid(5).toInt(&isNumber);
        if (!isNumber)
            return QString();
        if (status == 401 || status == 403)
            return aiFailureReason(QStringLiteral("invalid_token"));
        if (status == 408 || status == 504)
            return aiFailureReason(QStringLiteral("deadline_exceeded"));
        if (status == 429)
            return aiFailureReason(QStringLiteral("rate_limited"));
        // The one mapping that passes aiUnavailable on, since "unavailable" is the only code used
        // here that the reason can replace.
        if (status == 503)
            return aiFailureReason(QStringLiteral("unavailable"), aiUnavailable);
        // 502 becomes "internal" and 404 "invalid_request". None of the codes mapped to starts
        // with "http_", so the function calls itself once at most.
        return status >= 500 ? aiFailureReason(QStringLiteral("internal")) : aiFailureReason(QStringLiteral("invalid_request"));
    }
    // The service did not take the request as sent: another version of it, or a fault of ours.
    if (isOneOf(code, {"invalid_request", "unsupported_contract", "bad_request", "length_required", "not_found",
                       "method_not_allowed"}))
        return failureText("The AI service didn’t take the request.");
    if (code == QLatin1String("internal"))
        return failureText("The AI service ran into a problem.");
    return QString();
}

} // namespace qh
