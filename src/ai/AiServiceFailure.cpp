/*
 * Sorts HTTP answers from the AI service and turns a refusal into a failure with a code, a retry
 * hint and a delay.
 */
#include "ai/AiServiceFailure.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace qh {

bool AiServiceFailure::isRetryableStatus(int status)
{
    switch (status) {
    case 408: case 429: case 500: case 502: case 503: case 504:
        return true;
    default:
        return false;
    }
}

bool AiServiceFailure::isEventStream(int status, const QString &contentType)
{
    return status == 200 && contentType.startsWith(QLatin1String("text/event-stream"));
}

AiServiceFailure AiServiceFailure::fromResponse(int status, const QByteArray &body, const QByteArray &retryAfterHeader)
{
    AiServiceFailure failure;
    failure.code = QStringLiteral("http_%1").arg(status);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Absent or mistyped levels yield empty values, so a 503 with an HTML body keeps "http_503".
    const QJsonValue code = document.object().value(QLatin1String("error")).toObject().value(QLatin1String("code"));
    if (code.isString())
        failure.code = code.toString();
    failure.retryable = isRetryableStatus(status);
    bool ok = false;
    // Only the form in seconds is taken: "120" gives 120, while a date doesn't parse and leaves
    // retryAfter untouched.
    const double seconds = retryAfterHeader.trimmed().toDouble(&ok);
    if (ok && std::isfinite(seconds))
        failure.retryAfter = seconds;
    failure.httpStatus = status;
    return failure;
}

} // namespace qh
