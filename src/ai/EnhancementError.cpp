#include "ai/EnhancementError.h"

#include "core/Logging.h"

#include <QCoreApplication>

namespace qh {

namespace {
// An error body may echo user text back; the log gets at most this much of it, and only privately.
constexpr qsizetype loggedBodyLength = 256;

QString tr(const char *text)
{
    return QCoreApplication::translate("EnhancementError", text);
}
} // namespace

EnhancementError EnhancementError::requestTooLarge(qint64 size, qint64 budget)
{
    EnhancementError e(Kind::RequestTooLarge);
    e.m_size = size;
    e.m_budget = budget;
    return e;
}

EnhancementError EnhancementError::httpError(int status, const QString &body)
{
    EnhancementError e(Kind::HttpError);
    e.m_status = status;
    e.m_body = body;
    return e;
}

EnhancementError EnhancementError::networkError(NetworkFailure failure)
{
    EnhancementError e(Kind::NetworkError);
    e.m_network = std::move(failure);
    return e;
}

EnhancementError EnhancementError::proxyNotConfigured() { return EnhancementError(Kind::ProxyNotConfigured); }
EnhancementError EnhancementError::invalidResponse() { return EnhancementError(Kind::InvalidResponse); }
EnhancementError EnhancementError::emptyResponse() { return EnhancementError(Kind::EmptyResponse); }

QString EnhancementError::errorDescription() const
{
    switch (m_kind) {
    case Kind::RequestTooLarge:
        return QStringLiteral("Enhancement request body exceeded the safe size budget (%1 > %2 bytes).")
            .arg(m_size)
            .arg(m_budget);
    case Kind::HttpError: {
        QString body = m_body.left(loggedBodyLength);
        if (m_body.size() > loggedBodyLength)
            body += QStringLiteral("…");
        return QStringLiteral("API error (%1): ").arg(m_status) + privateValue(body);
    }
    case Kind::NetworkError:
        return QStringLiteral("Network error: ") + m_network.description;
    case Kind::ProxyNotConfigured:
        return QStringLiteral("Enhancement proxy is not configured.");
    case Kind::InvalidResponse:
        return QStringLiteral("Invalid response from AI provider.");
    case Kind::EmptyResponse:
        return QStringLiteral("AI provider returned an empty response.");
    }
    return {};
}

QString EnhancementError::userMessage() const
{
    switch (m_kind) {
    case Kind::RequestTooLarge:
        return tr("AI Enhancement was skipped because the transcript was too large. The raw transcript was preserved.");
    case Kind::HttpError:
        if (m_status == 429)
            return tr("AI Enhancement is temporarily busy. Please wait a moment and try again.");
        if (m_status >= 500 && m_status <= 599)
            return tr("The AI Enhancement service is temporarily unavailable. Try again later.");
        return tr("AI Enhancement encountered an error. Try again.");
    case Kind::NetworkError:
        if (m_network.kind == NetworkFailure::Kind::TimedOut)
            return tr("AI Enhancement took too long and was skipped. The raw transcript was preserved.");
        if (m_network.kind == NetworkFailure::Kind::ServiceStopped)
            return tr("AI Enhancement was skipped: the AI service stopped while it worked on the text. The raw transcript was preserved.");
        if (m_network.kind == NetworkFailure::Kind::UntrustedCertificate)
            return tr("AI Enhancement was skipped: the AI service’s certificate isn’t trusted. See Settings › AI "
                      "Enhancement.");
        return tr("Couldn’t connect to the AI Enhancement service. Check your internet connection.");
    case Kind::ProxyNotConfigured:
        return tr("AI Enhancement is not available.");
    case Kind::InvalidResponse:
        return tr("AI Enhancement received an unexpected response. Try again.");
    case Kind::EmptyResponse:
        return tr("AI Enhancement returned no result. Try again.");
    }
    return {};
}

QString EnhancementError::code() const
{
    switch (m_kind) {
    case Kind::RequestTooLarge: return QStringLiteral("enhancement_request_too_large");
    case Kind::HttpError: return QStringLiteral("enhancement_http_error");
    case Kind::NetworkError: return QStringLiteral("enhancement_network_error");
    case Kind::ProxyNotConfigured: return QStringLiteral("enhancement_proxy_not_configured");
    case Kind::InvalidResponse: return QStringLiteral("enhancement_invalid_response");
    case Kind::EmptyResponse: return QStringLiteral("enhancement_empty_response");
    }
    return {};
}

Error EnhancementError::toError() const
{
    return Error{code(), userMessage(), errorDescription()};
}

} // namespace qh
