/*
 * Decides which certificates a TLS connection may present and remembers refusals by origin.
 * configurationFor() prepares what a request verifies with; if errors still come, handleErrors()
 * judges them against the digests stored for that origin and either lets the reply go on or passes
 * the refusal to refused(), and accepted() clears it once a connection gets through. Trust is kept
 * in the settings, refusals only in m_problems. Writes made here run with m_writing set, so
 * followSettings() reacts just to changes from elsewhere and the writing method announces its own.
 */
#include "ai/AiCertificateTrust.h"

#include "ai/AiLogging.h"
#include "ai/AiServerSettings.h"
#include "core/AppDefaults.h"
#include "core/Logging.h"

#include <QFileInfo>
#include <QNetworkReply>


namespace qh {

namespace {

// References, not copies: the strings are constructed further down in this file, so a copy made
// here would read one that is not constructed yet.
const QString &trustedKey = AiCertificateTrust::trustedCertificatesKey;
const QString &authorityFileKey = AiCertificateTrust::authorityFileKey;

} // namespace

// Entries "<origin> <sha256 hex>", one for each certificate the user trusted.
const QString AiCertificateTrust::trustedCertificatesKey = QStringLiteral("AiTrustedCertificates");
const QString AiCertificateTrust::authorityFileKey = QStringLiteral("AiCertificateAuthorityFile");

AiCertificateTrust::AiCertificateTrust(AppDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(&defaults)
{
    connect(m_defaults, &AppDefaults::changed, this, &AiCertificateTrust::followSettings);
}

void AiCertificateTrust::followSettings(const QString &key)
{
    // The flag covers a signal delivered while setValue() or remove() is still running; one queued
    // for later would be announced a second time.
    if (m_writing || (key != trustedKey && key != authorityFileKey))
        return;
    // The cached certificates came from the old path; the next extraAuthorities() reads the new
    // one.
    if (key == authorityFileKey)
        m_extra.reset();
    announceTrustChange();
}

void AiCertificateTrust::announceTrustChange()
{
    qCInfo(lcAi).noquote() << LogEvent(QStringLiteral("ai_certificate_trust_changed"));
    // First of the two, so that old connections can be dropped before a listener of changed()
    // sends another request.
    Q_EMIT trustChanged();
    Q_EMIT changed();
}

AiCertificateTrust::~AiCertificateTrust() = default;

const QList<QSslCertificate> &AiCertificateTrust::extraAuthorities()
{
    // An empty result is cached as well, so a missing file is not looked for at each request. The
    // reference returned points into m_extra and must not be kept across a reset.
    if (!m_extra) {
        QList<QSslCertificate> extra = aitls::certificatesIn(authorityFile());
        // The variable OpenSSL's own tools read; Qt's loading of the system's authorities does not.
        extra += aitls::certificatesIn(qEnvironmentVariable("SSL_CERT_FILE"));
        m_extra = extra;
    }
    return *m_extra;
}

QSslConfiguration AiCertificateTrust::configurationFor(const QUrl &url)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // For https this condition also fills m_extra, which is dereferenced below without a check;
    // keep the call ahead of that line.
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
    const auto refusal = aitls::judge(errors, reply->sslConfiguration().peerCertificate(), trustedFor(origin));
    if (!refusal) {
        // Names just the errors that were judged, so a different one found later still stops the
        // reply.
        reply->ignoreSslErrors(errors);
        return;
    }
    qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("ai_certificate_refused"))
                                     .add(QStringLiteral("origin"), origin)
                                     .add(QStringLiteral("sha256"), fingerprintText(refusal->sha256))
                                     .add(QStringLiteral("errors"), int(errors.size()))
                                     .add(QStringLiteral("first"), errors.isEmpty() ? 0 : int(errors.first().error()));
    // Nothing is ignored on this path, so Qt ends the reply with its handshake error by itself.
    refused(origin, *refusal);
}

void AiCertificateTrust::refused(const QString &origin, const AiCertificateRefusal &refusal)
{
    Problem problem;
    problem.origin = origin;
    problem.sha256 = refusal.sha256;
    problem.subject = refusal.subject;
    problem.issuer = refusal.issuer;
    problem.trustable = refusal.trustable;
    problem.reason = refusal.reason;
    // Repeated attempts meeting the same refusal stay silent. The same certificate refused for a
    // new reason, say expired after unknown signer, is announced.
    const bool same = m_problems.contains(origin) && m_problems.value(origin).sha256 == problem.sha256
        && m_problems.value(origin).reason == problem.reason;
    m_problems.insert(origin, problem);
    if (!same)
        Q_EMIT changed();
}

