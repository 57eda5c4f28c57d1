#include "ai/AiCertificateTrust.h"

#include "ai/AiLogging.h"
#include "ai/AiServerSettings.h"
#include "core/AppDefaults.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QNetworkReply>

#include <algorithm>

namespace qh {

namespace {

// Entries "<origin> <sha256 hex>", one for each certificate the user trusted.
const QString trustedKey = QStringLiteral("AiTrustedCertificates");
const QString authorityFileKey = QStringLiteral("AiCertificateAuthorityFile");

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

QList<QSslCertificate> certificatesIn(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QList<QSslCertificate> found = QSslCertificate::fromPath(path, QSsl::Pem);
    if (found.isEmpty())
        found = QSslCertificate::fromPath(path, QSsl::Der);
    return found;
}

} // namespace

AiCertificateTrust::AiCertificateTrust(AppDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(&defaults)
{}

AiCertificateTrust::~AiCertificateTrust() = default;

QByteArray AiCertificateTrust::fingerprint(const QSslCertificate &certificate)
{
    return certificate.digest(QCryptographicHash::Sha256);
}

QString AiCertificateTrust::fingerprintText(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

const QList<QSslCertificate> &AiCertificateTrust::extraAuthorities()
{
    if (!m_extra) {
        QList<QSslCertificate> extra = certificatesIn(authorityFile());
        // The variable OpenSSL's own tools read; Qt's loading of the system's authorities does not.
        extra += certificatesIn(qEnvironmentVariable("SSL_CERT_FILE"));
        m_extra = extra;
    }
    return *m_extra;
}

QSslConfiguration AiCertificateTrust::configurationFor(const QUrl &url)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || extraAuthorities().isEmpty())
        return configuration;
    // Setting authorities ends the loading of the system's on demand: they are named with them.
    if (!m_system)
        m_system = QSslConfiguration::systemCaCertificates();
    configuration.setCaCertificates(*m_system + *m_extra);
    return configuration;
}

void AiCertificateTrust::handleErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    const QString origin = AiServerSettings::originOf(reply->url());
    QSslCertificate peer = reply->sslConfiguration().peerCertificate();
    for (const QSslError &error : errors) {
        if (peer.isNull())
            peer = error.certificate();
    }
    const bool signerOnly =
        std::all_of(errors.begin(), errors.end(), [](const QSslError &e) { return isSignerError(e.error()); });
    const QByteArray digest = fingerprint(peer);
    if (signerOnly && !peer.isNull() && isTrusted(origin, digest)) {
        reply->ignoreSslErrors(errors);
        return;
    }
    Problem problem;
    problem.origin = origin;
    problem.sha256 = digest;
    problem.subject = peer.subjectDisplayName();
    problem.issuer = peer.issuerDisplayName();
    problem.trustable = signerOnly && !peer.isNull();
    problem.reason = reasonFor(errors);
    qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("ai_certificate_refused"))
                                     .add(QStringLiteral("origin"), origin)
                                     .add(QStringLiteral("sha256"), fingerprintText(digest))
                                     .add(QStringLiteral("errors"), int(errors.size()))
                                     .add(QStringLiteral("first"), errors.isEmpty() ? 0 : int(errors.first().error()));
    const bool same = m_problems.contains(origin) && m_problems.value(origin).sha256 == digest
        && m_problems.value(origin).reason == problem.reason;
    m_problems.insert(origin, problem);
    if (!same)
        Q_EMIT changed();
}

void AiCertificateTrust::accepted(const QUrl &url)
{
    if (m_problems.remove(AiServerSettings::originOf(url)) > 0)
        Q_EMIT changed();
}

std::optional<AiCertificateTrust::Problem> AiCertificateTrust::problem(const QString &origin) const
{
    const auto it = m_problems.constFind(origin);
    return it == m_problems.constEnd() ? std::nullopt : std::optional<Problem>(*it);
}

bool AiCertificateTrust::isTrusted(const QString &origin, const QByteArray &sha256) const
{
    return !origin.isEmpty() && !sha256.isEmpty()
        && m_defaults->stringListValue(trustedKey).contains(origin + u' ' + QString::fromLatin1(sha256.toHex()));
}

void AiCertificateTrust::trust(const QString &origin, const QByteArray &sha256)
{
    if (origin.isEmpty() || sha256.isEmpty())
        return;
    if (!isTrusted(origin, sha256)) {
        QStringList trusted = m_defaults->stringListValue(trustedKey);
        trusted.append(origin + u' ' + QString::fromLatin1(sha256.toHex()));
        m_defaults->setValue(trustedKey, trusted);
        qCInfo(lcAi).noquote() << LogEvent(QStringLiteral("ai_certificate_trusted"))
                                      .add(QStringLiteral("origin"), origin)
                                      .add(QStringLiteral("sha256"), fingerprintText(sha256));
    }
    m_problems.remove(origin);
    Q_EMIT changed();
}

QString AiCertificateTrust::authorityFile() const
{
    return m_defaults->stringValue(authorityFileKey);
}

Result<int> AiCertificateTrust::setAuthorityFile(const QString &path)
{
    const QList<QSslCertificate> found = certificatesIn(path);
    if (found.isEmpty())
        return Error{QStringLiteral("no_certificates"), tr("That file holds no certificate (PEM or DER)."), {}};
    m_defaults->setValue(authorityFileKey, QFileInfo(path).absoluteFilePath());
    m_extra.reset();
    // Every refusal is looked at again with the new authorities.
    m_problems.clear();
    Q_EMIT changed();
    return int(found.size());
}

void AiCertificateTrust::clearAuthorityFile()
{
    if (authorityFile().isEmpty())
        return;
    m_defaults->remove(authorityFileKey);
    m_extra.reset();
    Q_EMIT changed();
}

} // namespace qh

#include "moc_AiCertificateTrust.cpp"
