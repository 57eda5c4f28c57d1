#pragma once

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

    std::optional<Problem> problem(const QString &origin) const;
    bool isTrusted(const QString &origin, const QByteArray &sha256) const;
    // The user's word for this certificate of `origin`; its problem is gone.
    void trust(const QString &origin, const QByteArray &sha256);

    // The file of certificate authorities the user named; empty for none.
    QString authorityFile() const;
    // Names `path`; how many certificates it holds, or why it cannot be used (nothing is changed then).
    Result<int> setAuthorityFile(const QString &path);
    void clearAuthorityFile();

    // "AB:CD:…", as certificate tools show a fingerprint.
    static QString fingerprintText(const QByteArray &digest);
    static QByteArray fingerprint(const QSslCertificate &certificate);

Q_SIGNALS:
    void changed();

private:
    const QList<QSslCertificate> &extraAuthorities();

    AppDefaults *m_defaults;
    QHash<QString, Problem> m_problems;
    std::optional<QList<QSslCertificate>> m_extra; // read again when the file changes
    std::optional<QList<QSslCertificate>> m_system; // read once, when extra ones are added to them
};

} // namespace qh
