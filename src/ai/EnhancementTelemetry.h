#pragma once

#include "ai/contracts/EnhancementTypes.h"
#include "vocabulary/dictionary/EnhancementVocabulary.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

struct EnhancementResponseMetadata;
struct EnhancementTransportMetrics;

// What one successful enhancement run reports: model, tier, cache, tokens, worker, timings, sizes
// and vocabulary. Field order is the serialised order.
struct EnhancementTelemetrySnapshot {
    QUuid operationId;
    QString model;
    QString reasoningEffort;
    QString promptPolicyVersion;
    QString finishReason;
    EnhancementServiceTier requestedServiceTier = EnhancementServiceTier::Default;
    std::optional<EnhancementServiceTier> servedServiceTier;
    EnhancementPromptCacheStatus cacheStatus = EnhancementPromptCacheStatus::Missing;
    std::optional<qint64> inputTokens;
    std::optional<qint64> cachedInputTokens;
    std::optional<qint64> cacheWriteTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> reasoningTokens;
    std::optional<qint64> totalTokens;
    QString workerVersion;
    QString workerCommit;
    QString workerDeployedAt;
    std::optional<QString> responseId;
    int httpStatus = 200;
    double appToProxyTotalMs = 0;
    std::optional<double> providerTtftMs;
    std::optional<double> providerTtltMs;
    std::optional<double> workerTotalMs;
    qint64 retryCount = 0;
    int transcriptChars = 0;
    qint64 requestBytes = 0;
    qint64 responseBytes = 0;
    int vocabularyTermsIncluded = 0;
    int vocabularyTermsTotal = 0;
    bool vocabularyWasTruncated = false;

    bool operator==(const EnhancementTelemetrySnapshot &) const = default;

    // Built from the accepted answer's metadata and transport figures and the run's inputs.
    static EnhancementTelemetrySnapshot make(const QUuid &operationId, const EnhancementResponseMetadata &metadata,
                                             const EnhancementTransportMetrics &transport, const QString &transcript,
                                             const std::optional<vocabulary::EnhancementVocabulary> &vocabulary);

    // Compact JSON; absent optionals are left out.
    QByteArray toJson() const;
    // Fails on a missing required key, a wrong type or an unknown enumeration string.
    static std::optional<EnhancementTelemetrySnapshot> fromJson(const QByteArray &json);
};

} // namespace qh