QList<QByteArray> AiCertificateTrust::trustedFor(const QString &origin) const
{
    QList<QByteArray> digests;
    if (origin.isEmpty())
        return digests;
    // The space ends the origin: without it, one ending in ":84" would also match the entries of
    // one ending in ":8443".
    const QString prefix = origin + u' ';
    for (const QString &entry : m_defaults->stringListValue(trustedKey)) {
        if (entry.startsWith(prefix))
            digests.append(QByteArray::fromHex(entry.mid(prefix.size()).toLatin1()));
    }
    return digests;
}

void AiCertificateTrust::accepted(const QUrl &url)
{
    // Silent when there was no problem, so it can be called after each connection that succeeds.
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
    // Compares the whole entry, and toHex() writes lowercase: entries have to be stored in exactly
    // this form to be found.
    return !origin.isEmpty() && !sha256.isEmpty()
        && m_defaults->stringListValue(trustedKey).contains(origin + u' ' + QString::fromLatin1(sha256.toHex()));
}

void AiCertificateTrust::trust(const QString &origin, const QByteArray &sha256)
{
    if (origin.isEmpty() || sha256.isEmpty())
        return;
    m_problems.remove(origin);
    // Nothing new is accepted, so trustChanged() stays out and connections are kept; changed()
    // still tells that the problem went.
    if (isTrusted(origin, sha256)) {
        Q_EMIT changed();
        return;
    }
    QStringList trusted = m_defaults->stringListValue(trustedKey);
    trusted.append(origin + u' ' + QString::fromLatin1(sha256.toHex()));
    m_writing = true;
    m_defaults->setValue(trustedKey, trusted);
    m_writing = false;
    qCInfo(lcAi).noquote() << LogEvent(QStringLiteral("ai_certificate_trusted"))
                                  .add(QStringLiteral("origin"), origin)
                                  .add(QStringLiteral("sha256"), fingerprintText(sha256));
    announceTrustChange();
}

void AiCertificateTrust::forget(const QString &origin)
{
    // Without an entry there is no change to announce, and connections are not dropped for
    // nothing.
    if (trustedFor(origin).isEmpty())
        return;
    QStringList trusted = m_defaults->stringListValue(trustedKey);
    trusted.removeIf([prefix = origin + u' '](const QString &entry) { return entry.startsWith(prefix); });
    m_writing = true;
    m_defaults->setValue(trustedKey, trusted);
    m_writing = false;
    qCInfo(lcAi).noquote() << LogEvent(QStringLiteral("ai_certificate_forgotten")).add(QStringLiteral("origin"), origin);
    announceTrustChange();
}

QString AiCertificateTrust::authorityFile() const
{
    return m_defaults->stringValue(authorityFileKey);
}

Result<int> AiCertificateTrust::setAuthorityFile(const QString &path)
{
    const QList<QSslCertificate> found = aitls::certificatesIn(path);
    if (found.isEmpty())
        return Error{QStringLiteral("no_certificates"), tr("That file holds no certificate (PEM or DER)."), {}};
    m_writing = true;
    // Stored as an absolute path, so it still leads to the file when the application starts in
    // another folder.
    m_defaults->setValue(authorityFileKey, QFileInfo(path).absoluteFilePath());
    m_writing = false;
    // followSettings() skips our own write, so the cache is dropped here; this also rereads a file
    // named again under the same path.
    m_extra.reset();
    // Every refusal is looked at again with the new authorities.
    m_problems.clear();
    announceTrustChange();
    return int(found.size());
}

void AiCertificateTrust::clearAuthorityFile()
{
    if (authorityFile().isEmpty())
        return;
    m_writing = true;
    m_defaults->remove(authorityFileKey);
    m_writing = false;
    // Certificates from SSL_CERT_FILE are not affected: the next extraAuthorities() loads them
    // again.
    m_extra.reset();
    announceTrustChange();
}

} // namespace qh

#include "moc_AiCertificateTrust.cpp"
