/*
 * Turns the figures of one successful enhancement run into a flat snapshot, writes that snapshot
 * as compact JSON and reads it back. Writer and reader share nothing but the key names and
 * enumeration strings, so a key changed in one must change in the other. Absent optionals are
 * omitted on writing and come back empty. Reading is all or nothing: typed reads record failures
 * in one shared flag, checked at the end, while bad identifiers and unknown enumeration strings
 * stop it at once.
 */
#include "ai/EnhancementTelemetry.h"

#include "ai/EnhancementMetrics.h"
#include "ai/contracts/EnhancementWireFormat.h"
#include "core/StoredJson.h"

#include <nlohmann/json.hpp>

namespace qh {

namespace {

using Json = nlohmann::ordered_json;

// Leaves the key out when the optional is empty instead of writing null. The converter is needed
// because the JSON library can't store a QString or a project enumeration as it is.
template<typename T, typename Fn>
void putOptional(Json &object, const char *key, const std::optional<T> &value, Fn convert)
{
    // Tests presence, not the number: a token count of 0 is still written as 0, so "none used"
    // stays distinct from "not reported".
    if (value)
        object[key] = convert(*value);
}

auto identity = [](auto v) { return v; };
// Produces UTF-8, the encoding the JSON library expects in its strings.
auto text = [](const QString &s) { return s.toStdString(); };

// Typed reads for decoding; `ok` turns false on a missing required key or a wrong type.
struct Reader {
    // A reference, so the parsed document must outlive the reader.
    const nlohmann::json &o;
    // Only ever goes from true to false: a later good read can't hide an earlier failure, so one
    // check after the last read covers them all.
    bool ok = true;

