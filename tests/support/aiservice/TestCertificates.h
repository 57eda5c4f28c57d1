#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <optional>

namespace qh::test {

// TLS certificates made for a test with the openssl command (scripts/packages.txt) in `folder`:
// a server's own (self-signed), and a private authority with a server certificate it signed.
// Each server certificate names `name` (an IP address or a host name).
class TestCertificates {
public:
    explicit TestCertificates(QString folder)
        : m_folder(std::move(folder))
    {}

    // "<stem>.pem" and "<stem>.key", signed by itself.
    bool makeSelfSigned(const QString &stem, const QString &name)
    {
        return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                        QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=") + name, QStringLiteral("-addext"), subjectAltName(name),
                        QStringLiteral("-keyout"), path(stem, "key"), QStringLiteral("-out"), path(stem, "pem")});
    }

    // "ca.pem" and "ca.key", then "<stem>.pem" and "<stem>.key" signed by it.
    bool makeAuthoritySigned(const QString &stem, const QString &name)
    {
        if (!QFile::exists(path(QStringLiteral("ca"), "pem"))
            && !openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                         QStringLiteral("/CN=Team Authority"), QStringLiteral("-addext"),
                         QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                         QStringLiteral("keyUsage=critical,keyCertSign"), QStringLiteral("-keyout"),
                         path(QStringLiteral("ca"), "key"), QStringLiteral("-out"), path(QStringLiteral("ca"), "pem")}))
            return false;
        QFile extensions(path(stem, "ext"));
        if (!extensions.open(QIODevice::WriteOnly))
            return false;
        extensions.write(subjectAltName(name).toUtf8() + "\n");
        extensions.close();
        return openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                        QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                        QStringLiteral("-keyout"), path(stem, "key"), QStringLiteral("-out"), path(stem, "csr")})
            && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path(stem, "csr"),
                        QStringLiteral("-CA"), path(QStringLiteral("ca"), "pem"), QStringLiteral("-CAkey"),
                        path(QStringLiteral("ca"), "key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                        QStringLiteral("2"), QStringLiteral("-extfile"), path(stem, "ext"), QStringLiteral("-out"),
                        path(stem, "pem")});
    }

    QString path(const QString &stem, const char *suffix) const
    {
        return QDir(m_folder).filePath(stem + u'.' + QLatin1String(suffix));
    }

    QSslCertificate certificate(const QString &stem) const
    {
        const QList<QSslCertificate> found = QSslCertificate::fromPath(path(stem, "pem"));
        return found.isEmpty() ? QSslCertificate() : found.first();
    }

    // A server's TLS configuration with that certificate and key.
    std::optional<QSslConfiguration> server(const QString &stem) const
    {
        QFile key(path(stem, "key"));
        if (!key.open(QIODevice::ReadOnly))
            return std::nullopt;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate(stem));
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (tls.localCertificate().isNull() || tls.privateKey().isNull())
            return std::nullopt;
        return tls;
    }

private:
    static QString subjectAltName(const QString &name)
    {
        const bool ip = !name.isEmpty() && name.front().isDigit();
        return QStringLiteral("subjectAltName=") + (ip ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + name;
    }

    bool openssl(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            qWarning("openssl %s: %s", qPrintable(arguments.join(u' ')), process.readAll().constData());
            return false;
        }
        return true;
    }

    QString m_folder;
};

} // namespace qh::test
