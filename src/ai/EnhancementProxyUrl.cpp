#include "ai/EnhancementProxyUrl.h"

#include "ai/AiBuildConfig.h"
#include "ai/AiLogging.h"
#include "core/AppDefaults.h"
#include "core/Logging.h"

#include <QHostAddress>

namespace qh {

bool EnhancementProxyUrl::isAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QUrl> EnhancementProxyUrl::parse(const QString &value)
{
    if (value.isEmpty() || value.startsWith(QLatin1Char('$')))
        return std::nullopt;
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (!isAllowed(url)) {
        qCWarning(lcAi).noquote() << LogEvent(QStringLiteral("enhancement_proxy_refused"))
                                         .add(QStringLiteral("scheme"), url.scheme())
                                         .add(QStringLiteral("reason"), QStringLiteral("not_https"));
        return std::nullopt;
    }
    return url;
}

std::optional<QUrl> EnhancementProxyUrl::resolve(const QString &compiledValue, const QByteArray &environmentValue,
                                                 bool isTestRunnerHost)
{
    if (isTestRunnerHost)
        return std::nullopt;
    if (!environmentValue.isEmpty())
        return parse(QString::fromUtf8(environmentValue));
    return parse(compiledValue);
}

std::optional<QUrl> EnhancementProxyUrl::defaultUrl()
{
    static const std::optional<QUrl> url =
        resolve(QStringLiteral(QUILLHAVEN_COMPILED_ENHANCEMENT_PROXY_URL),
                qgetenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL"), AppEnvironment::isTestRunnerHost());
    return url;
}

QString EnhancementProxyUrl::forLog(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

} // namespace qh
