#include "dictation/controller/TranscriptResult.h"
#include "core/StoredJson.h"

namespace qh {

namespace {

Error decodeError(const char *key)
{
    return Error{QStringLiteral("transcript_decode"), QStringLiteral("A history entry could not be read."),
                 QStringLiteral("key=%1").arg(QLatin1String(key))};
}

bool isNullOrMissing(const json::Json &object, const char *key)
{
    auto it = object.find(key);
    return it == object.end() || it->is_null();
}

bool sameDate(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || a->toMSecsSinceEpoch() == b->toMSecsSinceEpoch();
}

} // namespace

QString toRawValue(TranscriptFinalizationRoute route)
{
    switch (route) {
    case TranscriptFinalizationRoute::Enhanced: return QStringLiteral("enhanced");
    case TranscriptFinalizationRoute::LocalCleanFallback: return QStringLiteral("local_clean_fallback");
    case TranscriptFinalizationRoute::LocalOnly: return QStringLiteral("local_only");
    }
    return {};
}

std::optional<TranscriptFinalizationRoute> finalizationRouteFromRaw(const QString &raw)
{
    for (auto route : {TranscriptFinalizationRoute::Enhanced, TranscriptFinalizationRoute::LocalCleanFallback,
                       TranscriptFinalizationRoute::LocalOnly}) {
        if (toRawValue(route) == raw)
            return route;
    }
    return std::nullopt;
}

QString toRawValue(TranscriptDegradedReason reason)
{
    switch (reason) {
    case TranscriptDegradedReason::Timeout: return QStringLiteral("timeout");
    case TranscriptDegradedReason::Network: return QStringLiteral("network");
    case TranscriptDegradedReason::InvalidResponse: return QStringLiteral("invalidResponse");
    case TranscriptDegradedReason::ProviderError: return QStringLiteral("providerError");
    }
    return {};
}

std::optional<TranscriptDegradedReason> degradedReasonFromRaw(const QString &raw)
{
    for (auto reason : {TranscriptDegradedReason::Timeout, TranscriptDegradedReason::Network,
                        TranscriptDegradedReason::InvalidResponse, TranscriptDegradedReason::ProviderError}) {
        if (toRawValue(reason) == raw)
            return reason;
    }
    return std::nullopt;
}

QString TranscriptResult::deliveredText() const
{
    if (enhancedText)
        return *enhancedText;
    if (localCleanText)
        return *localCleanText;
    return rawText;
}

bool TranscriptResult::operator==(const TranscriptResult &o) const
{
    return id == o.id && rawText == o.rawText && enhancedText == o.enhancedText && localCleanText == o.localCleanText
        && enhancementFailed == o.enhancementFailed && degradedReason == o.degradedReason
        && enhancementDuration == o.enhancementDuration && modelDisplayName == o.modelDisplayName
        && finalizationRoute == o.finalizationRoute && enhancementModelID == o.enhancementModelID
        && enhancementPromptProfile == o.enhancementPromptProfile
        && capturedAt.toMSecsSinceEpoch() == o.capturedAt.toMSecsSinceEpoch() && audioDuration == o.audioDuration
        && transcriptionDuration == o.transcriptionDuration && dismissed == o.dismissed && pinned == o.pinned
        && sameDate(recoveredAt, o.recoveredAt);
}

json::Json TranscriptResult::toJson() const
{
    json::Json o = json::Json::object();
    o["id"] = json::fromUuid(id);
    o["rawText"] = json::fromString(rawText);
    json::setOptional(o, "enhancedText", enhancedText, json::fromString);
    json::setOptional(o, "localCleanText", localCleanText, json::fromString);
    o["enhancementFailed"] = enhancementFailed;
    json::setOptional(o, "degradedReason", degradedReason,
                      [](TranscriptDegradedReason r) { return json::fromString(toRawValue(r)); });
    json::setOptional(o, "enhancementDuration", enhancementDuration, [](double d) { return json::Json(d); });
    o["modelDisplayName"] = json::fromString(modelDisplayName);
    json::setOptional(o, "finalizationRoute", finalizationRoute,
                      [](TranscriptFinalizationRoute r) { return json::fromString(toRawValue(r)); });
    json::setOptional(o, "enhancementModelID", enhancementModelID, json::fromString);
    json::setOptional(o, "enhancementPromptProfile", enhancementPromptProfile, json::fromString);
    o["capturedAt"] = json::fromDate(capturedAt);
    o["audioDuration"] = audioDuration;
    o["transcriptionDuration"] = transcriptionDuration;
    o["dismissed"] = dismissed;
    o["pinned"] = pinned;
    json::setOptional(o, "recoveredAt", recoveredAt, json::fromDate);
    return o;
}

Result<TranscriptResult> TranscriptResult::fromJson(const json::Json &o)
{
    if (!o.is_object())
        return decodeError("id");
    TranscriptResult r;

    auto id = json::uuid(o, "id");
    if (!id)
        return decodeError("id");
    r.id = *id;

    auto raw = json::string(o, "rawText");
    if (!raw)
        return decodeError("rawText");
    r.rawText = *raw;

    // Optional keys: missing or null is absent, any other type is an error.
    auto optionalString = [&](const char *key, std::optional<QString> &out) -> bool {
        if (isNullOrMissing(o, key))
            return true;
        out = json::string(o, key);
        return out.has_value();
    };
    auto optionalNumber = [&](const char *key, std::optional<double> &out) -> bool {
        if (isNullOrMissing(o, key))
            return true;
        out = json::number(o, key);
        return out.has_value();
    };
    auto optionalDate = [&](const char *key, std::optional<QDateTime> &out) -> bool {
        if (isNullOrMissing(o, key))
            return true;
        out = json::date(o, key);
        return out.has_value();
    };

    if (!optionalString("enhancedText", r.enhancedText))
        return decodeError("enhancedText");
    if (!optionalString("localCleanText", r.localCleanText))
        return decodeError("localCleanText");

    auto failed = json::boolean(o, "enhancementFailed");
    if (!failed)
        return decodeError("enhancementFailed");
    r.enhancementFailed = *failed;

    std::optional<QString> reason;
    if (!optionalString("degradedReason", reason))
        return decodeError("degradedReason");
    if (reason) {
        r.degradedReason = degradedReasonFromRaw(*reason);
        if (!r.degradedReason)
            return decodeError("degradedReason");
    }
    if (!optionalNumber("enhancementDuration", r.enhancementDuration))
        return decodeError("enhancementDuration");

    auto model = json::string(o, "modelDisplayName");
    if (!model)
        return decodeError("modelDisplayName");
    r.modelDisplayName = *model;

    std::optional<QString> route;
    if (!optionalString("finalizationRoute", route))
        return decodeError("finalizationRoute");
    if (route) {
        r.finalizationRoute = finalizationRouteFromRaw(*route);
        if (!r.finalizationRoute)
            return decodeError("finalizationRoute");
    }
    if (!optionalString("enhancementModelID", r.enhancementModelID))
        return decodeError("enhancementModelID");
    if (!optionalString("enhancementPromptProfile", r.enhancementPromptProfile))
        return decodeError("enhancementPromptProfile");

    auto captured = json::date(o, "capturedAt");
    if (!captured)
        return decodeError("capturedAt");
    r.capturedAt = *captured;
    auto audio = json::number(o, "audioDuration");
    if (!audio)
        return decodeError("audioDuration");
    r.audioDuration = *audio;
    auto transcription = json::number(o, "transcriptionDuration");
    if (!transcription)
        return decodeError("transcriptionDuration");
    r.transcriptionDuration = *transcription;

    if (!isNullOrMissing(o, "dismissed")) {
        auto v = json::boolean(o, "dismissed");
        if (!v)
            return decodeError("dismissed");
        r.dismissed = *v;
    }
    if (!isNullOrMissing(o, "pinned")) {
        auto v = json::boolean(o, "pinned");
        if (!v)
            return decodeError("pinned");
        r.pinned = *v;
    }
    if (!optionalDate("recoveredAt", r.recoveredAt))
        return decodeError("recoveredAt");
    return r;
}

} // namespace qh
