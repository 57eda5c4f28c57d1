#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QStringList>

#include <optional>

namespace qh {

// Why a server's TLS certificate was refused. The application judges its own connections and
// quillhaven-ai those to the user's server alike, so both say the same of one certificate.
struct AiCertificateRefusal {
    QByteArray sha256; // of the server's own certificate
    QString subject;   // its common name, and its issuer's
    QString issuer;
    // Only its signer is unknown (self-signed, or a private authority): trusting this very
    // certificate, or naming the authority's file, lets it in. Otherwise (another name, expired)
    // neither does.
    bool trustable = false;
    QString reason; // in plain words
};

namespace aitls {

// The SHA-256 of a certificate, and as certificate tools show it ("AB:CD:…").
QByteArray fingerprint(const QSslCertificate &certificate);
QString fingerprintText(const QByteArray &digest);
// The same in lines of eight bytes ("AB:CD:…:EF"), four for a SHA-256: short enough to hold
// beside the one a team hands out and compare a line at a time.
QStringList fingerprintLines(const QByteArray &digest);

// A handshake's errors with the server's certificate `peer`: none when it may go on (its signer
// is the one fault, and `trusted` holds this very certificate's SHA-256), else why not.
std::optional<AiCertificateRefusal> judge(const QList<QSslError> &errors, const QSslCertificate &peer,
                                          const QList<QByteArray> &trusted);

// The certificates a PEM or DER file holds; none when there is no such file.
QList<QSslCertificate> certificatesIn(const QString &path);

} // namespace aitls

} // namespace qh
