#pragma once

// A service endpoint for tests and benchmarks: "POST /test/generate" with
// {"prompt":…, "maxTokens":N, "temperature":T, "schema":{…}} runs one generation on the model
// host and streams it as server-sent events: "text" events ({"text":piece}) as the pieces come,
// then "done" ({"text":whole}) or "error" ({"code":…}); 503 "busy" when the host takes no more.
// It is the shape the service's own endpoints take. Header only; link quillhaven_ai_service.

#include "ai/service/AiModelHost.h"
#include "ai/service/AiServiceEndpoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qh::test {

class StreamingTestEndpoint final : public AiServiceEndpoint {
public:
    explicit StreamingTestEndpoint(AiModelHost &model) : m_model(model) {}

    static QByteArray event(const QByteArray &name, const QJsonObject &data)
    {
        return "event: " + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
    }

    void registerRoutes(AiHttpServer &server) override
    {
        server.setRoute("POST", QStringLiteral("/test/generate"), [this](const AiHttpRequest &request, const std::shared_ptr<AiHttpResponder> &responder) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            AiGeneration generation;
            generation.messages = {{AiChatMessage::Role::User, body.value(QStringLiteral("prompt")).toString()}};
            generation.maxTokens = body.value(QStringLiteral("maxTokens")).toInt(64);
            generation.temperature = body.value(QStringLiteral("temperature")).toDouble(0.0);
            if (body.value(QStringLiteral("schema")).isObject())
                generation.jsonSchema = body.value(QStringLiteral("schema")).toObject();
            const bool queued = m_model.submit([responder, generation](AiModelBackend &backend, const CancellationToken &cancel) {
                responder->startStream(200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}});
                const auto answer = backend.generate(generation, [&](QStringView piece) {
                    responder->write(event("text", {{QStringLiteral("text"), piece.toString()}}));
                }, cancel);
                if (answer)
                    responder->write(event("done", {{QStringLiteral("text"), *answer}}));
                else
                    responder->write(event("error", {{QStringLiteral("code"), answer.error().code()}}));
                responder->finish();
            }, responder->cancellation());
            if (!queued)
                responder->sendError(503, QStringLiteral("busy"), QStringLiteral("The model takes no more requests now."));
        });
    }

private:
    AiModelHost &m_model;
};

} // namespace qh::test