    // Treats an explicit null like a missing key, so a null passes for an optional field and fails
    // a required one.
    const nlohmann::json *member(const char *key) const
    {
        auto it = o.find(key);
        return it == o.end() || it->is_null() ? nullptr : &*it;
    }
    // An empty result alone doesn't tell absence from error; `ok` does. A wrong type fails even
    // when the field is optional: a responseID of 5 rejects the snapshot, while a missing one is
    // accepted.
    std::optional<QString> string(const char *key, bool required)
    {
        const auto *v = member(key);
        if (!v) {
            ok = ok && !required;
            return std::nullopt;
        }
        if (!v->is_string()) {
            ok = false;
            return std::nullopt;
        }
        return QString::fromStdString(v->get<std::string>());
    }
    std::optional<qint64> integer(const char *key, bool required)
    {
        const auto *v = member(key);
        if (!v) {
            ok = ok && !required;
            return std::nullopt;
        }
        // Goes by how the number was written: 3 passes, but 3.0 is parsed as floating point and
        // fails.
        if (!v->is_number_integer()) {
            ok = false;
            return std::nullopt;
        }
        return v->get<qint64>();
    }
    // Accepts whole numbers too, so a timing written as 12 reads as 12.0.
    std::optional<double> number(const char *key, bool required)
    {
        const auto *v = member(key);
        if (!v) {
            ok = ok && !required;
            return std::nullopt;
        }
        if (!v->is_number()) {
            ok = false;
            return std::nullopt;
        }
        return v->get<double>();
    }
    // Has no optional form: a missing key fails like a wrong type, and 0 or 1 doesn't count as a
    // boolean.
    std::optional<bool> boolean(const char *key)
    {
        const auto *v = member(key);
        if (!v || !v->is_boolean()) {
            ok = false;
            return std::nullopt;
        }
        return v->get<bool>();
    }
};

} // namespace

// Model, token and provider figures come from the response metadata; worker build details, byte
// sizes and the app-side total come from the transport. Of the transcript only its length is kept,
// not the text.
EnhancementTelemetrySnapshot EnhancementTelemetrySnapshot::make(const QUuid &operationId,
                                                                const EnhancementResponseMetadata &m,
                                                                const EnhancementTransportMetrics &t,
                                                                const QString &transcript,
                                                                const std::optional<vocabulary::EnhancementVocabulary> &vocabulary)
{
    EnhancementTelemetrySnapshot s;
    s.operationId = operationId;
    s.model = m.model;
    s.reasoningEffort = m.reasoningEffort;
    s.promptPolicyVersion = m.promptPolicyVersion;
    s.finishReason = m.finishReason;
    s.requestedServiceTier = m.requestedServiceTier;
    s.servedServiceTier = m.servedServiceTier;
    s.cacheStatus = m.cacheStatus;
    s.inputTokens = m.inputTokens;
    s.cachedInputTokens = m.cachedInputTokens;
    s.cacheWriteTokens = m.cacheWriteTokens;
    s.outputTokens = m.outputTokens;
    s.reasoningTokens = m.reasoningTokens;
    s.totalTokens = m.totalTokens;
    s.workerVersion = t.workerVersion;
    s.workerCommit = t.workerCommit;
    s.workerDeployedAt = t.workerDeployedAt;
    s.responseId = m.responseId;
    // Fixed, since a snapshot is made only for an accepted answer; neither argument is asked for a
    // status.
    s.httpStatus = 200;
    s.appToProxyTotalMs = t.appToProxyTotalMs;
    s.providerTtftMs = m.providerTtftMs;
    s.providerTtltMs = m.providerTtltMs;
    s.workerTotalMs = m.workerTotalMs;
    s.retryCount = m.retryCount;
    s.transcriptChars = userPerceivedLength(transcript);
    s.requestBytes = t.requestBytes;
    s.responseBytes = t.responseBytes;
    // Without a vocabulary the counts stay 0 and the truncated flag false, the struct's defaults.
    if (vocabulary) {
        s.vocabularyTermsIncluded = int(vocabulary->includedTerms);
        s.vocabularyTermsTotal = int(vocabulary->totalTerms);
        s.vocabularyWasTruncated = vocabulary->wasTruncated();
    }
    return s;
}

QByteArray EnhancementTelemetrySnapshot::toJson() const
{
    // The ordered JSON type keeps insertion order, so the order of the statements below is the
    // serialised order and has to follow the struct's fields.
    Json o = Json::object();
    // Upper case, hyphenated and without braces: 36 characters, the form that reading accepts.
    o["operationID"] = operationId.toString(QUuid::WithoutBraces).toUpper().toStdString();
    o["model"] = text(model);
    o["reasoningEffort"] = text(reasoningEffort);
    o["promptPolicyVersion"] = text(promptPolicyVersion);
    o["finishReason"] = text(finishReason);
    o["requestedServiceTier"] = text(serviceTierRawValue(requestedServiceTier));
    putOptional(o, "servedServiceTier", servedServiceTier, [](auto t) { return serviceTierRawValue(t).toStdString(); });
    o["cacheStatus"] = text(cacheStatusRawValue(cacheStatus));
    putOptional(o, "inputTokens", inputTokens, identity);
    putOptional(o, "cachedInputTokens", cachedInputTokens, identity);
    putOptional(o, "cacheWriteTokens", cacheWriteTokens, identity);
    putOptional(o, "outputTokens", outputTokens, identity);
    putOptional(o, "reasoningTokens", reasoningTokens, identity);
    putOptional(o, "totalTokens", totalTokens, identity);
    o["workerVersion"] = text(workerVersion);
    o["workerCommit"] = text(workerCommit);
    o["workerDeployedAt"] = text(workerDeployedAt);
    putOptional(o, "responseID", responseId, text);
    o["httpStatus"] = httpStatus;
    o["appToProxyTotalMs"] = appToProxyTotalMs;
    putOptional(o, "providerTTFTMs", providerTtftMs, identity);
    putOptional(o, "providerTTLTMs", providerTtltMs, identity);
    putOptional(o, "workerTotalMs", workerTotalMs, identity);
    o["retryCount"] = retryCount;
    o["transcriptChars"] = transcriptChars;
    o["requestBytes"] = requestBytes;
    o["responseBytes"] = responseBytes;
    o["vocabularyTermsIncluded"] = vocabularyTermsIncluded;
    o["vocabularyTermsTotal"] = vocabularyTermsTotal;
    o["vocabularyWasTruncated"] = vocabularyWasTruncated;
    // An indent of -1 gives a single line. The replace handler substitutes invalid UTF-8, where
    // the library's default would throw.
    return QByteArray::fromStdString(o.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Keys it doesn't know are ignored.
std::optional<EnhancementTelemetrySnapshot> EnhancementTelemetrySnapshot::fromJson(const QByteArray &json)
{
    // With exceptions turned off, malformed or empty input yields a discarded value, which the
    // next check turns into an empty result.
    const nlohmann::json root = nlohmann::json::parse(json.cbegin(), json.cend(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    Reader r{root};
    EnhancementTelemetrySnapshot s;
    const auto id = r.string("operationID", true);
    // A missing identifier doesn't return here; it clears the reader's flag, and the final check
    // rejects the snapshot.
    if (id) {
        // The 36-character hyphenated form only (the nil identifier too): QUuid::fromString also
        // takes braces and text after the digits.
        const std::optional<QUuid> operation = json::toUuid(json::Json(id->toStdString()));
        if (!operation)
            return std::nullopt;
        s.operationId = *operation;
    }
    s.model = r.string("model", true).value_or(QString());
    s.reasoningEffort = r.string("reasoningEffort", true).value_or(QString());
    s.promptPolicyVersion = r.string("promptPolicyVersion", true).value_or(QString());
    s.finishReason = r.string("finishReason", true).value_or(QString());
    // The reader checks only that this is a string, so an unknown tier name must be refused here.
    if (const auto tier = r.string("requestedServiceTier", true)) {
        const auto value = serviceTierFromRawValue(*tier);
        if (!value)
            return std::nullopt;
        s.requestedServiceTier = *value;
    }
    if (const auto tier = r.string("servedServiceTier", false)) {
        s.servedServiceTier = serviceTierFromRawValue(*tier);
        // Reached only when the key is present: an absent tier is fine, an unrecognised one is
        // not.
        if (!s.servedServiceTier)
            return std::nullopt;
    }
    if (const auto status = r.string("cacheStatus", true)) {
        const auto value = cacheStatusFromRawValue(*status);
        if (!value)
            return std::nullopt;
        s.cacheStatus = *value;
    }
    s.inputTokens = r.integer("inputTokens", false);
    s.cachedInputTokens = r.integer("cachedInputTokens", false);
    s.cacheWriteTokens = r.integer("cacheWriteTokens", false);
    s.outputTokens = r.integer("outputTokens", false);
    s.reasoningTokens = r.integer("reasoningTokens", false);
    s.totalTokens = r.integer("totalTokens", false);
    s.workerVersion = r.string("workerVersion", true).value_or(QString());
    s.workerCommit = r.string("workerCommit", true).value_or(QString());
    s.workerDeployedAt = r.string("workerDeployedAt", true).value_or(QString());
    s.responseId = r.string("responseID", false);
    s.httpStatus = int(r.integer("httpStatus", true).value_or(0));
    s.appToProxyTotalMs = r.number("appToProxyTotalMs", true).value_or(0);
    s.providerTtftMs = r.number("providerTTFTMs", false);
    s.providerTtltMs = r.number("providerTTLTMs", false);
    s.workerTotalMs = r.number("workerTotalMs", false);
    s.retryCount = r.integer("retryCount", true).value_or(0);
    s.transcriptChars = int(r.integer("transcriptChars", true).value_or(0));
    s.requestBytes = r.integer("requestBytes", true).value_or(0);
    s.responseBytes = r.integer("responseBytes", true).value_or(0);
    s.vocabularyTermsIncluded = int(r.integer("vocabularyTermsIncluded", true).value_or(0));
    s.vocabularyTermsTotal = int(r.integer("vocabularyTermsTotal", true).value_or(0));
    s.vocabularyWasTruncated = r.boolean("vocabularyWasTruncated").value_or(false);
    // The empty strings and zeros filled in above for failed required reads never reach the
    // caller, because the same failures cleared this flag. A new field must be read before this
    // point.
    if (!r.ok)
        return std::nullopt;
    return s;
}

} // namespace qh
