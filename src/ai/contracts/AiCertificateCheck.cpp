#include "ai/contracts/AiCertificateCheck.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>

namespace qh::aitls {

namespace {

// The errors that say only that the certificate's signer is unknown here.
bool isSignerError(QSslError::SslError error)
{
    switch (error) {
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted: return true;
    default: return false;
    }
}

QString trustText(const char *text)
{
    return QCoreApplication::translate("AiCertificateTrust", text);
}

QString reasonFor(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors) {
        switch (error.error()) {
        case QSslError::HostNameMismatch: return trustText("its certificate is for another name");
        case QSslError::CertificateExpired: return trustText("its certificate has expired");
        case QSslError::CertificateNotYetValid: return trustText("its certificate is not valid yet");
        case QSslError::CertificateRevoked: return trustText("its certificate was revoked");
        default:
            if (!isSignerError(error.error()))
                return error.errorString();
        }
    }
    return trustText("its certificate isn’t signed by an authority this computer trusts");
}

} // namespace

QByteArray fingerprint(const QSslCertificate &certificate)
{
    return certificate.digest(QCryptographicHash::Sha256);
}

QString fingerprintText(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

QStringList fingerprintLines(const QByteArray &digest)
{
    constexpr qsizetype bytesALine = 8;
    QStringList lines;
    for (qsizetype at = 0; at < digest.size(); at += bytesALine)
        lines << fingerprintText(digest.mid(at, bytesALine));
    return lines;
}

std::optional<AiCertificateRefusal> judge(const QList<QSslError> &errors, const QSslCertificate &peerCertificate,
                                          const QList<QByteArray> &trusted)
{
    QSslCertificate peer = peerCertificate;
    for (const QSslError &error : errors) {
        if (peer.isNull())
            peer = error.certificate();
    }
    const bool signerOnly =
        std::all_of(errors.begin(), errors.end(), [](const QSslError &e) { return isSignerError(e.error()); });
    const QByteArray digest = fingerprint(peer);
    if (signerOnly && !peer.isNull() && trusted.contains(digest))
        return std::nullopt;
    AiCertificateRefusal refusal;
    refusal.sha256 = digest;
    refusal.subject = peer.subjectDisplayName();
    refusal.issuer = peer.issuerDisplayName();
    refusal.trustable = signerOnly && !peer.isNull();
    refusal.reason = reasonFor(errors);
    return refusal;
}

QList<QSslCertificate> certificatesIn(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QList<QSslCertificate> found = QSslCertificate::fromPath(path, QSsl::Pem);
    if (found.isEmpty())
        found = QSslCertificate::fromPath(path, QSsl::Der);
    return found;
}

} // namespace qh::aitls
