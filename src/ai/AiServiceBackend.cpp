/*
 * Turns the user's choice of where AI runs into the JSON object that describes the backend. The
 * local branch returns what the local models report; the server branch takes one snapshot of the
 * settings, then adds certificates for https and, last, the key. Only the key read can wait, so it
 * comes after the objects behind the guarded pointers have been consulted.
 */
#include "ai/AiServiceBackend.h"

#include "ai/AiAvailability.h"
#include "ai/AiCertificateTrust.h"
#include "ai/AiLocalModels.h"
#include "ai/AiServerKeys.h"
#include "ai/AiServerSettings.h"
#include "ai/AiServiceSupervisor.h"

#include <QJsonArray>

namespace qh {

QCoro::Task<Result<QJsonObject>> aiServiceBackend(QPointer<AiLocalModels> models, QPointer<AiServerSettings> settings,
                                                  QPointer<AiServerKeys> keys, QPointer<AiCertificateTrust> certificates)
{
    // A settings object that is gone takes the same branch as the choice of this computer.
    if (!settings || !settings->usesServer()) {
        auto local = AiServiceSupervisor::immediate([models] { return models ? models->serviceBackend() : std::nullopt; });
        co_return co_await local();
    }
    const std::optional<AiServerSettings::Server> server = settings->server();
    // server() is empty for two reasons, and isConfigured() tells them apart: address and model
    // set means plain http still awaits confirmation, otherwise one of them is missing.
    if (!server)
        co_return Error{QStringLiteral("ai_server_not_set"), AiAvailability::reasonFor(settings->isConfigured()
                                                                                           ? AiAvailability::State::serverUnconfirmed
                                                                                           : AiAvailability::State::serverNotSet),
                        {}};
    QJsonObject backend{{QStringLiteral("kind"), QStringLiteral("openai")},
                        {QStringLiteral("baseUrl"), server->baseUrl.toString()},
                        {QStringLiteral("model"), server->model},
                        {QStringLiteral("insecureHttp"), server->insecureHttpConfirmed}};
    const QString origin = AiServerSettings::originOf(server->baseUrl);
    if (certificates && server->baseUrl.scheme() == QLatin1String("https")) {
        QJsonArray authorities;
        for (const QSslCertificate &authority : certificates->extraAuthorities())
            authorities.append(QString::fromLatin1(authority.toPem()));
        QJsonArray trusted;
        // Digests are raw bytes, which JSON cannot hold, so they travel as hex text.
        for (const QByteArray &digest : certificates->trustedFor(origin))
            trusted.append(QString::fromLatin1(digest.toHex()));
        if (!authorities.isEmpty())
            backend.insert(QStringLiteral("authorities"), authorities);
        if (!trusted.isEmpty())
            backend.insert(QStringLiteral("trustedCertificates"), trusted);
    }
    if (settings->keyGiven(origin)) {
        std::optional<QString> key;
        if (keys) {
            auto reading = keys->key(origin);
            key = co_await std::move(reading);
        }
        // A key that was given but can't be read stops the start here, rather than letting the
        // service run against the server without it.
        if (!key)
            co_return Error{QLatin1String(AiAvailability::kServerKeyMissing),
                            AiAvailability::reasonFor(AiAvailability::State::keyMissing), {}};
        backend.insert(QStringLiteral("apiKey"), *key);
    }
    co_return backend;
}

} // namespace qh
