#pragma once

#include "ai/contracts/AiCertificateCheck.h"
#include "core/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkReply;

namespace qh {

class AppDefaults;

// Which TLS certificates the AI service's connections accept beyond those this computer's
// authorities sign: a server's own certificate that the user trusted for that server's origin
// (kept in the settings as the origin and the certificate's SHA-256), and the certificate
// authorities of a file the user named or of SSL_CERT_FILE. A certificate refused is kept as its
// origin's problem (its fingerprint and names, for the user to compare with the ones the team
// gave), never accepted without the user's word. Main thread.
class AiCertificateTrust final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiCertificateTrust)
public:
    // Why a server's certificate was refused.
    struct Problem {
        QString origin;
        QByteArray sha256; // of the server's own certificate
        QString subject; // its common name, and its issuer's
        QString issuer;
        // Only its signer is unknown (self-signed, or a private authority): trusting this
        // certificate, or naming the authority's file, lets it in. Otherwise (another name,
        // expired) neither does.
        bool trustable = false;
        QString reason; // in plain words
    };

    explicit AiCertificateTrust(AppDefaults &defaults, QObject *parent = nullptr);
    ~AiCertificateTrust() override;

    // What a connection to `url` verifies with: this computer's authorities, with the named
    // file's and SSL_CERT_FILE's added when there are any.
    QSslConfiguration configurationFor(const QUrl &url);
    // A reply's TLS errors: accepted (the reply goes on) only when its signer is the one fault
    // and the user trusted this very certificate for the reply's origin; otherwise kept as the
    // origin's problem.
    void handleErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    // A connection to `url` was accepted: any problem of its origin is gone.
    void accepted(const QUrl &url);
    // A refusal judged elsewhere (the user's server, by the service's own connections), kept as
    // the origin's problem.
    void refused(const QString &origin, const AiCertificateRefusal &refusal);

    // What a connection made elsewhere needs to judge as these do: the authorities added to
    // this computer's, and the SHA-256 of each certificate the user trusted for `origin`.
    const QList<QSslCertificate> &extraAuthorities();
    QList<QByteArray> trustedFor(const QString &origin) const;

    std::optional<Problem> problem(const QString &origin) const;
    bool isTrusted(const QString &origin, const QByteArray &sha256) const;
    // The user's word for this certificate of `origin`; its problem is gone.
    void trust(const QString &origin, const QByteArray &sha256);
    // Takes back the user's word for every certificate of `origin`.
    void forget(const QString &origin);

    // The file of certificate authorities the user named; empty for none.
    QString authorityFile() const;
    // Names `path`, read again when it is the one named already; how many certificates it holds,
    // or why it cannot be used (nothing is changed then).
    Result<int> setAuthorityFile(const QString &path);
    void clearAuthorityFile();

    // The settings of the trusted certificates and of the CA file: a change of either, from here
    // or from outside (a certificate's entry removed), is a change of trust.
    static const QString trustedCertificatesKey;
    static const QString authorityFileKey;

    // "AB:CD:…", as certificate tools show a fingerprint.
    static QString fingerprintText(const QByteArray &digest) { return aitls::fingerprintText(digest); }
    // The same in four lines of eight bytes, to be shown in the monospaced face.
    static QStringList fingerprintLines(const QByteArray &digest) { return aitls::fingerprintLines(digest); }
    static QByteArray fingerprint(const QSslCertificate &certificate) { return aitls::fingerprint(certificate); }

Q_SIGNALS:
    // A refusal was kept or went, or the trust changed.
    void changed();
    // What a connection accepts changed (a certificate trusted or forgotten, a CA file named,
    // read again or cleared): a connection made before must not serve another request.
    void trustChanged();

private:
    void followSettings(const QString &key);
    void announceTrustChange();

    AppDefaults *m_defaults;
    QHash<QString, Problem> m_problems;
    std::optional<QList<QSslCertificate>> m_extra; // read again when the file changes
    std::optional<QList<QSslCertificate>> m_system; // read once, when extra ones are added to them
    bool m_writing = false; // our own writes are announced once, by us
};

} // namespace qh
