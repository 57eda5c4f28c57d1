#include "ai/adapters/OpenAiServerProbe.h"

#include "ai/AiCertificateTrust.h"
#include "ai/service/OpenAiBackend.h"
#include "core/BackgroundPool.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <chrono>
#include <memory>

namespace qh {

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("OpenAiServerProbe", text);
}

// The refusal the worker's back end met, read back on the main thread once the work is done.
using RefusalSlot = std::shared_ptr<std::optional<AiCertificateRefusal>>;

OpenAiBackendConfig configFor(const AiServerSettings::Server &server, const std::optional<QString> &key,
                              AiCertificateTrust *certificates, const RefusalSlot &refusal)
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
    if (certificates) {
        config.authorities = certificates->extraAuthorities();
        config.trustedCertificates = certificates->trustedFor(AiServerSettings::originOf(server.baseUrl));
    }
    config.onCertificateRefused = [refusal](const AiCertificateRefusal &refused) { *refusal = refused; };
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
    case K::UntrustedCertificate:
        return translate("%1 can’t be reached safely: its certificate isn’t trusted. Nothing was sent; see Server "
                         "certificate above.")
            .arg(host);
    case K::Server:
        if (error.httpStatus == 404)
            return translate("%1 doesn’t know this model (404). Pick one of its models.").arg(host);
        return translate("%1 refused the request: %2").arg(host, error.message);
    default: return translate("The check failed: %1").arg(error.message);
    }
}

// Tells the trust what the check found of the server's certificate.
void report(AiCertificateTrust *certificates, const QUrl &url, const RefusalSlot &refusal, bool reached)
{
    if (!certificates || url.scheme() != QLatin1String("https"))
        return;
    if (*refusal)
        certificates->refused(AiServerSettings::originOf(url), **refusal);
    else if (reached)
        certificates->accepted(url);
}

// The server answered over the connection: its certificate, if any, was accepted.
bool answeredAtAll(const AiBackendError &error)
{
    using K = AiBackendError::Kind;
    return error.kind == K::Unauthorized || error.kind == K::Server || error.kind == K::RateLimited || error.httpStatus;
}

} // namespace

OpenAiServerProbe::OpenAiServerProbe(AiCertificateTrust *certificates)
    : m_certificates(certificates)
{}

QCoro::Task<Result<QStringList>> OpenAiServerProbe::listModels(AiServerSettings::Server server, std::optional<QString> key)
{
    auto refusal = std::make_shared<std::optional<AiCertificateRefusal>>();
    const OpenAiBackendConfig config = configFor(server, key, m_certificates, refusal);
    auto reached = std::make_shared<bool>(false);
    auto listing = QtConcurrent::run(&backgroundPool(), [config, reached]() -> Result<QStringList> {
        if (const auto problem = openAiUrlProblem(config.baseUrl, config.insecureHttpConfirmed))
            return Error{problem->code(), plainWords(*problem, config.baseUrl.host()), {}};
        const auto listed = OpenAiBackend::listModels(config);
        if (!listed) {
            *reached = answeredAtAll(listed.error());
            return Error{listed.error().code(), plainWords(listed.error(), config.baseUrl.host()), {}};
        }
        *reached = true;
        QStringList names;
        for (const OpenAiModelInfo &info : *listed)
            names.append(info.id);
        return names;
    });
    QPointer<AiCertificateTrust> certificates = m_certificates;
    Result<QStringList> listed = co_await std::move(listing);
    report(certificates, server.baseUrl, refusal, *reached);
    co_return listed;
}

QCoro::Task<AiServerProbe::Outcome> OpenAiServerProbe::test(AiServerSettings::Server server, std::optional<QString> key)
{
    auto refusal = std::make_shared<std::optional<AiCertificateRefusal>>();
    const OpenAiBackendConfig config = configFor(server, key, m_certificates, refusal);
    auto reached = std::make_shared<bool>(false);
    auto checking = QtConcurrent::run(&backgroundPool(), [config, reached]() -> Outcome {
        const QString host = config.baseUrl.host();
        const auto failed = [&](const AiBackendError &error) {
            *reached = *reached || answeredAtAll(error);
            return Outcome{false, plainWords(error, host), error.code()};
        };
        if (const auto problem = openAiUrlProblem(config.baseUrl, config.insecureHttpConfirmed))
            return failed(*problem);
        const auto listed = OpenAiBackend::listModels(config);
        if (!listed)
            return failed(listed.error());
        *reached = true;
        if (!listed->isEmpty() && std::none_of(listed->begin(), listed->end(), [&](const OpenAiModelInfo &m) { return m.id == config.model; }))
            return {false, translate("%1 has no model “%2”. Pick one of its models.").arg(host, config.model),
                    QStringLiteral("no-such-model")};
        auto backend = OpenAiBackend::create(config);
        if (!backend)
            return failed(backend.error());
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
            return failed(answer.error());
        QString message = translate("%1 answered with %2.").arg(host, config.model);
        // A model that cannot keep to a schema in a few tokens still answers; the service checks
        // each real answer and asks again once.
        if (!(*backend)->offersJsonSchema())
            message += QLatin1Char(' ') + translate("It doesn’t take JSON schemas, which is fine: answers are checked instead.");
        return {true, message, {}};
    });
    QPointer<AiCertificateTrust> certificates = m_certificates;
    Outcome outcome = co_await std::move(checking);
    report(certificates, server.baseUrl, refusal, *reached);
    co_return outcome;
}

} // namespace qh
