#pragma once

#include <QNetworkAccessManager>
#include <QPointer>

namespace qh {

class AiCertificateTrust;

// The network session of every request to the AI service: with a certificate trust, an https
// request verifies with its authorities and a refused certificate is told to it (the user's
// trusted certificate of that origin is let through there, nothing else). A change of trust
// holds from the next https request on: Qt keeps a connection per origin with the TLS settings
// it was made with, so those requests go out over connections of their own, while the requests
// under way finish over theirs. Main thread.
class AiNetworkSession final : public QNetworkAccessManager {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiNetworkSession)
public:
    explicit AiNetworkSession(QObject *parent = nullptr);
    ~AiNetworkSession() override;

    // None: Qt's own verification alone.
    void setCertificateTrust(AiCertificateTrust *trust);
    // No https connection made so far serves another request.
    void renewConnections();

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    class Connections;
    Connections *connections();

    QPointer<AiCertificateTrust> m_trust;
    QPointer<Connections> m_connections; // the https connections of the current trust
};

} // namespace qh
