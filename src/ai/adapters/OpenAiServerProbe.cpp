#include "ai/adapters/OpenAiServerProbe.h"

#include "ai/service/OpenAiBackend.h"
#include "core/BackgroundPool.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <chrono>

namespace qh {

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("OpenAiServerProbe", text);
}

OpenAiBackendConfig configFor(const AiServerSettings::Server &server, const std::optional<QString> &key)
{
    OpenAiBackendConfig config;
    config.baseUrl = server.baseUrl;
    config.model = server.model;
    config.apiKey = key.value_or(QString());
    config.insecureHttpConfirmed = server.insecureHttpConfirmed;
    // The user waits for the answer: a check gives up sooner than a meeting's notes would.
    config.requestTimeout = std::chrono::seconds(10);
    config.firstTokenTimeout = std::chrono::seconds(30);
    config.idleTimeout = std::chrono::seconds(15);
    config.longestRetryWait = std::chrono::seconds(5);
    return config;
}

// Why the server gave no answer, in words a user can act on.
QString plainWords(const AiBackendError &error, const QString &host)
{
    using K = AiBackendError::Kind;
    switch (error.kind) {
    case K::Unreachable: return translate("%1 can’t be reached. Check the address and that the server is running.").arg(host);
    case K::Unauthorized: return translate("%1 refused the key (%2). Check the key, or set one if the server needs it.")
            .arg(host).arg(error.httpStatus.value_or(401));
    case K::Timeout: return translate("%1 didn’t answer in time.").arg(host);
    case K::RateLimited: return translate("%1 asks to wait before more requests. Try again later.").arg(host);
    case K::Insecure: return translate("Plain http to %1 needs your confirmation first.").arg(host);
    case K::Server:
        if (error.httpStatus == 404)
            return translate("%1 doesn’t know this model (404). Pick one of its models.").arg(host);
        return translate("%1 refused the request: %2").arg(host, error.message);
    default: return translate("The check failed: %1").arg(error.message);
    }
}

} // namespace

QCoro::Task<Result<QStringList>> OpenAiServerProbe::listModels(AiServerSettings::Server server, std::optional<QString> key)
{
    const OpenAiBackendConfig config = configFor(server, key);
    auto listing = QtConcurrent::run(&backgroundPool(), [config]() -> Result<QStringList> {
        if (const auto problem = openAiUrlProblem(config.baseUrl, config.insecureHttpConfirmed))
            return Error{problem->code(), plainWords(*problem, config.baseUrl.host()), {}};
        const auto listed = OpenAiBackend::listModels(config);
        if (!listed)
            return Error{listed.error().code(), plainWords(listed.error(), config.baseUrl.host()), {}};
        QStringList names;
        for (const OpenAiModelInfo &info : *listed)
            names.append(info.id);
        return names;
    });
    co_return co_await std::move(listing);
}

QCoro::Task<AiServerProbe::Outcome> OpenAiServerProbe::test(AiServerSettings::Server server, std::optional<QString> key)
{
    const OpenAiBackendConfig config = configFor(server, key);
    auto checking = QtConcurrent::run(&backgroundPool(), [config]() -> Outcome {
        const QString host = config.baseUrl.host();
        if (const auto problem = openAiUrlProblem(config.baseUrl, config.insecureHttpConfirmed))
            return {false, plainWords(*problem, host)};
        const auto listed = OpenAiBackend::listModels(config);
        if (!listed)
            return {false, plainWords(listed.error(), host)};
        if (!listed->isEmpty() && std::none_of(listed->begin(), listed->end(), [&](const OpenAiModelInfo &m) { return m.id == config.model; }))
            return {false, translate("%1 has no model “%2”. Pick one of its %3 models.").arg(host, config.model).arg(listed->size())};
        auto backend = OpenAiBackend::create(config);
        if (!backend)
            return {false, plainWords(backend.error(), host)};
        // A tiny request in the shape the features use: JSON of a schema.
        AiGeneration generation;
        generation.messages = {{AiChatMessage::Role::User, QStringLiteral("Answer with {\"ok\": true}.")}};
        generation.jsonSchema = QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                                            {QStringLiteral("properties"),
                                             QJsonObject{{QStringLiteral("ok"), QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")}}}}},
                                            {QStringLiteral("required"), QJsonArray{QStringLiteral("ok")}}};
        generation.maxTokens = 16;
        const auto answer = (*backend)->generate(generation, {}, {});
        if (!answer && answer.error().kind != AiBackendError::Kind::InvalidAnswer)
            return {false, plainWords(answer.error(), host)};
        QString message = translate("%1 answered with %2.").arg(host, config.model);
        // A model that cannot keep to a schema in a few tokens still answers; the service checks
        // each real answer and asks again once.
        if (!(*backend)->offersJsonSchema())
            message += QLatin1Char(' ') + translate("It doesn’t take JSON schemas, which is fine: answers are checked instead.");
        return {true, message};
    });
    co_return co_await std::move(checking);
}

} // namespace qh
