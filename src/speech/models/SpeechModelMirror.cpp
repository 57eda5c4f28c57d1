/*
 * Turns a local address into a mirror, then rewrites a built-in model's download with what the
 * mirror's index says about it. The address is checked once, in fromAddress(), which
 * fromEnvironment() also goes through; resolve() then relies on the base address built there.
 * Nothing here fetches the index: the caller passes its bytes in.
 */
#include "speech/models/SpeechModelMirror.h"

#include "speech/models/ModelStoreLogging.h"

#include "core/StoredJson.h"

#include <QHostAddress>

namespace qh {

namespace {

bool isLocalHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSha256Hex(const QByteArray &text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

std::optional<SpeechModelMirror> SpeechModelMirror::fromAddress(const QString &address)
{
    QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || !isLocalHost(url.host()) || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        qCWarning(lcModelStore, "Ignoring the model mirror %s: only http or https to this machine is used",
                  qUtf8Printable(url.toDisplayString(QUrl::RemoveUserInfo)));
        return std::nullopt;
    }
    // Without the final slash, resolving a relative name would replace the last path segment:
    // "/models" with "index.json" gives "/index.json", but "/models/" gives "/models/index.json".
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    qCInfo(lcModelStore, "Downloading the built-in models from the mirror %s", qUtf8Printable(url.toString()));
    return SpeechModelMirror{url};
}

std::optional<SpeechModelMirror> SpeechModelMirror::fromEnvironment()
{
    const QString address = qEnvironmentVariable(environmentKey);
    if (address.isEmpty())
        return std::nullopt;
    return fromAddress(address);
}

QUrl SpeechModelMirror::indexURL() const
{
    return baseURL.resolved(QUrl(QStringLiteral("index.json")));
}

Result<SpeechModelDownload, QString> SpeechModelMirror::resolve(const SpeechModelDownload &definition,
                                                                 const QByteArray &index) const
{
    const auto decoded = json::decode(index);
    if (!decoded.ok() || !decoded.value().is_object())
        return QStringLiteral("the mirror’s index is not a JSON object");
    const json::Json *models = json::member(decoded.value(), "models");
    if (!models || !models->is_array())
        return QStringLiteral("the mirror’s index has no \"models\" list");
    // The first entry with the model's name decides: if it is malformed the call fails, even when
    // a later duplicate is complete.
    for (const auto &model : *models) {
        if (json::string(model, "name") != definition.model.name)
            continue;
        const auto bytes = json::integer(model, "bytes");
        // A missing checksum becomes an empty string, which the length check in isSha256Hex()
        // rejects.
        const QByteArray sha256 = json::string(model, "sha256").value_or(QString()).toLatin1();
        if (!bytes || *bytes <= 0 || !isSha256Hex(sha256))
            return QStringLiteral("the mirror lists %1 without a size and SHA-256").arg(definition.model.name);
        SpeechModelDownload mirrored = definition;
        mirrored.baseURL = baseURL;
        mirrored.bytes = *bytes;
        // The index may use either case; the stored form is lower-case.
        mirrored.sha256Hex = sha256.toLower();
        return mirrored;
    }
    return QStringLiteral("the mirror does not serve %1").arg(definition.model.name);
}

} // namespace qh
