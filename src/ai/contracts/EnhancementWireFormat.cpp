#include "ai/contracts/EnhancementWireFormat.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace qh {

using WireJson = nlohmann::ordered_json;

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

WireJson stringArray(const QStringList &list)
{
    WireJson array = WireJson::array();
    for (const QString &item : list)
        array.push_back(utf8(item));
    return array;
}

// Typed member reads for strict decoding. A `null` optional member counts as absent.
struct StrictReader {
    const nlohmann::json &object;
    QString error;

    const nlohmann::json *member(const char *key)
    {
        auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return nullptr;
        return &*it;
    }

    std::optional<QString> string(const char *key, bool required)
    {
        const nlohmann::json *value = member(key);
        if (!value) {
            if (required)
                fail(key, "missing");
            return std::nullopt;
        }
        if (!value->is_string()) {
            fail(key, "not a string");
            return std::nullopt;
        }
        return fromUtf8(value->get<std::string>());
    }

    std::optional<qint64> integer(const char *key, bool required)
    {
        const nlohmann::json *value = member(key);
        if (!value) {
            if (required)
                fail(key, "missing");
            return std::nullopt;
        }
        if (value->is_number_integer())
            return value->get<qint64>();
        fail(key, "not an integer");
        return std::nullopt;
    }

    std::optional<double> number(const char *key)
    {
        const nlohmann::json *value = member(key);
        if (!value)
            return std::nullopt;
        if (value->is_number())
            return value->get<double>();
        fail(key, "not a number");
        return std::nullopt;
    }

    // A required array of strings.
    QStringList strings(const char *key)
    {
        QStringList out;
        const nlohmann::json *value = member(key);
        if (!value || !value->is_array()) {
            fail(key, "missing or not an array");
            return out;
        }
        for (const nlohmann::json &item : *value) {
            if (!item.is_string()) {
                fail(key, "holds a non-string");
                return out;
            }
            out << fromUtf8(item.get<std::string>());
        }
        return out;
    }

    void fail(const char *key, const char *what)
    {
        if (error.isEmpty())
            error = QStringLiteral("key \"%1\" %2").arg(QLatin1String(key), QLatin1String(what));
    }
};

} // namespace

