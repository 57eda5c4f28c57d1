#include "StandInOpenAi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace qh::test {

namespace {

QByteArray event(const QJsonObject &object)
{
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
}

QJsonObject delta(const QString &text, const QJsonValue &finish = QJsonValue::Null)
{
    return QJsonObject{{QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                       {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                                          {QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), text}}},
                                                                          {QStringLiteral("finish_reason"), finish}}}}};
}

} // namespace

StandInOpenAi::StandInOpenAi(StandInAiService &service, QString base)
    : m_service(service)
    , m_base(std::move(base))
{
    const auto unauthorized = [this](const std::shared_ptr<StandInResponder> &r) {
        if (fault != Fault::Unauthorized)
            return false;
        r->send(StandInReply::errorCode(401, QStringLiteral("invalid_api_key")));
        return true;
    };
    m_service.setRoute("GET", m_base + QStringLiteral("/models"), [this, unauthorized](const StandInRequest &, std::shared_ptr<StandInResponder> r) {
        if (unauthorized(r))
            return;
        QJsonArray data;
        for (const QString &id : models) {
            QJsonObject entry = modelFields;
            entry.insert(QStringLiteral("id"), id);
            entry.insert(QStringLiteral("object"), QStringLiteral("model"));
            data.append(entry);
        }
        r->send(StandInReply::json(200, QJsonObject{{QStringLiteral("object"), QStringLiteral("list")}, {QStringLiteral("data"), data}}));
    });
    m_service.setRoute("GET", QStringLiteral("/props"), [this](const StandInRequest &, std::shared_ptr<StandInResponder> r) {
        r->send(props ? StandInReply::json(200, *props) : StandInReply::errorCode(404, QStringLiteral("not_found")));
    });
    m_service.setRoute("POST", QStringLiteral("/api/show"), [this](const StandInRequest &, std::shared_ptr<StandInResponder> r) {
        r->send(ollamaShow ? StandInReply::json(200, *ollamaShow) : StandInReply::errorCode(404, QStringLiteral("not_found")));
    });
    m_service.setRoute("GET", QStringLiteral("/api/ps"), [this](const StandInRequest &, std::shared_ptr<StandInResponder> r) {
        r->send(ollamaPs ? StandInReply::json(200, *ollamaPs) : StandInReply::errorCode(404, QStringLiteral("not_found")));
    });
    m_service.setRoute("POST", QStringLiteral("/tokenize"), [this](const StandInRequest &request, std::shared_ptr<StandInResponder> r) {
        if (!tokenizes) {
            r->send(StandInReply::errorCode(404, QStringLiteral("not_found")));
            return;
        }
        QJsonArray tokens;
        for (qsizetype i = 0; i < tokenEnds(request.json().value(QStringLiteral("content")).toString()).size(); ++i)
            tokens.append(int(i));
        r->send(StandInReply::json(200, QJsonObject{{QStringLiteral("tokens"), tokens}}));
    });
    m_service.setRoute("POST", m_base + QStringLiteral("/chat/completions"), [this, unauthorized](const StandInRequest &request, std::shared_ptr<StandInResponder> r) {
        if (!unauthorized(r))
            answer(request, r);
    });
}

QUrl StandInOpenAi::baseUrl() const
{
    return m_service.url(m_base);
}

QList<qsizetype> StandInOpenAi::tokenEnds(const QString &text) const
{
    QList<qsizetype> ends;
    if (tokenizer == Tokenizer::Words) {
        static const QRegularExpression token(QStringLiteral("[\\p{L}\\p{N}_]+|[^\\s\\p{L}\\p{N}_]"));
        for (auto it = token.globalMatch(text); it.hasNext();)
            ends.append(it.next().capturedEnd());
        return ends;
    }
    // Four bytes of UTF-8 a token, ending after the character that completes them.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            continue;
        const int size = text.at(i).isLowSurrogate() ? 4 : text.at(i).unicode() < 0x80 ? 1 : text.at(i).unicode() < 0x800 ? 2 : 3;
        for (int b = 0; b < size; ++b) {
            if (++bytes % 4 == 0)
                ends.append(i + 1);
        }
    }
    if (bytes % 4 != 0)
        ends.append(text.size());
    return ends;
}

namespace {

int framing(StandInOpenAi::Tokenizer tokenizer)
{
    return tokenizer == StandInOpenAi::Tokenizer::Words ? 3 : 4;
}

} // namespace

int StandInOpenAi::promptTokens(const QJsonObject &body) const
{
    qsizetype tokens = 0;
    for (const QJsonValue &message : body.value(QStringLiteral("messages")).toArray())
        tokens += tokenEnds(message.toObject().value(QStringLiteral("content")).toString()).size() + framing(tokenizer);
    return int(tokens);
}

