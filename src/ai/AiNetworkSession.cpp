#include "ai/AiNetworkSession.h"

#include "ai/AiCertificateTrust.h"

#include <QNetworkProxy>
#include <QNetworkReply>

namespace qh {

// The https connections made under one trust: a manager of their own, since a manager's
// connection cache is keyed by origin alone. Clearing that cache instead would stop the
// requests still under way: it ends the thread their connections run on. It goes once the
// last of its replies has.
class AiNetworkSession::Connections final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    using QNetworkAccessManager::createRequest;

    void retire()
    {
        m_retired = true;
        goWhenIdle();
    }
    void follow(QNetworkReply *reply)
    {
        ++m_replies;
        connect(reply, &QObject::destroyed, this, [this] {
            --m_replies;
            goWhenIdle();
        });
    }

private:
    void goWhenIdle()
    {
        if (m_retired && m_replies == 0)
            deleteLater();
    }

    int m_replies = 0;
    bool m_retired = false;
};

AiNetworkSession::AiNetworkSession(QObject *parent)
    : QNetworkAccessManager(parent)
{}

AiNetworkSession::~AiNetworkSession() = default;

void AiNetworkSession::setCertificateTrust(AiCertificateTrust *trust)
{
    if (m_trust)
        disconnect(m_trust, nullptr, this, nullptr);
    m_trust = trust;
    if (trust)
        connect(trust, &AiCertificateTrust::trustChanged, this, &AiNetworkSession::renewConnections);
    renewConnections();
}

void AiNetworkSession::renewConnections()
{
    if (Connections *old = m_connections.data()) {
        m_connections = nullptr;
        old->retire();
    }
}

AiNetworkSession::Connections *AiNetworkSession::connections()
{
    if (!m_connections) {
        m_connections = new Connections(this);
        // The session's own choices hold for these connections too.
        m_connections->setProxy(proxy());
        m_connections->setRedirectPolicy(redirectPolicy());
        m_connections->setStrictTransportSecurityEnabled(isStrictTransportSecurityEnabled());
        m_connections->setTransferTimeout(transferTimeout());
    }
    return m_connections;
}

QNetworkReply *AiNetworkSession::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    AiCertificateTrust *trust = m_trust;
    if (!trust || request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    QNetworkRequest verified(request);
    verified.setSslConfiguration(trust->configurationFor(request.url()));
    // Read here: the connections' manager would apply its own defaults, not this session's.
    if (autoDeleteReplies() && !verified.attribute(QNetworkRequest::AutoDeleteReplyOnFinishAttribute).isValid())
        verified.setAttribute(QNetworkRequest::AutoDeleteReplyOnFinishAttribute, true);
    Connections *current = connections();
    QNetworkReply *reply = current->createRequest(op, verified, outgoingData);
    current->follow(reply);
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
