#include "dictation/live/LiveSocketTransport.h"

#include "ai/contracts/AiServicePaths.h"

#include <QHostAddress>

namespace qh {

LiveUpgradeInfo LiveUpgradeInfo::fromResponseHeaders(const LiveHeaders &headers)
{
    LiveUpgradeInfo info;
    for (const auto &[name, value] : headers) {
        if (name.compare("X-Quill-Token", Qt::CaseInsensitive) == 0)
            info.tokenRefreshRequested = value == "refresh";
        else if (name.compare("X-Quill-Worker-Version", Qt::CaseInsensitive) == 0)
            info.workerVersion = QString::fromUtf8(value);
    }
    return info;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QUrl> liveEndpoint(const QUrl &baseUrl)
{
    if (baseUrl.isEmpty() || !baseUrl.isValid())
        return std::nullopt;
    QUrl url = baseUrl;
    if (url.host().isEmpty())
        return std::nullopt;
    const bool plain = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    if (plain && !isLoopbackHost(url.host()))
        return std::nullopt;
    url.setScheme(plain ? QStringLiteral("ws") : QStringLiteral("wss"));
    url.setPath(QLatin1String(aiservice::kLivePath));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace qh
