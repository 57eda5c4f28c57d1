#pragma once

#include "ai/contracts/EnhancementTypes.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <variant>

// The request body, the answer and the response headers of the enhancement exchange.
namespace qh {

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// The value of the first header named `name` (compared without regard to case), or none.
std::optional<QByteArray> headerValue(const HttpHeaderList &headers, QByteArrayView name);

struct EnhancementResponseMetadata {
    QString model;
    QString reasoningEffort;
    QString promptPolicyVersion;
    QString finishReason;
    std::optional<QString> responseId;
    EnhancementServiceTier requestedServiceTier = EnhancementServiceTier::Default;
    std::optional<EnhancementServiceTier> servedServiceTier;
    EnhancementPromptCacheStatus cacheStatus = EnhancementPromptCacheStatus::Missing;
    std::optional<qint64> inputTokens;
    std::optional<qint64> cachedInputTokens;
    std::optional<qint64> cacheWriteTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> reasoningTokens;
    std::optional<qint64> totalTokens;
    std::optional<double> providerTtftMs;
    std::optional<double> providerTtltMs;
    std::optional<double> workerTotalMs;
    qint64 retryCount = 0;

    bool operator==(const EnhancementResponseMetadata &) const = default;
};

struct EnhancementResponse {
    QString text;
    EnhancementResponseMetadata metadata;
};

// Strict decoding of a 200 answer. On failure the text says what was wrong (for the log).
std::variant<EnhancementResponse, QString> decodeEnhancementResponse(const QByteArray &body);

// A request body as it travels: "requestVersion" "v4"…"v6", the style in its request form
// ("very_casual"), "destination" from "v5", "termHints" only in "v6".
struct EnhancementRequestBody {
    QString requestVersion;
    QString operationID; // upper-case UUID
    QString transcript;
    QString safetyIdentifier;
    QString style;
    QStringList languageHints;
    QStringList vocabulary;
    std::optional<EnhancementDestination> destination;
    QList<EnhancementTermHint> termHints;

    // Compact JSON, members in the order above; lone surrogates go out as U+FFFD.
    QByteArray toJson() const;
    // Strict: on failure the text says what was wrong.
    static std::variant<EnhancementRequestBody, QString> fromJson(const QByteArray &body);
    bool operator==(const EnhancementRequestBody &) const = default;
};

// The body of a 200 answer, which decodeEnhancementResponse() reads back.
QByteArray encodeEnhancementResponse(const EnhancementResponse &response);

// One request body, compact JSON. Non-empty `termHints` make it "v6" with "termHints";
// otherwise the version comes from the snapshot's contract, at most "v5".
QByteArray encodeEnhancementBody(const EnhancementRequestSnapshot &snapshot,
                                 const std::optional<EnhancementDestination> &destination,
                                 const QList<EnhancementTermHint> &termHints);

// The error text of a non-200 answer: its UTF-8 text, or "Unknown error" for invalid UTF-8.
QString errorBodyText(const QByteArray &body);

// "error"."code" of an error body; none for no body, non-JSON, another shape or a non-string code.
std::optional<QString> errorCodeInBody(const std::optional<QString> &errorBody);

// Identity of the service worker that answered; each field "missing" when its header is absent.
struct WorkerIdentity {
    QString version = QStringLiteral("missing");
    QString commit = QStringLiteral("missing");
    QString deployedAt = QStringLiteral("missing");

    static WorkerIdentity fromHeaders(const HttpHeaderList &headers);
    bool operator==(const WorkerIdentity &) const = default;
};

// "X-Quill-Token: refresh" (the value exactly, lower case).
bool tokenRefreshRequested(const HttpHeaderList &headers);

// The edge-location code at the end of a "CF-RAY" value: 3 or 4 ASCII capitals after the last "-".
std::optional<QString> edgeColoFromRay(const std::optional<QByteArray> &ray);
// "local-XYZ" / "remote-XYZ" from a "cf-placement" value, else none.
std::optional<QString> workerPlacementFrom(const std::optional<QByteArray> &placement);

} // namespace qh
