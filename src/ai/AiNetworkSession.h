#pragma once

#include <QNetworkAccessManager>
#include <QPointer>

namespace qh {

class AiCertificateTrust;

// The network session of every request to the AI service: with a certificate trust, an https
// request verifies with its authorities and a refused certificate is told to it (the user's
// trusted certificate of that origin is let through there, nothing else). Main thread.
class AiNetworkSession final : public QNetworkAccessManager {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiNetworkSession)
public:
    explicit AiNetworkSession(QObject *parent = nullptr);
    ~AiNetworkSession() override;

    // None: Qt's own verification alone.
    void setCertificateTrust(AiCertificateTrust *trust);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    QPointer<AiCertificateTrust> m_trust;
};

} // namespace qh
