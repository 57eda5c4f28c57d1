#pragma once

// A model back end whose answers the test writes, for the service's pipelines in process: a
// window of any size, tokens counted as a quarter of the UTF-8 bytes plus four a message, and
// every generation recorded with the schema it was asked for.

#include "ai/service/AiModelBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace qh::test {

class ScriptedBackend final : public AiModelBackend {
public:
    using Answer = std::function<AiResult<QString>(const AiGeneration &generation)>;

    explicit ScriptedBackend(int contextTokens, Answer answer = {}) : m_context(contextTokens), answer(std::move(answer)) {}

    int contextTokens() const override { return m_context; }
    QString modelName() const override { return QStringLiteral("scripted"); }
    int countTokens(const QList<AiChatMessage> &messages) const override
    {
        int tokens = 0;
        for (const AiChatMessage &message : messages)
            tokens += 4 + int(message.content.toUtf8().size() + 3) / 4;
        return tokens;
    }
    bool tokenCountsAreEstimates() const override { return estimates; }
    AiResult<QString> generate(const AiGeneration &generation, const AiTextSink &onText, const CancellationToken &) override
    {
        generations.append(generation);
        auto text = answer(generation);
        if (!text && onText && !streamedBeforeFailing.isEmpty())
            onText(streamedBeforeFailing);
        if (text && onText) {
            // In three pieces, as a stream would bring it.
            const qsizetype third = std::max<qsizetype>(1, text->size() / 3);
            for (qsizetype at = 0; at < text->size(); at += third)
                onText(QStringView(*text).mid(at, third));
        }
        return text;
    }

    // The labels a generation's schema lets it cite ("$defs" "line").
    static QStringList citable(const AiGeneration &generation)
    {
        QStringList labels;
        for (const QJsonValue &v : generation.jsonSchema->object()
                                       .value(QStringLiteral("$defs"))
                                       .toObject()
                                       .value(QStringLiteral("line"))
                                       .toObject()
                                       .value(QStringLiteral("enum"))
                                       .toArray())
            labels << v.toString();
        return labels;
    }
    static bool asks(const AiGeneration &generation, const char *property)
    {
        return generation.jsonSchema->object()
            .value(QStringLiteral("properties"))
            .toObject()
            .contains(QLatin1String(property));
    }
    static QString json(const QJsonObject &object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

    bool estimates = false;
    // Text an answer that fails wrote first (an answer cut at its token limit).
    QString streamedBeforeFailing;
    QList<AiGeneration> generations;

private:
    int m_context;

public:
    Answer answer;
};

} // namespace qh::test