std::optional<QByteArray> headerValue(const HttpHeaderList &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::variant<EnhancementResponse, QString> decodeEnhancementResponse(const QByteArray &body)
{
    const nlohmann::json root = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (root.is_discarded())
        return QStringLiteral("body is not JSON");
    if (!root.is_object())
        return QStringLiteral("body is not a JSON object");

    StrictReader top{root, {}};
    EnhancementResponse response;
    response.text = top.string("text", true).value_or(QString());
    if (!top.error.isEmpty())
        return top.error;
    const nlohmann::json *metadataJson = top.member("metadata");
    if (!metadataJson || !metadataJson->is_object())
        return QStringLiteral("key \"metadata\" missing or not an object");

    StrictReader r{*metadataJson, {}};
    EnhancementResponseMetadata &m = response.metadata;
    m.model = r.string("model", true).value_or(QString());
    m.reasoningEffort = r.string("reasoningEffort", true).value_or(QString());
    m.promptPolicyVersion = r.string("promptPolicyVersion", true).value_or(QString());
    m.finishReason = r.string("finishReason", true).value_or(QString());
    m.responseId = r.string("responseId", false);
    if (const auto tier = r.string("requestedServiceTier", true)) {
        if (const auto value = serviceTierFromRawValue(*tier))
            m.requestedServiceTier = *value;
        else
            r.fail("requestedServiceTier", "is not a service tier");
    }
    if (const auto tier = r.string("servedServiceTier", false)) {
        m.servedServiceTier = serviceTierFromRawValue(*tier);
        if (!m.servedServiceTier)
            r.fail("servedServiceTier", "is not a service tier");
    }
    if (const auto status = r.string("cacheStatus", true)) {
        if (const auto value = cacheStatusFromRawValue(*status))
            m.cacheStatus = *value;
        else
            r.fail("cacheStatus", "is not a cache status");
    }
    m.inputTokens = r.integer("inputTokens", false);
    m.cachedInputTokens = r.integer("cachedInputTokens", false);
    m.cacheWriteTokens = r.integer("cacheWriteTokens", false);
    m.outputTokens = r.integer("outputTokens", false);
    m.reasoningTokens = r.integer("reasoningTokens", false);
    m.totalTokens = r.integer("totalTokens", false);
    m.providerTtftMs = r.number("providerTTFTMs");
    m.providerTtltMs = r.number("providerTTLTMs");
    m.workerTotalMs = r.number("workerTotalMs");
    m.retryCount = r.integer("retryCount", true).value_or(0);
    if (!r.error.isEmpty())
        return QStringLiteral("metadata: ") + r.error;
    return response;
}

QByteArray encodeEnhancementBody(const EnhancementRequestSnapshot &snapshot,
                                 const std::optional<EnhancementDestination> &destination,
                                 const QList<EnhancementTermHint> &termHints)
{
    QString version;
    if (!termHints.isEmpty()) {
        version = QStringLiteral("v6");
    } else {
        EnhancementContract contract = snapshot.contract;
        if (contract == EnhancementContract::V6 && snapshot.termHints.isEmpty())
            contract = EnhancementContract::V5;
        if (contract > EnhancementContract::V5)
            contract = EnhancementContract::V5;
        version = contractRawValue(contract);
    }

    EnhancementRequestBody body;
    body.requestVersion = version;
    body.operationID = snapshot.operationId.toString(QUuid::WithoutBraces).toUpper();
    body.transcript = snapshot.transcript;
    body.safetyIdentifier = snapshot.safetyIdentifier;
    body.style = writingStyleWireValue(snapshot.style);
    body.languageHints = snapshot.languageHints;
    body.vocabulary = snapshot.vocabulary;
    body.destination = destination;
    body.termHints = termHints;
    return body.toJson();
}

QByteArray EnhancementRequestBody::toJson() const
{
    WireJson body = WireJson::object();
    body["requestVersion"] = utf8(requestVersion);
    body["operationID"] = utf8(operationID);
    body["transcript"] = utf8(transcript);
    body["safetyIdentifier"] = utf8(safetyIdentifier);
    body["style"] = utf8(style);
    body["languageHints"] = stringArray(languageHints);
    body["vocabulary"] = stringArray(vocabulary);
    if (destination) {
        WireJson d = WireJson::object();
        d["kind"] = utf8(destination->kind);
        d["continuesSentence"] = destination->continuesSentence;
        d["traits"] = stringArray(destination->traits);
        if (destination->before)
            d["before"] = utf8(*destination->before);
        if (destination->after)
            d["after"] = utf8(*destination->after);
        if (destination->selection)
            d["selection"] = utf8(*destination->selection);
        body["destination"] = std::move(d);
    }
    if (!termHints.isEmpty()) {
        WireJson hints = WireJson::array();
        for (const EnhancementTermHint &hint : termHints)
            hints.push_back(WireJson{{"heard", utf8(hint.heard)}, {"term", utf8(hint.term)}});
        body["termHints"] = std::move(hints);
    }
    // Lone surrogates in user text must not abort the request: they go out as U+FFFD.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, WireJson::error_handler_t::replace));
}

std::variant<EnhancementRequestBody, QString> EnhancementRequestBody::fromJson(const QByteArray &bytes)
{
    const nlohmann::json root = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return QStringLiteral("body is not a JSON object");
    StrictReader r{root, {}};
    EnhancementRequestBody body;
    body.requestVersion = r.string("requestVersion", true).value_or(QString());
    body.operationID = r.string("operationID", true).value_or(QString());
    body.transcript = r.string("transcript", true).value_or(QString());
    body.safetyIdentifier = r.string("safetyIdentifier", true).value_or(QString());
    body.style = r.string("style", true).value_or(QString());
    body.languageHints = r.strings("languageHints");
    body.vocabulary = r.strings("vocabulary");
    if (const nlohmann::json *d = r.member("destination")) {
        if (!d->is_object())
            return QStringLiteral("key \"destination\" not an object");
        StrictReader dr{*d, {}};
        EnhancementDestination destination;
        destination.kind = dr.string("kind", true).value_or(QString());
        const nlohmann::json *continues = dr.member("continuesSentence");
        if (!continues || !continues->is_boolean())
            dr.fail("continuesSentence", "not a boolean");
        else
            destination.continuesSentence = continues->get<bool>();
        destination.traits = dr.strings("traits");
        destination.before = dr.string("before", false);
        destination.after = dr.string("after", false);
        destination.selection = dr.string("selection", false);
        if (!dr.error.isEmpty())
            return QStringLiteral("destination: ") + dr.error;
        body.destination = destination;
    }
    if (const nlohmann::json *hints = r.member("termHints")) {
        if (!hints->is_array())
            return QStringLiteral("key \"termHints\" not an array");
        for (const nlohmann::json &hint : *hints) {
            if (!hint.is_object())
                return QStringLiteral("key \"termHints\" holds a non-object");
            StrictReader hr{hint, {}};
            EnhancementTermHint read{hr.string("heard", true).value_or(QString()), hr.string("term", true).value_or(QString())};
            if (!hr.error.isEmpty())
                return QStringLiteral("termHints: ") + hr.error;
            body.termHints.append(read);
        }
    }
    if (!r.error.isEmpty())
        return r.error;
    return body;
}

QByteArray encodeEnhancementResponse(const EnhancementResponse &response)
{
    const EnhancementResponseMetadata &m = response.metadata;
    WireJson metadata = WireJson::object();
    metadata["model"] = utf8(m.model);
    metadata["reasoningEffort"] = utf8(m.reasoningEffort);
    metadata["promptPolicyVersion"] = utf8(m.promptPolicyVersion);
    metadata["finishReason"] = utf8(m.finishReason);
    if (m.responseId)
        metadata["responseId"] = utf8(*m.responseId);
    metadata["requestedServiceTier"] = utf8(serviceTierRawValue(m.requestedServiceTier));
    if (m.servedServiceTier)
        metadata["servedServiceTier"] = utf8(serviceTierRawValue(*m.servedServiceTier));
    metadata["cacheStatus"] = utf8(cacheStatusRawValue(m.cacheStatus));
    const auto put = [&](const char *key, const auto &value) {
        if (value)
            metadata[key] = *value;
    };
    put("inputTokens", m.inputTokens);
    put("cachedInputTokens", m.cachedInputTokens);
    put("cacheWriteTokens", m.cacheWriteTokens);
    put("outputTokens", m.outputTokens);
    put("reasoningTokens", m.reasoningTokens);
    put("totalTokens", m.totalTokens);
    put("providerTTFTMs", m.providerTtftMs);
    put("providerTTLTMs", m.providerTtltMs);
    put("workerTotalMs", m.workerTotalMs);
    metadata["retryCount"] = m.retryCount;
    WireJson body = WireJson::object();
    body["text"] = utf8(response.text);
    body["metadata"] = std::move(metadata);
    return QByteArray::fromStdString(body.dump(-1, ' ', false, WireJson::error_handler_t::replace));
}

QString errorBodyText(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    return text;
}

std::optional<QString> errorCodeInBody(const std::optional<QString> &errorBody)
{
    if (!errorBody)
        return std::nullopt;
    const std::string bytes = errorBody->toStdString();
    const nlohmann::json root = nlohmann::json::parse(bytes, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    auto error = root.find("error");
    if (error == root.end() || !error->is_object())
        return std::nullopt;
    auto code = error->find("code");
    if (code == error->end() || !code->is_string())
        return std::nullopt;
    return fromUtf8(code->get<std::string>());
}

WorkerIdentity WorkerIdentity::fromHeaders(const HttpHeaderList &headers)
{
    WorkerIdentity identity;
    if (const auto v = headerValue(headers, "X-Quill-Worker-Version"))
        identity.version = QString::fromUtf8(*v);
    if (const auto v = headerValue(headers, "X-Quill-Worker-Commit"))
        identity.commit = QString::fromUtf8(*v);
    if (const auto v = headerValue(headers, "X-Quill-Worker-Deployed-At"))
        identity.deployedAt = QString::fromUtf8(*v);
    return identity;
}

bool tokenRefreshRequested(const HttpHeaderList &headers)
{
    const auto value = headerValue(headers, "X-Quill-Token");
    return value && *value == "refresh";
}

namespace {
std::optional<QString> coloCode(QByteArrayView text)
{
    const qsizetype dash = text.lastIndexOf('-');
    if (dash < 0)
        return std::nullopt;
    const QByteArrayView tail = text.sliced(dash + 1);
    if (tail.size() < 3 || tail.size() > 4)
        return std::nullopt;
    for (char c : tail) {
        if (c < 'A' || c > 'Z')
            return std::nullopt;
    }
    return QString::fromLatin1(tail);
}
} // namespace

std::optional<QString> edgeColoFromRay(const std::optional<QByteArray> &ray)
{
    if (!ray)
        return std::nullopt;
    return coloCode(*ray);
}

std::optional<QString> workerPlacementFrom(const std::optional<QByteArray> &placement)
{
    if (!placement)
        return std::nullopt;
    const qsizetype dash = placement->indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const QByteArray first = placement->left(dash);
    const QByteArray second = placement->mid(dash + 1);
    if (first.isEmpty() || second.isEmpty())
        return std::nullopt;
    if (first != "local" && first != "remote")
        return std::nullopt;
    // The code is the last part of the second piece; a second piece without "-" is the code itself.
    const auto code = second.contains('-') ? coloCode(second) : coloCode(QByteArray(QByteArray("-") + second));
    if (!code)
        return std::nullopt;
    return QString::fromLatin1(first) + QLatin1Char('-') + *code;
}

} // namespace qh
