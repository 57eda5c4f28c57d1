#include "ai/AiNetworkSession.h"

#include "ai/AiCertificateTrust.h"

#include <QNetworkReply>

namespace qh {

AiNetworkSession::AiNetworkSession(QObject *parent)
    : QNetworkAccessManager(parent)
{}

AiNetworkSession::~AiNetworkSession() = default;

void AiNetworkSession::setCertificateTrust(AiCertificateTrust *trust)
{
    m_trust = trust;
}

QNetworkReply *AiNetworkSession::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    AiCertificateTrust *trust = m_trust;
    if (!trust || request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    QNetworkRequest verified(request);
    verified.setSslConfiguration(trust->configurationFor(request.url()));
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, verified, outgoingData);
    QPointer<AiCertificateTrust> guard(trust);
    // Direct: the errors are ignored, or not, before the handshake goes on.
    connect(reply, &QNetworkReply::sslErrors, reply, [guard, reply](const QList<QSslError> &errors) {
        if (guard)
            guard->handleErrors(reply, errors);
    });
    connect(reply, &QNetworkReply::encrypted, reply, [guard, reply] {
        if (guard)
            guard->accepted(reply->url());
    });
    return reply;
}

} // namespace qh

#include "moc_AiNetworkSession.cpp"
