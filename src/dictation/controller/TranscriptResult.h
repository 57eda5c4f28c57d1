#pragma once

#include "core/Result.h"
#include "core/StoredJsonFwd.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

// Which text of a dictation was delivered. Raw values are the stored JSON strings.
enum class TranscriptFinalizationRoute { Enhanced, LocalCleanFallback, LocalOnly };
QString toRawValue(TranscriptFinalizationRoute route);
std::optional<TranscriptFinalizationRoute> finalizationRouteFromRaw(const QString &raw);

// Why enhancement failed. The raw value is the case name, spelled unlike the route's values.
enum class TranscriptDegradedReason { Timeout, Network, InvalidResponse, ProviderError };
QString toRawValue(TranscriptDegradedReason reason);
std::optional<TranscriptDegradedReason> degradedReasonFromRaw(const QString &raw);

// The record of one finished dictation, stored as an element of the transcript history. A
// plain value; the JSON form is a file format and must keep reading entries of earlier versions.
struct TranscriptResult {
    QUuid id;
    QString rawText;
    std::optional<QString> enhancedText;
    std::optional<QString> localCleanText;
    bool enhancementFailed = false;
    std::optional<TranscriptDegradedReason> degradedReason;
    std::optional<double> enhancementDuration;
    QString modelDisplayName;
    std::optional<TranscriptFinalizationRoute> finalizationRoute;
    std::optional<QString> enhancementModelID;
    std::optional<QString> enhancementPromptProfile;
    QDateTime capturedAt;
    double audioDuration = 0;
    double transcriptionDuration = 0;
    bool dismissed = false;
    bool pinned = false;
    std::optional<QDateTime> recoveredAt;

    // The text this result stands for: enhanced, else local clean, else raw. An empty present
    // value counts; only an absent one passes on.
    QString deliveredText() const;

    bool operator==(const TranscriptResult &other) const;

    json::Json toJson() const;
    // Fails with code "transcript_decode" and the key in the detail.
    static Result<TranscriptResult> fromJson(const json::Json &object);
};

} // namespace qh