QJsonValue StandInOpenAi::fitting(const QJsonObject &schema, const QJsonObject &root)
{
    const QString ref = schema.value(QStringLiteral("$ref")).toString();
    if (ref.startsWith(QLatin1String("#/$defs/")))
        return fitting(root.value(QStringLiteral("$defs")).toObject().value(ref.mid(8)).toObject(), root);
    if (schema.contains(QStringLiteral("const")))
        return schema.value(QStringLiteral("const"));
    if (const QJsonArray values = schema.value(QStringLiteral("enum")).toArray(); !values.isEmpty())
        return values.first();
    QString type = schema.value(QStringLiteral("type")).toString();
    for (const QJsonValue &t : schema.value(QStringLiteral("type")).toArray()) {
        if (t.toString() != QLatin1String("null")) {
            type = t.toString();
            break;
        }
    }
    if (const QJsonArray any = schema.value(QStringLiteral("anyOf")).toArray(); type.isEmpty() && !any.isEmpty())
        return fitting(any.first().toObject(), root);
    if (type == QLatin1String("object")) {
        QJsonObject out;
        const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it)
            out.insert(it.key(), fitting(it.value().toObject(), root));
        return out;
    }
    if (type == QLatin1String("array")) {
        const QJsonObject items = schema.value(QStringLiteral("items")).toObject();
        const int least = schema.value(QStringLiteral("minItems")).toInt(0);
        const int most = schema.value(QStringLiteral("maxItems")).toInt(1);
        QJsonArray out;
        for (int i = 0; i < std::max(least, std::min(1, most)); ++i)
            out.append(fitting(items, root));
        return out;
    }
    if (type == QLatin1String("integer") || type == QLatin1String("number"))
        return schema.value(QStringLiteral("minimum")).toInt(1);
    if (type == QLatin1String("boolean"))
        return false;
    return QStringLiteral("Agreed.");
}

QList<QJsonObject> StandInOpenAi::completions() const
{
    QList<QJsonObject> out;
    for (const StandInRequest &request : m_service.requests("POST", m_base + QStringLiteral("/chat/completions")))
        out.append(request.json());
    return out;
}

void StandInOpenAi::answer(const StandInRequest &request, const std::shared_ptr<StandInResponder> &r)
{
    const QJsonObject body = request.json();
    if (fault == Fault::RefuseJsonSchema && body.contains(QStringLiteral("response_format"))) {
        r->send(StandInReply::json(400, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Unrecognized request argument supplied: response_format")}}}}));
        return;
    }
    if (fault == Fault::RateLimited && m_limited < rateLimitedTimes) {
        ++m_limited;
        r->send(StandInReply::errorCode(429, QStringLiteral("rate_limited"), {{"Retry-After", retryAfter}}));
        return;
    }
    const bool stream = body.value(QStringLiteral("stream")).toBool();
    if (refusesStreamOptions && body.contains(QStringLiteral("stream_options"))) {
        r->send(StandInReply::json(400, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), QStringLiteral("Unknown field: stream_options")}}}}));
        return;
    }
    int tokens = promptTokens(body);
    const bool cut = window && tokens > *window;
    QString dropped;
    if (cut) {
        // The first tokens go: whole messages, then the start of the one the cut ends in.
        qsizetype drop = tokens - *window;
        for (const QJsonValue &message : body.value(QStringLiteral("messages")).toArray()) {
            const QString content = message.toObject().value(QStringLiteral("content")).toString();
            const QList<qsizetype> ends = tokenEnds(content);
            if (drop >= ends.size() + framing(tokenizer)) {
                dropped += content + u'\n';
                drop -= ends.size() + framing(tokenizer);
                continue;
            }
            drop -= std::min<qsizetype>(drop, framing(tokenizer));
            if (drop > 0)
                dropped += content.left(ends.at(drop - 1));
            break;
        }
        tokens = *window;
    }
    counted.append({tokens, cut, dropped});
    const QJsonObject usage{{QStringLiteral("prompt_tokens"), tokens}, {QStringLiteral("completion_tokens"), 8}, {QStringLiteral("total_tokens"), tokens + 8}};
    // A request for one token counts its prompt: it takes no answer from those the test wrote.
    const bool countsOnly = body.value(QStringLiteral("max_tokens")).toInt() == 1;
    QString text = answers.value(std::min<qsizetype>(countsOnly ? m_answered : m_answered++, answers.size() - 1)).left(countsOnly ? 1 : -1);
    if (answersFromSchema && !countsOnly) {
        const QJsonObject schema = body.value(QStringLiteral("response_format")).toObject().value(QStringLiteral("json_schema")).toObject().value(QStringLiteral("schema")).toObject();
        text = QString::fromUtf8(QJsonDocument(fitting(schema, schema).toObject()).toJson(QJsonDocument::Compact));
    }
    if (fault == Fault::SlowFirstToken) {
        if (stream)
            r->writeHead(200, {{"Content-Type", "text/event-stream"}});
        else
            r->send(StandInReply::neverAnswer());
        return;
    }
    if (!stream) {
        QJsonObject answer{
            {QStringLiteral("object"), QStringLiteral("chat.completion")},
            {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                                               {QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                                                                       {QStringLiteral("content"), text}}},
                                                               {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}};
        if (reportsUsage)
            answer.insert(QStringLiteral("usage"), usage);
        StandInReply reply = StandInReply::json(200, answer);
        if (fault == Fault::CutStream)
            reply.fault = StandInReply::Fault::DropAfterHeaders;
        r->send(reply);
        return;
    }
    r->writeHead(200, {{"Content-Type", "text/event-stream"}});
    const qsizetype step = std::max<qsizetype>(1, (text.size() + piecesPerAnswer - 1) / std::max(1, piecesPerAnswer));
    for (qsizetype at = 0; at < text.size(); at += step) {
        r->write(event(delta(text.mid(at, step))));
        if (fault == Fault::CutStream) {
            r->drop();
            return;
        }
    }
    r->write(event(delta(QString(), QStringLiteral("stop"))));
    if (reportsUsage && body.value(QStringLiteral("stream_options")).toObject().value(QStringLiteral("include_usage")).toBool())
        r->write(event(QJsonObject{{QStringLiteral("object"), QStringLiteral("chat.completion.chunk")}, {QStringLiteral("choices"), QJsonArray()}, {QStringLiteral("usage"), usage}}));
    r->write("data: [DONE]\n\n");
    r->finish();
}

} // namespace qh::test
