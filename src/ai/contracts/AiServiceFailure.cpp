#include "ai/contracts/AiServiceFailure.h"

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
    const QJsonValue code = document.object().value(QLatin1String("error")).toObject().value(QLatin1String("code"));
    if (code.isString())
        failure.code = code.toString();
    failure.retryable = isRetryableStatus(status);
    bool ok = false;
    const double seconds = retryAfterHeader.trimmed().toDouble(&ok);
    if (ok && std::isfinite(seconds))
        failure.retryAfter = seconds;
    failure.httpStatus = status;
    return failure;
}

AiServiceFailure AiServiceFailure::fromStreamError(const QByteArray &data, StreamErrorTypes types)
{
    const QJsonObject o = QJsonDocument::fromJson(data).object();
    const QJsonValue code = o.value(QLatin1String("code")), retryable = o.value(QLatin1String("retryable")),
                     after = o.value(QLatin1String("retryAfterMs"));
    const auto present = [](const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); };
    if (!code.isString())
        return invalidResponse();
    if (types == StreamErrorTypes::Strict
        && ((present(retryable) && !retryable.isBool()) || (present(after) && !after.isDouble())))
        return invalidResponse();
    AiServiceFailure failure;
    failure.code = code.toString();
    failure.retryable = retryable.isBool() ? retryable.toBool() : true;
    if (after.isDouble())
        failure.retryAfter = after.toDouble() / 1000.0;
    failure.httpStatus = 200;
    return failure;
}

QByteArray AiServiceFailure::streamErrorData() const
{
    QJsonObject o;
    o.insert(QLatin1String("code"), code);
    o.insert(QLatin1String("retryable"), retryable);
    if (retryAfter)
        o.insert(QLatin1String("retryAfterMs"), *retryAfter * 1000.0);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace qh
